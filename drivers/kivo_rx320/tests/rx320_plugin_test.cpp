// The kivo_rx320 plug-in as hosts see it: registered by the registration program, found in the
// receiver category, created by its class id and driven on the emulator's pseudo-terminal.

#include "drivers/common/testkit/plugin_registration.h"
#include "drivers/common/testkit/port_session.h"
#include "drivers/kivo_rx320/kivo_rx320_class.h"
#include "platform/com/com_loader.h"

#include "tests/support/kivo_test_support.h"

#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace kivo::drivers;
using namespace kivo::drivers::rx320;
using kivo::com::ComPtr;
using kivo::com::S_OK;
using kivo::drivers::testkit::FakeHost;
using kivo::drivers::testkit::PortSession;
using kivo::drivers::testkit::receiverCategoryClasses;
using kivo::drivers::testkit::runRegistration;
using kivo::test::waitUntil;

TEST(Rx320Plugin, RegistersAndRunsThroughTheClassRegistry)
{
    const QString plugin = kivo::test::programFolder() + "/kivo_rx320.so";
    ASSERT_TRUE(QFile::exists(plugin)) << qPrintable(plugin);
    ASSERT_EQ(runRegistration(kivo::test::programFolder(), plugin), 0);

    EXPECT_TRUE(receiverCategoryClasses().contains(CLSID_KivoRX320));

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
    {
        PortSession link(driver, device);
        FakeHost& host = link.host();
        ASSERT_TRUE(link.open("Plugged")) << qPrintable(link.failure());
        EXPECT_TRUE(link.session().optionsSpec().isEmpty());
        const auto table = TControlTable::decode(link.session().state());
        ASSERT_TRUE(table);
        EXPECT_EQ(table->ControlCount, 15);
        EXPECT_EQ(link.session().serialMode(), 1);
        EXPECT_TRUE(waitUntil([&] { return host.notified(0, 0, 1); }, 5000));
        ASSERT_EQ(driver->GetAboutText(&text), S_OK);
        EXPECT_TRUE(text.startsWith("RX320 Firmware  ER 1.03\rDial Calibration Not Activated\rTen-Tec  RX320 Driver Version "))
            << qPrintable(text);
        EXPECT_TRUE(link.close()) << qPrintable(link.failure());
    }
    driver = nullptr;
    emu.stop();

    // Unregistered, the class cannot be created any more.
    ASSERT_EQ(runRegistration(kivo::test::programFolder(), plugin, true), 0);
    ComPtr<IK4Receiver90> gone;
    EXPECT_NE(kivo::com::createInstance(CLSID_KivoRX320, gone), S_OK);
}
