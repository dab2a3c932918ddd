// The program updater's side in the main program: the swap of the updater's new copy, and the
// Program Update command, with real files in the test's HOME and a stand-in for an updater
// that runs.

#include "shell/main/k4_main.h"
#include "shell/main/k4_program_update.h"
#include "shell/bases/MDIChildForm.h"
#include "shell/main/tests/private_session_bus.h"
#include "platform/bus/bus_names.h"
#include "shell/main/tests/message_box_answer.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

using namespace kivo::shell;
using kivo::test::waitUntil;

namespace {

// Tests for the step that replaces the updater with its new copy and for the Program Update
// command, run against real files in the test's HOME and a private session bus. Each test begins
// with the bus started and an empty HOME/opt/kivo4/bin/ folder. The tests write updater files
// there and call SwapNewUpdater, CheckNewUpdateExe, StartProgramUpdate or a full TKIVO4MF window,
// then read the files back. A helper process that holds the updater's bus name makes
// UpdaterRunning report true, and TearDown ends it if a test left it running.
class ProgramUpdate : public testing::Test {
protected:
    void SetUp() override
    {
        // The bus comes first, because UpdaterRunning and the main window's name registration both
        // ask this bus.
        ASSERT_NO_FATAL_FAILURE(bus.start());
        // The trailing slash matters: write and read join file names straight onto this path.
        folder = kivo::test::homeFolder() + "/opt/kivo4/bin/";
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    void TearDown() override
    {
        // The helper process only runs in tests that started it and did not end it themselves.
        if (holder.state() != QProcess::NotRunning)
            kivo::test::endProgram(holder);
    }

    // WriteOnly truncates an existing file. An ASSERT failure here returns only from this helper,
    // so the test goes on with the file unwritten.
    void write(const QString& name, const QByteArray& content, bool executable = false)
    {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        // The owner execute bit is set after closing, on top of the default permissions.
        if (executable)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    QByteArray read(const QString& name)
    {
        QFile f(folder + name);
        // A fixed marker, not an empty array, so a missing file fails a comparison with output
        // that can be read.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    // An updater that runs, as far as the bus can tell.
    void startUpdaterStandIn()
    {
        // The helper's only argument is the name to hold, which is the updater's service name.
        holder.start(QStringLiteral(KIVO_BUS_NAME_HOLDER), {QString::fromLatin1(kivo::bus::kUpdaterService)});
        ASSERT_TRUE(holder.waitForReadyRead(10000)) << qPrintable(holder.errorString());
        // The helper prints "ready" once it holds the name, so UpdaterRunning is true from here
        // on.
        ASSERT_EQ(holder.readLine().trimmed(), "ready");
    }

    PrivateSessionBus bus;
    QString folder;
    QProcess holder;
};

TEST_F(ProgramUpdate, TheNewUpdaterTakesThePlaceOfTheOld)
{
    write("kivo4update", "old updater");
    // Only the new copy is executable, so the check further down shows that the swap keeps the new
    // copy's mode.
    write("new_kivo4update", "new updater", true);
    EXPECT_FALSE(UpdaterRunning());
    QString error;
    EXPECT_EQ(SwapNewUpdater(folder, false, &error), TUpdaterSwap::Swapped) << qPrintable(error);
    EXPECT_EQ(read("kivo4update"), "new updater");
    EXPECT_TRUE(QFileInfo(folder + "kivo4update").isExecutable());
    // The new copy is moved into place, not copied, which leaves NothingNew for the next call.
    EXPECT_FALSE(QFileInfo::exists(folder + "new_kivo4update"));
    // Nothing new the next time.
    EXPECT_EQ(SwapNewUpdater(folder, false), TUpdaterSwap::NothingNew);
    EXPECT_EQ(read("kivo4update"), "new updater");
    // A first updater comes the same way.
    QFile::remove(folder + "kivo4update");
    write("new_kivo4update", "first updater");
    EXPECT_EQ(SwapNewUpdater(folder, false), TUpdaterSwap::Swapped);
    EXPECT_EQ(read("kivo4update"), "first updater");
}

TEST_F(ProgramUpdate, NothingIsTouchedWhileTheUpdaterRuns)
{
    write("kivo4update", "old updater");
    write("new_kivo4update", "new updater");
    ASSERT_NO_FATAL_FAILURE(startUpdaterStandIn());
    ASSERT_TRUE(UpdaterRunning());

    // As the start does it: on a worker thread, which asks the bus itself.
    QList<TUpdaterSwap> done;
    // The callback collects the swap field of each result. The same object is started twice below.
    TCheckNewUpdateExe swap([&](const TUpdaterSwapResult& r) { done << r.swap; });
    const auto check = [this] { return CheckNewUpdateExe(folder); };
    swap.start(check);
    ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }));
    // A running updater blocks the swap, so both files keep their contents.
    EXPECT_EQ(done.at(0), TUpdaterSwap::UpdaterRunning);
    EXPECT_EQ(read("kivo4update"), "old updater");
    EXPECT_EQ(read("new_kivo4update"), "new updater");

