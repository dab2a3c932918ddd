// The kivo_ft100d plug-in as hosts see it: registered by the registration program, found in
// the receiver category, created by its class id and driven on the emulator's pseudo-terminal.

#include "drivers/common/testkit/plugin_under_test.h"
#include "drivers/common/testkit/port_session.h"
#include "drivers/kivo_ft100d/kivo_ft100d_class.h"

#include "tests/support/kivo_test_support.h"

#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

using namespace kivo::drivers;
using namespace kivo::drivers::ft100d;
using kivo::com::S_OK;
using kivo::drivers::testkit::FakeHost;
using kivo::drivers::testkit::PluginUnderTest;
using kivo::drivers::testkit::PortSession;
using kivo::test::waitUntil;

TEST(Ft100dPlugin, RegistersAndRunsThroughTheClassRegistry)
{
    PluginUnderTest plugin("kivo_ft100d.so", CLSID_KIVOFT100D);
    ASSERT_NO_FATAL_FAILURE(plugin.registerAndCreate("Yaesu FT-100D Receive Only", "Yaesu FT100D"));

    {
        kivo::rxemu::testing::EmulatorProcess emu("rxemu_ft100d", {});
        const QString device = emu.device();
        ASSERT_FALSE(device.isEmpty());
        PortSession link(plugin.driver, device);
        FakeHost& host = link.host();
        ASSERT_TRUE(link.open("Plugged")) << qPrintable(link.failure());
        EXPECT_TRUE(link.session().optionsSpec().isEmpty());
        EXPECT_TRUE(waitUntil([&] { return host.notified(0, 0, 1); }));
        ASSERT_EQ(plugin.driver->SetFrequency(14250000), S_OK);
        EXPECT_TRUE(waitUntil([&] { return host.written().contains(QByteArray::fromHex("005042010a")); }));
        EXPECT_TRUE(link.close());
    }

    ASSERT_NO_FATAL_FAILURE(plugin.unregister());
}
