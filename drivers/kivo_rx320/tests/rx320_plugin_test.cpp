// The kivo_rx320 plug-in as hosts see it: registered by the registration program, found in the
// receiver category, created by its class id and driven on the emulator's pseudo-terminal.

#include "drivers/common/testkit/plugin_under_test.h"
#include "drivers/kivo_rx320/kivo_rx320_class.h"

#include <gtest/gtest.h>

using namespace kivo::drivers;
using namespace kivo::drivers::rx320;
using kivo::com::S_OK;
using namespace kivo::drivers::testkit;

TEST(Rx320Plugin, RegistersAndRunsThroughTheClassRegistry)
{
    PluginUnderTest plugin("kivo_rx320.so", CLSID_KivoRX320);
    ASSERT_NO_FATAL_FAILURE(plugin.registerAndCreate("Ten-Tec  RX320", "RX320"));

    // Connect to the emulated receiver through the loaded plug-in.
    ASSERT_NO_FATAL_FAILURE(plugin.driveOnEmulator("rxemu_rx320", {}, {}, [&](PortSession& link) {
        EXPECT_TRUE(link.session().optionsSpec().isEmpty());
        const auto table = TControlTable::decode(link.session().state());
        ASSERT_TRUE(table);
        EXPECT_EQ(table->ControlCount, 15);
        EXPECT_EQ(link.session().serialMode(), 1);
        QString text;
        ASSERT_EQ(plugin.driver->GetAboutText(&text), S_OK);
        EXPECT_TRUE(text.startsWith("RX320 Firmware  ER 1.03\rDial Calibration Not Activated\rTen-Tec  RX320 Driver Version "))
            << qPrintable(text);
    }));

    ASSERT_NO_FATAL_FAILURE(plugin.unregister());
}