    // Once it has ended, the next start swaps.
    kivo::test::endProgram(holder);
    // The bus releases the name some time after the process ends, so the test waits for it before
    // the second start.
    ASSERT_TRUE(waitUntil([] { return !UpdaterRunning(); }));
    swap.start(check);
    ASSERT_TRUE(waitUntil([&] { return done.size() == 2; }));
    EXPECT_EQ(done.at(1), TUpdaterSwap::Swapped);
    EXPECT_EQ(read("kivo4update"), "new updater");
}

TEST_F(ProgramUpdate, AFailedSwapKeepsBothFiles)
{
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    // Each case leaves the folder in a shape where the rename cannot be done cleanly.
    const Case cases[] = {
        {"the old updater's place is taken by a folder",
         [&] {
             QDir().mkpath(folder + "kivo4update/lib");
             write("new_kivo4update", "new updater");
         }},
        {"the new copy is a folder",
         [&] {
             QDir().mkpath(folder + "new_kivo4update");
             write("kivo4update", "old updater");
         }},
        {"the new copy is a link",
         [&] {
             write("elsewhere", "someone else's program");
             QFile::link(folder + "elsewhere", folder + "new_kivo4update");
             write("kivo4update", "old updater");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is wiped per case so that leftovers from an earlier case, such as the folder
        // in place of the updater, do not change the next one.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        c.make();
        // Taken before the swap, so the content check below runs only where the old updater was a
        // plain file. It is skipped in the first case, where it is a folder.
        const QFileInfo oldBefore(folder + "kivo4update");
        QString error;
        EXPECT_EQ(SwapNewUpdater(folder, false, &error), TUpdaterSwap::Failed);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(folder + "kivo4update"));
        // A link counts even if exists, which follows links, does not find its target.
        EXPECT_TRUE(QFileInfo::exists(folder + "new_kivo4update") || QFileInfo(folder + "new_kivo4update").isSymLink());
        if (oldBefore.isFile()) {
            EXPECT_EQ(read("kivo4update"), "old updater");
        }
    }
}

TEST_F(ProgramUpdate, TheCommandStartsTheUpdaterWithRun)
{
    const QString argsFile = kivo::test::homeFolder() + "/updater-arguments";
    // The script writes its arguments to a file in HOME, because the updater runs as a separate
    // process that the test cannot read from directly.
    write("kivo4update", QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(argsFile).toUtf8(), true);
    EXPECT_EQ(StartProgramUpdate(folder, false), TUpdaterStart::Started);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(argsFile).size() > 0; }));
    QFile f(argsFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // "/RUN" plus the newline that echo adds.
    EXPECT_EQ(f.readAll(), "/RUN\n");

    // A second updater is not started while one runs.
    QFile::remove(argsFile);
    EXPECT_EQ(StartProgramUpdate(folder, true), TUpdaterStart::AlreadyRunning);
    // The pause gives a wrongly started script time to write the file before its absence is
    // checked.
    QTest::qWait(200);
    EXPECT_FALSE(QFileInfo::exists(argsFile));

    QFile::remove(folder + "kivo4update");
    // With no file there, the result is NotInstalled rather than a failed start.
    EXPECT_EQ(StartProgramUpdate(folder, false), TUpdaterStart::NotInstalled);
    write("kivo4update", "not a program"); // not executable
    QString error;
    // A file that is present but not executable counts as FailedToStart, with an error text.
    EXPECT_EQ(StartProgramUpdate(folder, false, &error), TUpdaterStart::FailedToStart);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ProgramUpdate, TheMenuCommandSaysWhenNoUpdaterIsInstalled)
{
    // The test program's folder holds no updater.
    TKIVO4MF main(QStringList{});
    ASSERT_TRUE(waitUntil([&] { return main.startupCompleted(); }));
    ASSERT_NE(main.acWebUpdate(), nullptr);
    EXPECT_EQ(main.acWebUpdate()->text(), "Program Update");
    // answerMessageBox runs the trigger, dismisses the box that appears and returns its text.
    const QString text = answerMessageBox([&] { main.acWebUpdate()->trigger(); });
    EXPECT_TRUE(text.contains("not installed")) << qPrintable(text);
    EXPECT_TRUE(text.contains("kivo4update")) << qPrintable(text);
}

