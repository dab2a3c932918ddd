// The kivo_rx320 plug-in as hosts see it: registered by the registration program, found in the
// receiver category, created by its class id and driven on the emulator's pseudo-terminal.

#include "drivers/common/testkit/fake_host.h"
#include "drivers/common/testkit/plugin_registration.h"
#include "drivers/kivo_rx320/kivo_rx320_class.h"
#include "platform/com/com_loader.h"
#include "platform/serial/serial_port.h"

#include "tests/support/kivo_test_support.h"

#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace kivo::drivers;
using namespace kivo::drivers::rx320;
using kivo::com::ComPtr;
using kivo::com::S_OK;
using kivo::drivers::testkit::FakeHost;
using kivo::test::waitUntil;

namespace {

int regsvr(const QStringList& args)
{
    return kivo::drivers::testkit::runRegistration(kivo::test::programFolder() + "/kivo4regsvr", args);
}

} // namespace

TEST(Rx320Plugin, RegistersAndRunsThroughTheClassRegistry)
{
    const QString plugin = kivo::test::programFolder() + "/kivo_rx320.so";
    ASSERT_TRUE(QFile::exists(plugin)) << qPrintable(plugin);
    ASSERT_EQ(regsvr({"-q", plugin}), 0);

    EXPECT_TRUE(kivo::drivers::testkit::receiverClasses().contains(CLSID_KivoRX320));

    ComPtr<IK4Receiver90> driver;
    ASSERT_EQ(kivo::com::createInstance(CLSID_KivoRX320, driver), S_OK) << qPrintable(kivo::com::lastLoaderError());
    QString text;
    ASSERT_EQ(driver->GetModelName(&text), S_OK);
    EXPECT_EQ(text, "Ten-Tec  RX320");
    ASSERT_EQ(driver->GetModelShortName(&text), S_OK);
    EXPECT_EQ(text, "RX320");

    // Connect to the emulated receiver through the loaded plug-in.
    kivo::rxemu::testing::EmulatorProcess emu("rxemu_rx320", {});
    const QString device = emu.device();
    ASSERT_FALSE(device.isEmpty());
    ComPtr<FakeHost> host = FakeHost::create();
    ComPtr<IK4Serial90> serial;
    ASSERT_EQ(driver.queryInterface(serial), S_OK);
    ASSERT_EQ(driver->SetInstanceName("Plugged"), S_OK);
    ASSERT_EQ(driver->GetOptionsSpec(&text), S_OK);
    EXPECT_TRUE(text.isEmpty());
    ASSERT_EQ(driver->Attach(host.get()), S_OK);
    QByteArray state;
    ASSERT_EQ(driver->GetState(&state), S_OK);
    const auto table = TControlTable::decode(state);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->ControlCount, 15);
    kivo::serial::SerialPort port;
    ASSERT_TRUE(port.open(device, table->SerialSettings.lineSettings())) << qPrintable(port.errorString());
    host->onWrite = [&](const QByteArray& bytes) { port.write(bytes); };
    QObject::connect(&port, &kivo::serial::SerialPort::received,
                     [&](const QByteArray& bytes) { serial->ReceiveBytes(0, bytes, static_cast<std::int32_t>(bytes.size())); });
    std::int32_t mode = -1;
    ASSERT_EQ(serial->AttachSerial(host.get(), &mode), S_OK);
    EXPECT_EQ(mode, 1);
    ASSERT_EQ(driver->Run(1), S_OK);
    EXPECT_TRUE(waitUntil([&] { return host->notified(0, 0, 1); }, 5000));
    ASSERT_EQ(driver->GetAboutText(&text), S_OK);
    EXPECT_TRUE(text.startsWith("RX320 Firmware  ER 1.03\rDial Calibration Not Activated\rTen-Tec  RX320 Driver Version "))
        << qPrintable(text);
    EXPECT_EQ(driver->Command(0, 1, 0), S_OK);
    EXPECT_EQ(driver->Run(0), S_OK);
    EXPECT_EQ(serial->DetachSerial(), S_OK);
    EXPECT_EQ(driver->Detach(), S_OK);
    serial = nullptr;
    driver = nullptr;
    emu.stop();

    // Unregistered, the class cannot be created any more.
    ASSERT_EQ(regsvr({"-q", "-u", plugin}), 0);
    ComPtr<IK4Receiver90> gone;
    EXPECT_NE(kivo::com::createInstance(CLSID_KivoRX320, gone), S_OK);
}
