// The kivo_ftdx5000 plug-in as hosts see it: registered by the registration program, found in
// the receiver category, created by its class id and driven on the emulator's pseudo-terminal.

#include "drivers/common/testkit/plugin_under_test.h"
#include "drivers/kivo_ftdx5000/kivo_ftdx5000_class.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

using namespace kivo::drivers;
using namespace kivo::drivers::ftdx5000;
using kivo::com::S_OK;
using namespace kivo::drivers::testkit;
using kivo::test::waitUntil;

TEST(Ftdx5000Plugin, RegistersAndRunsThroughTheClassRegistry)
{
    PluginUnderTest plugin("kivo_ftdx5000.so", CLSID_KivoFTDX5000);
    ASSERT_NO_FATAL_FAILURE(plugin.registerAndCreate("Yaesu 950 2000 3000 5000 9000 Driver", "Yaesu FTDX5000"));

    // Connect to an emulated FTDX5000 through the loaded plug-in.
    ASSERT_NO_FATAL_FAILURE(plugin.driveOnEmulator("rxemu_ftdx", {"--model", "ftdx5000"}, {}, [&](PortSession& link) {
        EXPECT_TRUE(link.session().optionsSpec().isEmpty());
        ASSERT_EQ(plugin.driver->SetFrequency(5955000), S_OK);
        EXPECT_TRUE(waitUntil([&] { return link.host().written().contains("FA05955000;"); }));
    }));

    ASSERT_NO_FATAL_FAILURE(plugin.unregister());
}
