// kivo_rx320: the plug-in of the Ten-Tec RX320 receiver. It offers one class, TKivoRX320,
// through the four entry points of a driver plug-in.

#include "drivers/common/driver_server.h"
#include "drivers/kivo_rx320/kivo_rx320_class.h"

namespace {

kivo::drivers::DriverServerInfo serverInfo()
{
    using namespace kivo::drivers::rx320;
    return {CLSID_KivoRX320,
            LIBID_kivo_rx320,
            QStringLiteral("kivo_rx320"),
            QStringLiteral("kivo_rx320.KivoRX320"),
            QString::fromLatin1(ClassHelpText),
            [] { return static_cast<kivo::drivers::IK4Receiver90*>(TKivoRX320::make()); }};
}

} // namespace

KIVO_DRIVER_SERVER(serverInfo)
