// The kivo_ftdx5000 plug-in as hosts see it: registered by the registration program, found in
// the receiver category, created by its class id and driven on the emulator's pseudo-terminal.

#include "drivers/common/testkit/plugin_under_test.h"
#include "drivers/common/testkit/port_session.h"
#include "drivers/kivo_ftdx5000/kivo_ftdx5000_class.h"

#include "tests/support/kivo_test_support.h"

#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

using namespace kivo::drivers;
using namespace kivo::drivers::ftdx5000;
using kivo::com::S_OK;
using kivo::drivers::testkit::FakeHost;
using kivo::drivers::testkit::PluginUnderTest;
using kivo::drivers::testkit::PortSession;
using kivo::test::waitUntil;

TEST(Ftdx5000Plugin, RegistersAndRunsThroughTheClassRegistry)
{
    PluginUnderTest plugin("kivo_ftdx5000.so", CLSID_KivoFTDX5000);
    ASSERT_NO_FATAL_FAILURE(plugin.registerAndCreate("Yaesu 950 2000 3000 5000 9000 Driver", "Yaesu FTDX5000"));

    // Connect to an emulated FTDX5000 through the loaded plug-in.
    {
        kivo::rxemu::testing::EmulatorProcess emu("rxemu_ftdx", {"--model", "ftdx5000"});
        const QString device = emu.device();
        ASSERT_FALSE(device.isEmpty());
        PortSession link(plugin.driver, device);
        FakeHost& host = link.host();
        ASSERT_TRUE(link.open("Plugged")) << qPrintable(link.failure());
        EXPECT_TRUE(link.session().optionsSpec().isEmpty());
        EXPECT_TRUE(waitUntil([&] { return host.notified(0, 0, 1); }));
        ASSERT_EQ(plugin.driver->SetFrequency(5955000), S_OK);
        EXPECT_TRUE(waitUntil([&] { return host.written().contains("FA05955000;"); }));
        EXPECT_TRUE(link.close());
    }

    ASSERT_NO_FATAL_FAILURE(plugin.unregister());
}
