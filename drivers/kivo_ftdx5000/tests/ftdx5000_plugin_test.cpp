// The kivo_ftdx5000 plug-in as hosts see it: registered by the registration program, found in
// the receiver category, created by its class id and driven on the emulator's pseudo-terminal.

#include "drivers/common/testkit/plugin_registration.h"
#include "drivers/common/testkit/port_session.h"
#include "drivers/kivo_ftdx5000/kivo_ftdx5000_class.h"
#include "platform/com/com_loader.h"

#include "tests/support/kivo_test_support.h"

#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace kivo::drivers;
using namespace kivo::drivers::ftdx5000;
using kivo::com::ComPtr;
using kivo::com::S_OK;
using kivo::drivers::testkit::FakeHost;
using kivo::drivers::testkit::receiverCategoryClasses;
using kivo::drivers::testkit::runRegistration;
using kivo::drivers::testkit::PortSession;
using kivo::test::waitUntil;

TEST(Ftdx5000Plugin, RegistersAndRunsThroughTheClassRegistry)
{
    const QString plugin = kivo::test::programFolder() + "/kivo_ftdx5000.so";
    ASSERT_TRUE(QFile::exists(plugin)) << qPrintable(plugin);
    ASSERT_EQ(runRegistration(kivo::test::programFolder(), plugin), 0);

    EXPECT_TRUE(receiverCategoryClasses().contains(CLSID_KivoFTDX5000));

    ComPtr<IK4Receiver90> driver;
    ASSERT_EQ(kivo::com::createInstance(CLSID_KivoFTDX5000, driver), S_OK) << qPrintable(kivo::com::lastLoaderError());
    QString text;
    ASSERT_EQ(driver->GetModelName(&text), S_OK);
    EXPECT_EQ(text, "Yaesu 950 2000 3000 5000 9000 Driver");
    ASSERT_EQ(driver->GetModelShortName(&text), S_OK);
    EXPECT_EQ(text, "Yaesu FTDX5000");

    // Connect to an emulated FTDX5000 through the loaded plug-in.
    {
        kivo::rxemu::testing::EmulatorProcess emu("rxemu_ftdx", {"--model", "ftdx5000"});
        const QString device = emu.device();
        ASSERT_FALSE(device.isEmpty());
        PortSession link(driver, device);
        FakeHost& host = link.host();
        ASSERT_TRUE(link.open("Plugged")) << qPrintable(link.failure());
        EXPECT_TRUE(link.session().optionsSpec().isEmpty());
        EXPECT_TRUE(waitUntil([&] { return host.notified(0, 0, 1); }, 5000));
        ASSERT_EQ(driver->SetFrequency(5955000), S_OK);
        EXPECT_TRUE(waitUntil([&] { return host.written().contains("FA05955000;"); }, 5000));
        EXPECT_TRUE(link.close());
    }
    driver = nullptr;

    // Unregistered, the class cannot be created any more.
    ASSERT_EQ(runRegistration(kivo::test::programFolder(), plugin, true), 0);
    ComPtr<IK4Receiver90> gone;
    EXPECT_NE(kivo::com::createInstance(CLSID_KivoFTDX5000, gone), S_OK);
}
