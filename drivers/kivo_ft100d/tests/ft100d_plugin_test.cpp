// The kivo_ft100d plug-in as hosts see it: registered by the registration program, found in
// the receiver category, created by its class id and driven on the emulator's pseudo-terminal.

#include "drivers/common/testkit/plugin_under_test.h"
#include "drivers/kivo_ft100d/kivo_ft100d_class.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

using namespace kivo::drivers;
using namespace kivo::drivers::ft100d;
using kivo::com::S_OK;
using namespace kivo::drivers::testkit;
using kivo::test::waitUntil;

TEST(Ft100dPlugin, RegistersAndRunsThroughTheClassRegistry)
{
    PluginUnderTest plugin("kivo_ft100d.so", CLSID_KIVOFT100D);
    ASSERT_NO_FATAL_FAILURE(plugin.registerAndCreate("Yaesu FT-100D Receive Only", "Yaesu FT100D"));

    ASSERT_NO_FATAL_FAILURE(plugin.driveOnEmulator("rxemu_ft100d", {}, {}, [&](PortSession& link) {
        EXPECT_TRUE(link.session().optionsSpec().isEmpty());
        ASSERT_EQ(plugin.driver->SetFrequency(14250000), S_OK);
        EXPECT_TRUE(waitUntil([&] { return link.host().written().contains(QByteArray::fromHex("005042010a")); }));
    }));

    ASSERT_NO_FATAL_FAILURE(plugin.unregister());
}