// The updater asks the main program to close over the bus before it replaces files.
class RefusingDocument : public TMDIChild {
public:
    // This refuses every close, which is how the test holds the main window open.
    bool CloseQuery() override { return false; }
};

TEST_F(ProgramUpdate, TheMainWindowClosesWhenTheUpdaterAsksAndItsCloseQueryAllows)
{
    const QString name = QString::fromLatin1(kivo::bus::kMainProgramService);
    QDBusConnection thisProgram = QDBusConnection::sessionBus();
    auto main = std::make_unique<TKIVO4MF>(QStringList{});
    ASSERT_TRUE(waitUntil([&] { return main->startupCompleted(); }));
    // The main window registers the main program's name on this process's own session connection.
    EXPECT_EQ(thisProgram.interface()->serviceOwner(name).value(), thisProgram.baseService()) << "the main program's name";

    // The updater, on a connection of its own.
    QDBusConnection updater = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("updater"));
    QDBusMessage close = QDBusMessage::createMethodCall(name, QString::fromLatin1(kivo::bus::kMainWindowPath),
                                                        QString::fromLatin1(kivo::bus::kMainWindowInterface),
                                                        QStringLiteral("Close"));
    const auto ask = [&] {
        // The watcher is parented to the window, so it is deleted along with it. answered and
        // error live only for one call of ask, which waits for the reply.
        auto* watcher = new QDBusPendingCallWatcher(updater.asyncCall(close), main.get());
        bool answered = false;
        QString error;
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher* w) {
            answered = true;
            error = w->isError() ? w->error().message() : QString();
        });
        EXPECT_TRUE(waitUntil([&] { return answered; }));
        // The Close call answers without a bus error even when a document refuses. The outcome
        // shows only in the window's visibility.
        EXPECT_EQ(error, "");
    };

    // A document window that may not close keeps the program running.
    auto* refusing = new RefusingDocument;
    refusing->showIn(main->mdiArea());
    ask();
    QTest::qWait(200);
    EXPECT_TRUE(main->isVisible());
    // Once it is gone, the next request closes the window.
    delete refusing->subWindow();

    ask();
    ASSERT_TRUE(waitUntil([&] { return !main->isVisible(); }));
    // The name goes with the program.
    main.reset();
    EXPECT_FALSE(thisProgram.interface()->isServiceRegistered(name).value());
    QDBusConnection::disconnectFromBus(QStringLiteral("updater"));
}

} // namespace
