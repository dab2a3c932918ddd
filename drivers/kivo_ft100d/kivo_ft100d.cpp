// kivo_ft100d: the plug-in of the Yaesu FT-100D. It offers one class, TKIVOFT100D, through the
// four entry points of a driver plug-in.

#include "drivers/common/driver_server.h"
#include "drivers/kivo_ft100d/kivo_ft100d_class.h"

namespace {

kivo::drivers::DriverServerInfo serverInfo()
{
    using namespace kivo::drivers::ft100d;
    // The class carries no help text of its own.
    return {CLSID_KIVOFT100D,
            LIBID_kivo_ft100d,
            QStringLiteral("kivo_ft100d"),
            QStringLiteral("kivo_ft100d.KIVOFT100D"),
            QString(),
            [] { return static_cast<kivo::drivers::IK4Receiver90*>(TKIVOFT100D::make()); }};
}

} // namespace

KIVO_DRIVER_SERVER(serverInfo)
