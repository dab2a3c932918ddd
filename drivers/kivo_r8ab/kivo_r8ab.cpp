// kivo_r8ab: the plug-in of the Drake R8A, R8B and R8 receivers. It offers one class,
// TKivoR8AB, through the four entry points of a driver plug-in.

#include "drivers/common/driver_server.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"

namespace {

kivo::drivers::DriverServerInfo serverInfo()
{
    using namespace kivo::drivers::r8ab;
    return {CLSID_KivoR8AB,
            LIBID_kivo_r8ab,
            QStringLiteral("kivo_r8ab"),
            QStringLiteral("kivo_r8ab.KivoR8AB"),
            QString::fromLatin1(ClassHelpText),
            [] { return static_cast<kivo::drivers::IK4Receiver90*>(TKivoR8AB::make()); }};
}

} // namespace

KIVO_DRIVER_SERVER(serverInfo)
