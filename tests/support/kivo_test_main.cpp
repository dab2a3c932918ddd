// The main() of every test program: a QApplication on the offscreen platform, and a fresh
// HOME with its XDG folders for every test case.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/gui/kivo_application.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

void setFolderEnvironment(const QString& home)
{
    const QString config = home + "/.config";
    const QString data = home + "/.local/share";
    const QString cache = home + "/.cache";
    const QString runtime = home + "/runtime";
    for (const QString& dir : {config, data, cache, runtime})
        QDir().mkpath(dir);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qputenv("XDG_DATA_HOME", data.toLocal8Bit());
    qputenv("XDG_CACHE_HOME", cache.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    // QSettings keeps the user-scope folder it found first; point it at this test's HOME.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
}

class FreshHomeListener : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        home_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/kivo-test-XXXXXX");
        setFolderEnvironment(home_->path());
    }
    void OnTestEnd(const testing::TestInfo&) override { home_.reset(); }

private:
    std::unique_ptr<QTemporaryDir> home_;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The build tree's folders, for tests run by ctest and by hand alike.
    if (qEnvironmentVariableIsEmpty("KIVO_PROGRAM_FOLDER"))
        qputenv("KIVO_PROGRAM_FOLDER", KIVO_BUILD_PROGRAM_FOLDER);
    if (qEnvironmentVariableIsEmpty("KIVO_SOURCE_DIR"))
        qputenv("KIVO_SOURCE_DIR", KIVO_BUILD_SOURCE_DIR);
    // The program's own folders must never be the developer's: set a throw-away HOME before
    // Qt reads anything, then a fresh one per test case.
    QTemporaryDir startHome(QDir::tempPath() + "/kivo-test-XXXXXX");
    setFolderEnvironment(startHome.path());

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
