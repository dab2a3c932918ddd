// The kivo_r8ab plug-in as hosts see it: registered by the registration program, found in the
// receiver category, created by its class id and driven on the emulator's pseudo-terminal.

#include "drivers/common/testkit/plugin_registration.h"
#include "platform/com/com_loader.h"
#include "drivers/common/testkit/fake_host.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "platform/serial/serial_port.h"

#include "tests/support/kivo_test_support.h"

#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

using namespace kivo::drivers;
using namespace kivo::drivers::r8ab;
using kivo::com::ComPtr;
using kivo::com::S_OK;
using kivo::drivers::testkit::FakeHost;
using kivo::drivers::testkit::receiverCategoryClasses;
using kivo::drivers::testkit::runRegistration;
using kivo::test::waitUntil;

TEST(R8abPlugin, RegistersAndRunsThroughTheClassRegistry)
{
    const QString plugin = kivo::test::programFolder() + "/kivo_r8ab.so";
    ASSERT_TRUE(QFile::exists(plugin)) << qPrintable(plugin);
    ASSERT_EQ(runRegistration(kivo::test::programFolder(), plugin), 0);

    EXPECT_TRUE(receiverCategoryClasses().contains(CLSID_KivoR8AB));

    ComPtr<IK4Receiver90> driver;
    ASSERT_EQ(kivo::com::createInstance(CLSID_KivoR8AB, driver), S_OK) << qPrintable(kivo::com::lastLoaderError());
    QString text;
    ASSERT_EQ(driver->GetModelName(&text), S_OK);
    EXPECT_EQ(text, "Drake  R8A R8B");
    ASSERT_EQ(driver->GetModelShortName(&text), S_OK);
    EXPECT_EQ(text, "R8AB");

    // Connect to an emulated R8A through the loaded plug-in.
    kivo::rxemu::testing::EmulatorProcess emu("rxemu_r8", {"--model", "r8a"});
    const QString device = emu.device();
    ASSERT_FALSE(device.isEmpty());

    ComPtr<FakeHost> host = FakeHost::create();
    ComPtr<IK4Serial90> serial;
    ASSERT_EQ(driver.queryInterface(serial), S_OK);
    ASSERT_EQ(driver->SetInstanceName("Plugged"), S_OK);
    ASSERT_EQ(driver->GetOptionsSpec(&text), S_OK);
    ASSERT_EQ(driver->SetOptions("rg_R8A=Y,rg_R8B=N,rg_R8=N,ck_VHF=N"), S_OK);
    ASSERT_EQ(driver->Attach(host.get()), S_OK);
    QByteArray state;
    ASSERT_EQ(driver->GetState(&state), S_OK);
    const auto table = TControlTable::decode(state);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->control(1).Max, 7);
    kivo::serial::SerialPort port;
    ASSERT_TRUE(port.open(device, table->SerialSettings.lineSettings()))
        << qPrintable(port.errorString());
    host->onWrite = [&](const QByteArray& bytes) { port.write(bytes); };
    QObject::connect(&port, &kivo::serial::SerialPort::received,
                     [&](const QByteArray& bytes) { serial->ReceiveText(QString::fromLatin1(bytes)); });
    std::int32_t mode = -1;
    ASSERT_EQ(serial->AttachSerial(host.get(), &mode), S_OK);
    ASSERT_EQ(driver->Run(1), S_OK);
    EXPECT_TRUE(waitUntil([&] { return host->notified(0, 0, 1); }, 5000));
    ASSERT_EQ(driver->GetAboutText(&text), S_OK);
    EXPECT_TRUE(text.startsWith("Drake R8A\rFirmware R8A.1\r")) << qPrintable(text);
    EXPECT_EQ(driver->Command(0, 1, 0), S_OK);
    EXPECT_EQ(driver->Run(0), S_OK);
    EXPECT_EQ(serial->DetachSerial(), S_OK);
    EXPECT_EQ(driver->Detach(), S_OK);
    serial = nullptr;
    driver = nullptr;
    emu.stop();

    // Unregistered, the class cannot be created any more.
    ASSERT_EQ(runRegistration(kivo::test::programFolder(), plugin, true), 0);
    ComPtr<IK4Receiver90> gone;
    EXPECT_NE(kivo::com::createInstance(CLSID_KivoR8AB, gone), S_OK);
}
