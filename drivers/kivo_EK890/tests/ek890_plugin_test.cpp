// The kivo_EK890 plug-in as hosts see it: registered by the registration program, found in the
// receiver category, created by its class id and driven on the emulator's pseudo-terminal.

#include "drivers/common/testkit/plugin_registration.h"
#include "drivers/common/testkit/port_session.h"
#include "drivers/kivo_EK890/kivo_EK890_class.h"
#include "drivers/kivo_EK890/kivo_EK890_support.h"
#include "platform/com/com_loader.h"

#include "tests/support/kivo_test_support.h"

#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace kivo::drivers;
using namespace kivo::drivers::ek890;
using kivo::com::ComPtr;
using kivo::com::S_OK;
using kivo::drivers::testkit::PortSession;
using kivo::drivers::testkit::receiverCategoryClasses;
using kivo::drivers::testkit::runRegistration;
using kivo::test::waitUntil;

TEST(Ek890Plugin, RegistersAndRunsThroughTheClassRegistry)
{
    const QString plugin = kivo::test::programFolder() + "/kivo_EK890.so";
    ASSERT_TRUE(QFile::exists(plugin)) << qPrintable(plugin);
    ASSERT_EQ(runRegistration(kivo::test::programFolder(), plugin), 0);

    EXPECT_TRUE(receiverCategoryClasses().contains(CLSID_KivoEK890));

    ComPtr<IK4Receiver90> driver;
    ASSERT_EQ(kivo::com::createInstance(CLSID_KivoEK890, driver), S_OK) << qPrintable(kivo::com::lastLoaderError());
    QString text;
    ASSERT_EQ(driver->GetModelName(&text), S_OK);
    EXPECT_EQ(text, "Rhode & Schwarz EK890");
    ASSERT_EQ(driver->GetModelShortName(&text), S_OK);
    EXPECT_EQ(text, "EK890");

    // The loaded class on an emulated receiver, first use included.
    kivo::rxemu::testing::EmulatorProcess emu("rxemu_ek890", {"--bandwidths", "03,06,31"});
    const QString device = emu.device();
    ASSERT_FALSE(device.isEmpty());
    {
        PortSession radio(driver, device);
        ASSERT_TRUE(radio.open("Plugged")) << qPrintable(radio.failure());
        EXPECT_EQ(radio.session().serialMode(), 1);
        EXPECT_EQ(TControlTable::decode(radio.session().state())->control(ctlBandwidth).itemLabel(1), "03");
        EXPECT_TRUE(waitUntil([&] { return radio.host().notified(0, 0, 1); }, 5000));
        EXPECT_TRUE(radio.close()) << qPrintable(radio.failure());
    }
    driver = nullptr;
    emu.stop();

    // Unregistered, the class cannot be created any more.
    ASSERT_EQ(runRegistration(kivo::test::programFolder(), plugin, true), 0);
    ComPtr<IK4Receiver90> gone;
    EXPECT_NE(kivo::com::createInstance(CLSID_KivoEK890, gone), S_OK);
}
