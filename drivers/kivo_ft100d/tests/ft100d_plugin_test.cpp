// The kivo_ft100d plug-in as hosts see it: registered by the registration program, found in
// the receiver category, created by its class id and driven on the emulator's pseudo-terminal.

#include "drivers/common/testkit/plugin_registration.h"
#include "drivers/common/testkit/port_session.h"
#include "drivers/kivo_ft100d/kivo_ft100d_class.h"
#include "platform/com/com_loader.h"

#include "tests/support/kivo_test_support.h"

#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace kivo::drivers;
using namespace kivo::drivers::ft100d;
using kivo::com::ComPtr;
using kivo::com::S_OK;
using kivo::drivers::testkit::FakeHost;
using kivo::drivers::testkit::receiverCategoryClasses;
using kivo::drivers::testkit::runRegistration;
using kivo::drivers::testkit::PortSession;
using kivo::test::waitUntil;

TEST(Ft100dPlugin, RegistersAndRunsThroughTheClassRegistry)
{
    const QString plugin = kivo::test::programFolder() + "/kivo_ft100d.so";
    ASSERT_TRUE(QFile::exists(plugin)) << qPrintable(plugin);
    ASSERT_EQ(runRegistration(kivo::test::programFolder(), plugin), 0);

    EXPECT_TRUE(receiverCategoryClasses().contains(CLSID_KIVOFT100D));

    ComPtr<IK4Receiver90> driver;
    ASSERT_EQ(kivo::com::createInstance(CLSID_KIVOFT100D, driver), S_OK) << qPrintable(kivo::com::lastLoaderError());
    QString text;
    ASSERT_EQ(driver->GetModelName(&text), S_OK);
    EXPECT_EQ(text, "Yaesu FT-100D Receive Only");
    ASSERT_EQ(driver->GetModelShortName(&text), S_OK);
    EXPECT_EQ(text, "Yaesu FT100D");

    {
        kivo::rxemu::testing::EmulatorProcess emu("rxemu_ft100d", {});
        const QString device = emu.device();
        ASSERT_FALSE(device.isEmpty());
        PortSession link(driver, device);
        FakeHost& host = link.host();
        ASSERT_TRUE(link.open("Plugged")) << qPrintable(link.failure());
        EXPECT_TRUE(link.session().optionsSpec().isEmpty());
        EXPECT_TRUE(waitUntil([&] { return host.notified(0, 0, 1); }, 5000));
        ASSERT_EQ(driver->SetFrequency(14250000), S_OK);
        EXPECT_TRUE(waitUntil([&] { return host.written().contains(QByteArray::fromHex("005042010a")); }, 5000));
        EXPECT_TRUE(link.close());
    }
    driver = nullptr;

    ASSERT_EQ(runRegistration(kivo::test::programFolder(), plugin, true), 0);
    ComPtr<IK4Receiver90> gone;
    EXPECT_NE(kivo::com::createInstance(CLSID_KIVOFT100D, gone), S_OK);
}
