#include "drivers/common/testkit/plugin_under_test.h"

#include "drivers/common/cat_common.h"
#include "platform/com/com_loader.h"
#include "platform/com/component_categories.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QFile>

namespace kivo::drivers::testkit {

namespace {

// The classes that hosts find in the receiver category (at most 50); empty when the categories
// manager cannot be created or cannot list them.
QList<QUuid> receiverCategoryClasses()
{
    com::ComPtr<com::ICatInformation> categories;
    if (com::failed(com::createInstance(com::CLSID_StdComponentCategoriesMgr, categories)))
        return {};
    QList<QUuid> classes;
    if (com::failed(categories->EnumClassesOfCategories({CATID_ReceiverSupportModule}, {}, 50, &classes)))
        return {};
    return classes;
}

} // namespace

int runRegistration(const QStringList& args)
{
    return kivo::test::runBuiltProgram(QStringLiteral("kivo4regsvr"), args);
}

bool registerPlugin(const QString& path)
{
    return runRegistration({QStringLiteral("-q"), path}) == 0;
}

PluginUnderTest::PluginUnderTest(const QString& file, const QUuid& classId)
    : path_(kivo::test::programFolder() + u'/' + file)
    , classId_(classId)
{
}

void PluginUnderTest::registerAndCreate(const QString& modelName, const QString& shortName)
{
    ASSERT_TRUE(QFile::exists(path_)) << qPrintable(path_);
    ASSERT_TRUE(registerPlugin(path_));
    EXPECT_TRUE(receiverCategoryClasses().contains(classId_));
    ASSERT_EQ(com::createInstance(classId_, driver), com::S_OK) << qPrintable(com::lastLoaderError());
    QString text;
    ASSERT_EQ(driver->GetModelName(&text), com::S_OK);
    EXPECT_EQ(text, modelName);
    ASSERT_EQ(driver->GetModelShortName(&text), com::S_OK);
    EXPECT_EQ(text, shortName);
}

void PluginUnderTest::driveOnEmulator(const QString& program, const QStringList& args, const QString& options,
                                      const std::function<void(PortSession&)>& whileConnected)
{
    EmulatorOnPty emulator(program, args);
    ASSERT_FALSE(emulator.device.isEmpty());
    {
        PortSession link(driver, emulator.device);
        ASSERT_TRUE(link.open(QStringLiteral("Plugged"), options)) << qPrintable(link.failure());
        EXPECT_TRUE(kivo::test::waitUntil([&] { return link.host().notified(ckSystem, snFirstContact, 1); }));
        if (whileConnected)
            whileConnected(link);
        EXPECT_TRUE(link.close()) << qPrintable(link.failure());
    }
    emulator.emu.stop();
}

void PluginUnderTest::unregister()
{
    driver = nullptr;
    ASSERT_EQ(runRegistration({QStringLiteral("-q"), QStringLiteral("-u"), path_}), 0);
    com::ComPtr<IK4Receiver90> gone;
    EXPECT_NE(com::createInstance(classId_, gone), com::S_OK);
}

} // namespace kivo::drivers::testkit
