// The kivo_studio1 plug-in as hosts see it: registered by the registration program, found in the
// receiver category, created by its class id and driven on the emulator's pseudo-terminal.

#include "drivers/common/testkit/plugin_under_test.h"
#include "drivers/kivo_studio1/kivo_studio1_class.h"
#include "drivers/kivo_studio1/kivo_studio1_support.h"

#include <gtest/gtest.h>

using namespace kivo::drivers;
using namespace kivo::drivers::studio1;
using namespace kivo::drivers::testkit;

TEST(Studio1Plugin, RegistersAndRunsThroughTheClassRegistry)
{
    PluginUnderTest plugin("kivo_studio1.so", CLSID_KivoStudio1);
    ASSERT_NO_FATAL_FAILURE(plugin.registerAndCreate("Studio 1 SDR", "Studio 1 SDR"));

    // The loaded class on the emulated program.
    ASSERT_NO_FATAL_FAILURE(plugin.driveOnEmulator("rxemu_studio1", {}, {}, [](PortSession& radio) {
        EXPECT_EQ(radio.session().serialMode(), 0);
        EXPECT_EQ(TControlTable::decode(radio.session().state())->control(ctlMode).itemLabel(8), "FSK-R");
    }));

    ASSERT_NO_FATAL_FAILURE(plugin.unregister());
}
