// The kivo_EK890 plug-in as hosts see it: registered by the registration program, found in the
// receiver category, created by its class id and driven on the emulator's pseudo-terminal.

#include "drivers/common/testkit/plugin_under_test.h"
#include "drivers/kivo_EK890/kivo_EK890_class.h"
#include "drivers/kivo_EK890/kivo_EK890_support.h"

#include <gtest/gtest.h>

using namespace kivo::drivers;
using namespace kivo::drivers::ek890;
using namespace kivo::drivers::testkit;

TEST(Ek890Plugin, RegistersAndRunsThroughTheClassRegistry)
{
    PluginUnderTest plugin("kivo_EK890.so", CLSID_KivoEK890);
    ASSERT_NO_FATAL_FAILURE(plugin.registerAndCreate("Rhode & Schwarz EK890", "EK890"));

    // The loaded class on an emulated receiver, first use included.
    ASSERT_NO_FATAL_FAILURE(plugin.driveOnEmulator("rxemu_ek890", {"--bandwidths", "03,06,31"}, {}, [](PortSession& radio) {
        EXPECT_EQ(radio.session().serialMode(), 1);
        EXPECT_EQ(TControlTable::decode(radio.session().state())->control(ctlBandwidth).itemLabel(1), "03");
    }));

    ASSERT_NO_FATAL_FAILURE(plugin.unregister());
}
