// The test driver as a plug-in.

#include "drivers/common/driver_server.h"
#include "drivers/common/tests/test_driver.h"

namespace {

kivo::drivers::DriverServerInfo serverInfo()
{
    using namespace kivo::drivers::test;
    return {CLSID_KivoTestReceiver,
            LIBID_KivoTestReceiver,
            QStringLiteral("kivo_test_driver"),
            QStringLiteral("kivo_test_driver.KivoTestReceiver"),
            QString::fromLatin1(TestReceiverDescription),
            [] { return static_cast<kivo::drivers::IK4Receiver90*>(TKivoTestReceiver::make()); }};
}

} // namespace

KIVO_DRIVER_SERVER(serverInfo)
