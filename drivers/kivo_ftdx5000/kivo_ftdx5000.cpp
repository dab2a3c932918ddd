// kivo_ftdx5000: the plug-in of the Yaesu FT-950, FT-2000, FTDX3000, FTDX5000 and FTDX9000.
// It offers one class, TKivoFTDX5000, through the four entry points of a driver plug-in.

#include "drivers/common/driver_server.h"
#include "drivers/kivo_ftdx5000/kivo_ftdx5000_class.h"

namespace {

kivo::drivers::DriverServerInfo serverInfo()
{
    using namespace kivo::drivers::ftdx5000;
    return {CLSID_KivoFTDX5000,
            LIBID_kivo_ftdx5000,
            QStringLiteral("kivo_ftdx5000"),
            QStringLiteral("kivo_ftdx5000.KivoFTDX5000"),
            QString::fromLatin1(ClassHelpText),
            [] { return static_cast<kivo::drivers::IK4Receiver90*>(TKivoFTDX5000::make()); }};
}

} // namespace

KIVO_DRIVER_SERVER(serverInfo)
