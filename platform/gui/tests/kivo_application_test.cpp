#include "platform/gui/kivo_application.h"
#include "platform/rtl/kivo_exceptions.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <new>

TEST(ErrorClasses, EachClassNamesItselfExactly)
{
    EXPECT_STREQ(kivo::ConvertError("x").className(), "ConvertError");
    EXPECT_STREQ(kivo::DivByZeroError("x").className(), "DivByZeroError");
    const kivo::IntError& asBase = kivo::DivByZeroError("x");
    EXPECT_STREQ(asBase.className(), "DivByZeroError");
    EXPECT_EQ(kivo::describeError(kivo::MathError("bad")).message, QStringLiteral("bad"));
    EXPECT_EQ(kivo::describeError(std::bad_alloc()).className, QStringLiteral("OutOfMemoryError"));
    EXPECT_EQ(kivo::describeError(std::runtime_error("plain")).className, QStringLiteral("Error"));
}

namespace {
struct Thrower : QObject {
    int handled = 0;
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw kivo::ConvertError(QStringLiteral("'abc' is not a valid integer value"));
        ++handled;
        return QObject::event(e);
    }
};
} // namespace

TEST(KivoApplication, AnErrorInAnEventHandlerIsReportedAndTheProgramGoesOn)
{
    auto* app = kivo::KivoApplication::instance();
    ASSERT_NE(app, nullptr);
    QStringList shown;
    QStringList sunk;
    app->setErrorPresenter([&](const QString& cls, const QString& msg) { shown << cls + ": " + msg; });
    app->setErrorSink([&](const std::exception& e) { sunk << kivo::describeError(e).className; });

    Thrower thrower;
    QEvent ev(QEvent::User);
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&thrower, &ev));
    EXPECT_EQ(shown, QStringList{"ConvertError: 'abc' is not a valid integer value"});
    EXPECT_EQ(sunk, QStringList{"ConvertError"});

    // The program goes on: later events are delivered as usual.
    QEvent later(QEvent::Type(QEvent::User + 1));
    QCoreApplication::sendEvent(&thrower, &later);
    EXPECT_EQ(thrower.handled, 1);
}

TEST(KivoApplication, AnErrorWhileTheBoxIsOpenIsLoggedButNotShownAgain)
{
    auto* app = kivo::KivoApplication::instance();
    int boxes = 0;
    int logged = 0;
    app->setErrorSink([&](const std::exception&) { ++logged; });
    app->setErrorPresenter([&](const QString&, const QString&) {
        ++boxes;
        app->handleError(kivo::InOutError(QStringLiteral("second")));
    });
    app->handleError(kivo::InOutError(QStringLiteral("first")));
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(logged, 2);
}

#include "platform/app/program_folders.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFileInfo>

TEST(ProgramFolders, ShippedDataLiesBesideTheBinFolder)
{
    EXPECT_TRUE(kivo::programFolder().endsWith(u'/'));
    const QString shipped = kivo::shippedDataFolder();
    EXPECT_TRUE(shipped.endsWith(QStringLiteral("share/kivo4/"))) << shipped.toStdString();
    EXPECT_TRUE(QFileInfo(shipped + QStringLiteral("User")).isDir());
}
