// kivo_studio1: the plug-in of the Studio 1 SDR program's CAT interface. It offers one class,
// TKivoStudio1, through the four entry points of a driver plug-in.

#include "drivers/common/driver_server.h"
#include "drivers/kivo_studio1/kivo_studio1_class.h"

namespace {

kivo::drivers::DriverServerInfo serverInfo()
{
    using namespace kivo::drivers::studio1;
    return {CLSID_KivoStudio1,
            LIBID_kivo_studio1,
            QStringLiteral("kivo_studio1"),
            QStringLiteral("kivo_studio1.KivoStudio1"),
            QString::fromLatin1(ClassHelpText),
            [] { return static_cast<kivo::drivers::IK4Receiver90*>(TKivoStudio1::make()); }};
}

} // namespace

KIVO_DRIVER_SERVER(serverInfo)
