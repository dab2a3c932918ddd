#pragma once

// What every driver plug-in's test checks before and after it drives the plug-in on an
// emulator, for GoogleTest tests: the plug-in file of the program folder registered by the
// registration program, listed in the receiver category and created by its class id with its
// model names; at the end released, unregistered, and its class no longer created. Call both
// steps inside ASSERT_NO_FATAL_FAILURE.

#include "drivers/common/K4Receiver90LIB_TLB.h"
#include "drivers/common/testkit/plugin_registration.h"
#include "platform/com/com_loader.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QFile>

namespace kivo::drivers::testkit {

class PluginUnderTest {
public:
    // `file`: the plug-in's file name in the program folder ("kivo_r8ab.so").
    PluginUnderTest(const QString& file, const QUuid& classId)
        : path_(kivo::test::programFolder() + u'/' + file)
        , classId_(classId)
    {
    }

    // Registers the plug-in, finds its class in the receiver category and creates it
    // (`driver`); its model name and short name are `modelName` and `shortName`.
    void registerAndCreate(const QString& modelName, const QString& shortName)
    {
        ASSERT_TRUE(QFile::exists(path_)) << qPrintable(path_);
        ASSERT_EQ(runRegistration(kivo::test::programFolder(), path_), 0);
        EXPECT_TRUE(receiverCategoryClasses().contains(classId_));
        ASSERT_EQ(com::createInstance(classId_, driver), com::S_OK) << qPrintable(com::lastLoaderError());
        QString text;
        ASSERT_EQ(driver->GetModelName(&text), com::S_OK);
        EXPECT_EQ(text, modelName);
        ASSERT_EQ(driver->GetModelShortName(&text), com::S_OK);
        EXPECT_EQ(text, shortName);
    }

    // Releases the driver and unregisters the plug-in: the class cannot be created any more.
    void unregister()
    {
        driver = nullptr;
        ASSERT_EQ(runRegistration(kivo::test::programFolder(), path_, true), 0);
        com::ComPtr<IK4Receiver90> gone;
        EXPECT_NE(com::createInstance(classId_, gone), com::S_OK);
    }

    com::ComPtr<IK4Receiver90> driver;

private:
    QString path_;
    QUuid classId_;
};

} // namespace kivo::drivers::testkit
