// The kivo_studio1 plug-in as hosts see it: registered by the registration program, found in the
// receiver category, created by its class id and driven on the emulator's pseudo-terminal.

#include "drivers/common/cat_common.h"
#include "drivers/common/testkit/port_session.h"
#include "drivers/kivo_studio1/kivo_studio1_class.h"
#include "drivers/kivo_studio1/kivo_studio1_support.h"
#include "platform/com/com_loader.h"
#include "platform/com/component_categories.h"

#include "tests/support/kivo_test_support.h"

#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

using namespace kivo::drivers;
using namespace kivo::drivers::studio1;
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

TEST(Studio1Plugin, RegistersAndRunsThroughTheClassRegistry)
{
    const QString plugin = kivo::test::programFolder() + "/kivo_studio1.so";
    ASSERT_TRUE(QFile::exists(plugin)) << qPrintable(plugin);
    ASSERT_EQ(regsvr({"-q", plugin}), 0);

    ComPtr<kivo::com::ICatInformation> categories;
    ASSERT_EQ(kivo::com::createInstance(kivo::com::CLSID_StdComponentCategoriesMgr, categories), S_OK);
    QList<QUuid> classes;
    ASSERT_EQ(categories->EnumClassesOfCategories({CATID_ReceiverSupportModule}, {}, 50, &classes), S_OK);
    EXPECT_TRUE(classes.contains(CLSID_KivoStudio1));

    ComPtr<IK4Receiver90> driver;
    ASSERT_EQ(kivo::com::createInstance(CLSID_KivoStudio1, driver), S_OK) << qPrintable(kivo::com::lastLoaderError());
    QString text;
    ASSERT_EQ(driver->GetModelName(&text), S_OK);
    EXPECT_EQ(text, "Studio 1 SDR");
    ASSERT_EQ(driver->GetModelShortName(&text), S_OK);
    EXPECT_EQ(text, "Studio 1 SDR");

    // The loaded class on the emulated program.
    kivo::rxemu::testing::EmulatorProcess emu("rxemu_studio1", {});
    const QString device = emu.device();
    ASSERT_FALSE(device.isEmpty());
    {
        PortSession radio(driver.get());
        ASSERT_TRUE(radio.open(device, defaultTable().SerialSettings.lineSettings(), "Plugged"))
            << qPrintable(radio.errorString() + radio.session.failedStep());
        EXPECT_EQ(radio.session.serialMode(), 0);
        EXPECT_EQ(TControlTable::decode(radio.session.state())->control(ctlMode).itemLabel(8), "FSK-R");
        EXPECT_TRUE(waitUntil([&] { return radio.host->notified(0, 0, 1); }, 5000));
        EXPECT_TRUE(radio.close(true)) << qPrintable(radio.session.failedStep());
    }
    driver = nullptr;
    emu.stop();

    // Unregistered, the class cannot be created any more.
    ASSERT_EQ(regsvr({"-q", "-u", plugin}), 0);
    ComPtr<IK4Receiver90> gone;
    EXPECT_NE(kivo::com::createInstance(CLSID_KivoStudio1, gone), S_OK);
}
