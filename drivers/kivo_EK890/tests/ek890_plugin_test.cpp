// The kivo_EK890 plug-in as hosts see it: registered by the registration program, found in the
// receiver category, created by its class id and driven on the emulator's pseudo-terminal.

#include "drivers/common/cat_common.h"
#include "drivers/common/testkit/port_session.h"
#include "drivers/kivo_EK890/kivo_EK890_class.h"
#include "drivers/kivo_EK890/kivo_EK890_support.h"
#include "platform/com/com_loader.h"
#include "platform/com/component_categories.h"

#include "tests/support/kivo_test_support.h"

#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

using namespace kivo::drivers;
using namespace kivo::drivers::ek890;
using kivo::com::ComPtr;
using kivo::com::S_OK;
using kivo::drivers::testkit::PortSession;
using kivo::test::waitUntil;

namespace {

int regsvr(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(kivo::test::programFolder() + "/kivo4regsvr", args);
    if (!p.waitForFinished(30000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

TEST(Ek890Plugin, RegistersAndRunsThroughTheClassRegistry)
{
    const QString plugin = kivo::test::programFolder() + "/kivo_EK890.so";
    ASSERT_TRUE(QFile::exists(plugin)) << qPrintable(plugin);
    ASSERT_EQ(regsvr({"-q", plugin}), 0);

    ComPtr<kivo::com::ICatInformation> categories;
    ASSERT_EQ(kivo::com::createInstance(kivo::com::CLSID_StdComponentCategoriesMgr, categories), S_OK);
    QList<QUuid> classes;
    ASSERT_EQ(categories->EnumClassesOfCategories({CATID_ReceiverSupportModule}, {}, 50, &classes), S_OK);
    EXPECT_TRUE(classes.contains(CLSID_KivoEK890));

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
        PortSession radio(driver.get());
        ASSERT_TRUE(radio.open(device, defaultTable().SerialSettings.lineSettings(), "Plugged"))
            << qPrintable(radio.errorString() + radio.session.failedStep());
        EXPECT_EQ(radio.session.serialMode(), 1);
        EXPECT_EQ(TControlTable::decode(radio.session.state())->control(ctlBandwidth).itemLabel(1), "03");
        EXPECT_TRUE(waitUntil([&] { return radio.host->notified(0, 0, 1); }, 5000));
        EXPECT_TRUE(radio.close(true)) << qPrintable(radio.session.failedStep());
    }
    driver = nullptr;
    emu.stop();

    // Unregistered, the class cannot be created any more.
    ASSERT_EQ(regsvr({"-q", "-u", plugin}), 0);
    ComPtr<IK4Receiver90> gone;
    EXPECT_NE(kivo::com::createInstance(CLSID_KivoEK890, gone), S_OK);
}
