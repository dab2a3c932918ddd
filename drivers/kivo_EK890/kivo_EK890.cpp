// kivo_EK890: the plug-in of the Rohde & Schwarz EK890 receiver. It offers one class,
// TKivoEK890, through the four entry points of a driver plug-in.

#include "drivers/common/driver_server.h"
#include "drivers/kivo_EK890/kivo_EK890_class.h"

namespace {

kivo::drivers::DriverServerInfo serverInfo()
{
    using namespace kivo::drivers::ek890;
    return {CLSID_KivoEK890,
            LIBID_kivo_EK890,
            QStringLiteral("kivo_EK890"),
            QStringLiteral("kivo_EK890.KivoEK890"),
            QString::fromLatin1(ClassHelpText),
            [] { return static_cast<kivo::drivers::IK4Receiver90*>(TKivoEK890::make()); }};
}

} // namespace

KIVO_DRIVER_SERVER(serverInfo)
