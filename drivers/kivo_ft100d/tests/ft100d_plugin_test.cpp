// The kivo_ft100d plug-in as hosts see it: registered by the registration program, found in
// the receiver category, created by its class id and driven on the emulator's pseudo-terminal.

#include "drivers/common/cat_common.h"
#include "drivers/common/testkit/port_session.h"
#include "drivers/kivo_ft100d/kivo_ft100d_class.h"
#include "platform/com/com_loader.h"
#include "platform/com/component_categories.h"

#include "tests/support/kivo_test_support.h"

#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

using namespace kivo::drivers;
using namespace kivo::drivers::ft100d;
using kivo::com::ComPtr;
using kivo::com::S_OK;
using kivo::drivers::testkit::FakeHost;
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

TEST(Ft100dPlugin, RegistersAndRunsThroughTheClassRegistry)
{
    const QString plugin = kivo::test::programFolder() + "/kivo_ft100d.so";
    ASSERT_TRUE(QFile::exists(plugin)) << qPrintable(plugin);
    ASSERT_EQ(regsvr({"-q", plugin}), 0);

    ComPtr<kivo::com::ICatInformation> categories;
    ASSERT_EQ(kivo::com::createInstance(kivo::com::CLSID_StdComponentCategoriesMgr, categories), S_OK);
    QList<QUuid> classes;
    ASSERT_EQ(categories->EnumClassesOfCategories({CATID_ReceiverSupportModule}, {}, 50, &classes), S_OK);
    EXPECT_TRUE(classes.contains(CLSID_KIVOFT100D));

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

    ASSERT_EQ(regsvr({"-q", "-u", plugin}), 0);
    ComPtr<IK4Receiver90> gone;
    EXPECT_NE(kivo::com::createInstance(CLSID_KIVOFT100D, gone), S_OK);
}
