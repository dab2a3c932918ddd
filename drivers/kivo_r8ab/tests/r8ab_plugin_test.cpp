// The kivo_r8ab plug-in as hosts see it: registered by the registration program, found in the
// receiver category, created by its class id and driven on the emulator's pseudo-terminal.

#include "drivers/common/testkit/plugin_under_test.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"

#include <gtest/gtest.h>

using namespace kivo::drivers;
using namespace kivo::drivers::r8ab;
using kivo::com::S_OK;
using namespace kivo::drivers::testkit;

TEST(R8abPlugin, RegistersAndRunsThroughTheClassRegistry)
{
    PluginUnderTest plugin("kivo_r8ab.so", CLSID_KivoR8AB);
    ASSERT_NO_FATAL_FAILURE(plugin.registerAndCreate("Drake  R8A R8B", "R8AB"));

    // Connect to an emulated R8A through the loaded plug-in.
    ASSERT_NO_FATAL_FAILURE(plugin.driveOnEmulator("rxemu_r8", {"--model", "r8a"}, "rg_R8A=Y,rg_R8B=N,rg_R8=N,ck_VHF=N",
                                                   [&](PortSession& link) {
        const auto table = TControlTable::decode(link.session().state());
        ASSERT_TRUE(table);
        EXPECT_EQ(table->control(1).Max, 7);
        QString text;
        ASSERT_EQ(plugin.driver->GetAboutText(&text), S_OK);
        EXPECT_TRUE(text.startsWith("Drake R8A\rFirmware R8A.1\r")) << qPrintable(text);
    }));

    ASSERT_NO_FATAL_FAILURE(plugin.unregister());
}
