// The main() of every test program: a QApplication on the offscreen platform, and a fresh
// HOME with its XDG folders for every test case.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/gui/kivo_application.h"
#include "tests/support/kivo_test_support.h"
#include "tests/support/fresh_home.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

class FreshHomeListener : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        home_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/kivo-test-XXXXXX");
        kivo::test::setFolderEnvironment(home_->path());
        kivo::test::runFreshHomeSteps();
    }
    void OnTestEnd(const testing::TestInfo&) override { home_.reset(); }

private:
    std::unique_ptr<QTemporaryDir> home_;
};

} // namespace

int main(int argc, char** argv)
{
    // The build tree's folders, for tests run by ctest and by hand alike.
    kivo::test::useBuildTreeEnvironment();
    // The program's own folders must never be the developer's: set a throw-away HOME before
    // Qt reads anything, then a fresh one per test case.
    QTemporaryDir startHome(QDir::tempPath() + "/kivo-test-XXXXXX");
    kivo::test::setFolderEnvironment(startHome.path());

    testing::InitGoogleMock(&argc, argv);
    kivo::KivoApplication app(argc, argv);
    // No modal boxes in tests: an error that escapes an event handler is printed instead.
    app.setErrorPresenter([](const QString& className, const QString& message) {
        fprintf(stderr, "error caught by the application: %s: %s\n", qPrintable(className), qPrintable(message));
    });
    QCoreApplication::setOrganizationName("Halvex");
    QCoreApplication::setApplicationName("Kivo4");
    testing::UnitTest::GetInstance()->listeners().Append(new FreshHomeListener);
    return RUN_ALL_TESTS();
}
