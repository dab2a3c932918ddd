#include "shell/common/k4_errlog.h"

#include "core/kivo4_settings.h"
#include "platform/gui/kivo_application.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <new>
#include <thread>
#include <typeinfo>

using namespace kivo;

// ---------------------------------------------------------------------------------------------
// The model

namespace {

class LogModel : public testing::Test {
protected:
    // Each entry is stamped a little later than the one before.
    QTime clock{9, 5, 3, 7};
    TErrLogModel model{[this] {
        const QTime t = clock;
        clock = clock.addMSecs(250);
        return t;
    }};
};

} // namespace

TEST_F(LogModel, EachEntryIsTheTimeTwoBlanksAndTheText)
{
    model.addEntry(nullptr, "Radio 1 Activated");
    model.addEntry(nullptr, "RADIO-001");
    EXPECT_EQ(model.lines(), (QStringList{"09:05:03:007  Radio 1 Activated", "09:05:03:257  RADIO-001"}));
    EXPECT_TRUE(model.takeChanged());
    EXPECT_FALSE(model.takeChanged());
}

TEST_F(LogModel, ATextRepeatedThreeTimesLeavesOneLineWithTheTimeOfTheThird)
{
    model.addEntry(nullptr, "first");
    for (int i = 0; i < 3; ++i)
        model.addEntry(nullptr, "Polling");
    EXPECT_EQ(model.lines(), (QStringList{"09:05:03:007  first", "09:05:03:757  Polling [repeated]"}));
}

TEST_F(LogModel, AnErrorRepeatedLeavesItsFirstTimeLineARepeatedLineAndOneClassLine)
{
    const DivByZeroError error("Division by zero");
    model.addEntry(&error, "RADIO-007");
    model.addEntry(&error, "RADIO-007");
    EXPECT_EQ(model.lines(), (QStringList{
                                 "09:05:03:007  RADIO-007",
                                 "09:05:03:257  RADIO-007 [repeated]",
                                 "DivByZeroError:  Division by zero",
                             }));
}

TEST_F(LogModel, Line501RemovesTheOldest51)
{
    for (int i = 1; i <= 500; ++i)
        model.addEntry(nullptr, QStringLiteral("entry %1").arg(i));
    EXPECT_EQ(model.lines().size(), 500);
    model.addEntry(nullptr, "entry 501");
    ASSERT_EQ(model.lines().size(), 450);
    EXPECT_TRUE(model.lines().first().endsWith("  entry 52"));
    EXPECT_TRUE(model.lines().last().endsWith("  entry 501"));

    // The line written last is still the one a repeat replaces.
    model.addEntry(nullptr, "entry 501");
    EXPECT_EQ(model.lines().size(), 450);
    EXPECT_TRUE(model.lines().last().endsWith("  entry 501 [repeated]"));
}

TEST_F(LogModel, OnlyTheExactClassesOfTheExcludedGroupsAreKeptOut)
{
    struct Case {
        std::function<void(TErrLogModel&)> report;
        const char* what;
        bool shown;
    };
    auto with = [](auto error) {
        return [error](TErrLogModel& m) { m.addEntry(&error, "X"); };
    };
    const Case cases[] = {
        {with(MathError("m")), "floating point", false},
        {with(ZeroDivideError("m")), "floating-point division by zero", true},
        {with(OverflowError("m")), "floating-point overflow", true},
        {with(IntError("m")), "integer", false},
        {with(DivByZeroError("m")), "integer division by zero", true},
        {with(RangeError("m")), "range", true},
        {with(OutOfMemoryError("m")), "out of memory", false},
        {with(std::bad_alloc()), "allocation failure", false},
        {with(InvalidPointerError("m")), "invalid pointer", false},
        {with(InOutError("m")), "input/output", false},
        {with(InvalidCastError("m")), "invalid cast", false},
        {with(std::bad_cast()), "bad cast", false},
        {with(ConvertError("'abc' is not a valid integer value")), "conversion", false},
        {with(OperationError("m")), "the suite's own", true},
        {with(std::runtime_error("m")), "a plain error", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TErrLogModel m;
        c.report(m);
        EXPECT_EQ(m.lines().size(), c.shown ? 2 : 0);
        EXPECT_EQ(m.changed(), c.shown);
    }
}

TEST_F(LogModel, AnUntickedGroupLetsItsClassesThrough)
{
    const ConvertError error("'abc' is not a valid integer value");
    model.setGroupExcluded(5, false);
    EXPECT_TRUE(model.addEntry(&error, "DB-EDIT"));
    EXPECT_EQ(model.lines().last(), "ConvertError:  'abc' is not a valid integer value");
    for (int g = 0; g < TErrLogModel::kGroupCount; ++g)
        model.setGroupExcluded(g, false);
    model.setGroupExcluded(6, true); // "Hardware" names no class
    const MathError math("m");
    EXPECT_TRUE(model.addEntry(&math, "MATH"));
}

TEST_F(LogModel, WhilePausedNothingIsWrittenButTheLastTextIsStillFollowed)
{
    model.addEntry(nullptr, "before");
    model.takeChanged();
    model.setPaused(true);
    const DivByZeroError error("boom");
    model.addEntry(&error, "during");
    EXPECT_EQ(model.lines().size(), 1);
    EXPECT_TRUE(model.changed());
    model.setPaused(false);
    model.addEntry(nullptr, "during");
    EXPECT_EQ(model.lines(), QStringList{"09:05:03:507  during [repeated]"});
}

TEST_F(LogModel, ClearingForgetsTheLineWrittenLast)
{
    model.addEntry(nullptr, "a");
    model.reset();
    EXPECT_EQ(model.lines(), QStringList{"09:05:03:257  Error Log Reset"});
    model.addEntry(nullptr, "a");
    EXPECT_EQ(model.lines().size(), 2);
    EXPECT_EQ(model.lines().first(), "09:05:03:257  Error Log Reset");
    model.clear();
    model.addEntry(nullptr, "a");
    EXPECT_EQ(model.lines(), QStringList{"09:05:03:757  a"});
}

// A receiver's trace lines (ten a second) never push an error out: the oldest trace lines go
// first, and errors only when the log holds little else.
TEST_F(LogModel, TraceLinesNeverPushAnErrorOut)
{
    const ErrorDescription failed{QStringLiteral("EKivoError"), QStringLiteral("Cannot Open Receiver")};
    struct Case {
        const char* what;
        int tracesBefore;
        int errors;
        int tracesAfter;
        int errorsKept; // error entries still in the log at the end (-1: the oldest went)
    };
    const Case cases[] = {
        {"one error among a minute of trace lines", 100, 1, 600, 1},
        {"an error first, then an hour of trace lines", 0, 1, 36000, 1},
        {"errors between trace lines", 300, 20, 2000, 20},
        {"nearly only errors: the oldest of them go", 0, 400, 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model.clear();
        int n = 0;
        for (int i = 0; i < c.tracesBefore; ++i)
            model.addEntry(nullptr, QStringLiteral("trace %1").arg(++n));
        for (int i = 0; i < c.errors; ++i)
            model.addEntry(&failed, QStringLiteral("Radio 1 Open Failed %1").arg(i + 1));
        for (int i = 0; i < c.tracesAfter; ++i)
            model.addEntry(nullptr, QStringLiteral("trace %1").arg(++n));
        EXPECT_LE(model.lines().size(), TErrLogModel::kMaxLines);
        if (c.errorsKept >= 0) {
            EXPECT_EQ(model.lines().filter("EKivoError:  Cannot Open Receiver").size(), c.errorsKept);
            EXPECT_EQ(model.lines().filter("Radio 1 Open Failed").size(), c.errorsKept);
        } else {
            EXPECT_LT(model.lines().filter("Radio 1 Open Failed").size(), c.errors);
        }
        // The newest error is always there, and the newest trace line when there is one.
        EXPECT_EQ(model.lines().filter(QStringLiteral("Radio 1 Open Failed %1").arg(c.errors)).size(), 1);
        if (n > 0)
            EXPECT_TRUE(model.lines().last().endsWith(QStringLiteral("trace %1").arg(n)));
    }
}

// What the window shows when the user asks for errors only: each error's place line and class
// line, in order, whatever the trace lines around them, their repeats and the trimming did.
TEST_F(LogModel, ErrorsOnlyKeepsEachErrorsTwoLinesAndDropsTheTraceLines)
{
    const ErrorDescription failed{QStringLiteral("EKivoError"), QStringLiteral("Cannot Open Receiver")};
    const ErrorDescription zero{QStringLiteral("DivByZeroError"), QStringLiteral("Division by zero")};
    struct Case {
        const char* what;
        std::function<void(TErrLogModel&)> fill;
        QStringList errors; // the error lines without their time prefix
    };
    const Case cases[] = {
        {"only trace lines", [](TErrLogModel& m) { m.addEntry(nullptr, "R8AB SS: RSS"); m.addEntry(nullptr, "PR: RSB4"); }, {}},
        {"an error between trace lines",
         [&](TErrLogModel& m) {
             m.addEntry(nullptr, "R8AB SS: RSS");
             m.addEntry(&failed, "Radio 1 Open Failed");
             m.addEntry(nullptr, "PR: RSB4");
         },
         {"Radio 1 Open Failed", "EKivoError:  Cannot Open Receiver"}},
        {"a repeated trace after an error stays out",
         [&](TErrLogModel& m) {
             m.addEntry(&zero, "RADIO-003");
             m.addEntry(nullptr, "PR: RSB4");
             m.addEntry(nullptr, "PR: RSB4");
         },
         {"RADIO-003", "DivByZeroError:  Division by zero"}},
        {"two errors among an hour of trace lines",
         [&](TErrLogModel& m) {
             m.addEntry(&failed, "Radio 1 Open Failed");
             for (int i = 0; i < 9000; ++i)
                 m.addEntry(nullptr, QStringLiteral("R8AB SS: RSS %1").arg(i));
             m.addEntry(&zero, "RADIO-003");
             for (int i = 0; i < 9000; ++i)
                 m.addEntry(nullptr, QStringLiteral("PR: RSB4 %1").arg(i));
         },
         {"Radio 1 Open Failed", "EKivoError:  Cannot Open Receiver", "RADIO-003", "DivByZeroError:  Division by zero"}},
        {"an excluded error class is not there at all",
         [](TErrLogModel& m) {
             const ErrorDescription conversion{QStringLiteral("ConvertError"), QStringLiteral("not a number")};
             m.addEntry(&conversion, "ENTRY-1");
             m.addEntry(nullptr, "PR: RSB4");
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TErrLogModel m([] { return QTime(9, 5, 3, 7); });
        c.fill(m);
        QStringList shown = m.errorLines();
        for (QString& line : shown)
            if (line.startsWith("09:05:03:007  "))
                line = line.mid(14);
        EXPECT_EQ(shown, c.errors);
    }
}

// ---------------------------------------------------------------------------------------------
// The window

namespace {

QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class LogWindow : public testing::Test {
protected:
    void TearDown() override { delete TfrmErrLog::instance(); }
    QString folder = kivo::test::homeFolder() + "/";
    QString file = folder + "error_log.txt";

    // The memo as it shows once its redraw has come.
    QPlainTextEdit* memo() const
    {
        TfrmErrLog* log = TfrmErrLog::instance();
        EXPECT_TRUE(QTest::qWaitFor([log] { return !log->memoPending(); }, 2000));
        return log->findChild<QPlainTextEdit*>("memLog");
    }
};

} // namespace

TEST_F(LogWindow, ReportsAreDroppedWhileThereIsNoWindow)
{
    ASSERT_EQ(TfrmErrLog::instance(), nullptr);
    LogText("nobody hears this");
    LogError(DivByZeroError("x"), "nor this");
    TfrmErrLog* log = OpenActivityLog(folder);
    ASSERT_EQ(log->model().lines().size(), 1);
    EXPECT_TRUE(log->model().lines().first().contains("Log Started at "));
}

TEST_F(LogWindow, OpeningDeletesTheOldFileAndTheNewOneFollowsTheEntries)
{
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("yesterday's log\n");
    old.close();

    TfrmErrLog* log = OpenActivityLog(folder);
    EXPECT_FALSE(QFileInfo::exists(file) && readFile(file).contains("yesterday")) << "the old file is deleted";
    EXPECT_TRUE(log->isVisible());
    EXPECT_EQ(log->windowTitle(), "Activity Log");
    EXPECT_FALSE(log->windowFlags() & Qt::WindowCloseButtonHint);
    auto* pages = log->findChild<QTabWidget*>("PageControl1");
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->tabText(0), "Log");
    EXPECT_EQ(pages->tabText(1), "Configure");
    EXPECT_FALSE(pages->isTabVisible(1));
    auto* groups = log->findChild<QGroupBox*>("cgExceptions");
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->findChildren<QCheckBox*>().size(), 7);
    for (QCheckBox* box : groups->findChildren<QCheckBox*>())
        EXPECT_TRUE(box->isChecked());

    ASSERT_TRUE(kivo::test::waitUntil([&] { return readFile(file).contains("Log Started at "); }));
    LogText("Radio 1 Activated");
    LogError(DivByZeroError("Division by zero"), "RADIO-003");
    EXPECT_TRUE(memo()->toPlainText().contains("Radio 1 Activated"));
    EXPECT_TRUE(memo()->toPlainText().endsWith("DivByZeroError:  Division by zero"));
    ASSERT_TRUE(kivo::test::waitUntil([&] { return readFile(file).contains("DivByZeroError:  Division by zero"); }));
    const QStringList lines = readFile(file).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines, log->model().lines());
}

// A shown error sends the user to the log: a minute of a receiver's trace lines later, the log
// on screen and in its file still holds the error's entry.
TEST_F(LogWindow, AShownErrorIsStillInTheLogAfterAMinuteOfTraceLines)
{
    TfrmErrLog* log = OpenActivityLog(folder);
    LogError(OperationError("Cannot Open Receiver"), "Radio 1 Open Failed");
    for (int i = 0; i < 600; ++i)
        LogText(QStringLiteral("RX: poll %1").arg(i));
    EXPECT_EQ(log->model().lines().filter("Radio 1 Open Failed").size(), 1);
    EXPECT_TRUE(memo()->toPlainText().contains("Cannot Open Receiver"));
    EXPECT_TRUE(kivo::test::waitUntil([&] { return readFile(file).contains("Cannot Open Receiver") && readFile(file).contains("RX: poll 599"); }, 20000));
}

// "Errors Only" hides the trace lines on screen; the file still holds every line, and unticking
// shows them again.
TEST_F(LogWindow, ErrorsOnlyHidesTheTraceLinesOnScreenButNotInTheFile)
{
    TfrmErrLog* log = OpenActivityLog(folder);
    auto* errorsOnly = log->findChild<QCheckBox*>("cbErrorsOnly");
    ASSERT_TRUE(errorsOnly);
    EXPECT_EQ(errorsOnly->text(), "Errors Only");
    EXPECT_FALSE(errorsOnly->isChecked()) << "the log shows everything until the user asks";
    EXPECT_TRUE(errorsOnly->isVisible());
    for (int i = 0; i < 40; ++i)
        LogText(QString::fromLatin1(i % 2 ? "R8AB SS: RSS %1" : "PR: RSB4 %1").arg(i));
    LogError(OperationError("Cannot Open Receiver"), "Radio 1 Open Failed");
    for (int i = 40; i < 80; ++i)
        LogText(QString::fromLatin1(i % 2 ? "R8AB SS: RSS %1" : "PR: RSB4 %1").arg(i));
    EXPECT_TRUE(memo()->toPlainText().contains("PR: RSB4"));

    errorsOnly->setChecked(true);
    const QStringList shown = memo()->toPlainText().split('\n');
    ASSERT_EQ(shown.size(), 2) << qPrintable(shown.join('\n'));
    EXPECT_TRUE(shown[0].endsWith("Radio 1 Open Failed"));
    EXPECT_EQ(shown[1], "OperationError:  Cannot Open Receiver");
    // New traces stay hidden, a new error shows.
    LogText("PR: RSB4 again");
    LogError(DivByZeroError("Division by zero"), "RADIO-003");
    EXPECT_FALSE(memo()->toPlainText().contains("PR: RSB4"));
    EXPECT_TRUE(memo()->toPlainText().endsWith("DivByZeroError:  Division by zero"));
    log->resize(520, 300);
    QTest::qWait(50);
    const QString screenshots = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
    if (!screenshots.isEmpty())
        log->grab().save(QDir(screenshots).filePath("activity-log-errors-only.png"));
    EXPECT_TRUE(kivo::test::waitUntil([&] {
        const QString written = readFile(file);
        return written.contains("PR: RSB4 again") && written.contains("R8AB SS: RSS 79") && written.contains("Division by zero");
    }, 20000)) << "the file keeps every line";

    errorsOnly->setChecked(false);
    EXPECT_TRUE(memo()->toPlainText().contains("R8AB SS: RSS 79"));
}

TEST_F(LogWindow, AFloodOfEntriesRedrawsTheMemoOnceNotOncePerEntry)
{
    OpenActivityLog(folder);
    memo();
    QSignalSpy redraws(memo(), &QPlainTextEdit::textChanged);
    for (int i = 0; i < 2000; ++i)
        LogText(QStringLiteral("message %1").arg(i));
    EXPECT_TRUE(memo()->toPlainText().endsWith("message 1999"));
    EXPECT_EQ(redraws.count(), 1);
    EXPECT_LE(memo()->blockCount(), TErrLogModel::kMaxLines);
}

TEST_F(LogWindow, PopupClearAndPause)
{
    TfrmErrLog* log = OpenActivityLog(folder);
    LogText("something");
    auto* clear = log->findChild<QAction*>("miClear");
    auto* pause = log->findChild<QAction*>("miPause");
    ASSERT_TRUE(clear && pause);

    clear->trigger();
    ASSERT_EQ(log->model().lines().size(), 1);
    EXPECT_TRUE(memo()->toPlainText().endsWith("  Error Log Reset"));

    const QColor normal = memo()->palette().color(QPalette::Base);
    pause->trigger();
    EXPECT_TRUE(log->model().paused());
    EXPECT_EQ(memo()->palette().color(QPalette::Base), QColor(0, 255, 255));
    LogText("not shown");
    EXPECT_FALSE(memo()->toPlainText().contains("not shown"));
    pause->trigger();
    EXPECT_FALSE(log->model().paused());
    EXPECT_EQ(memo()->palette().color(QPalette::Base), normal);

    log->findChild<QPushButton*>("btnClear")->click();
    EXPECT_TRUE(memo()->toPlainText().isEmpty());
}

TEST_F(LogWindow, AFileThatCannotBeWrittenIsReportedOnce)
{
    QDir().mkpath(file); // a folder where the file should be
    auto* app = KivoApplication::instance();
    QStringList shown;
    app->setErrorPresenter([&](const QString& cls, const QString&) { shown << cls; });

    TfrmErrLog* log = OpenActivityLog(folder);
    for (int i = 0; i < 4; ++i) {
        LogText(QStringLiteral("entry %1").arg(i));
        log->saveIfChanged();
    }
    EXPECT_EQ(shown, QStringList{"InOutError"});

    // Once it can be written again, the file follows, and a new failure is reported anew.
    QDir(file).removeRecursively();
    LogText("writable again");
    log->saveIfChanged();
    EXPECT_TRUE(readFile(file).contains("writable again"));
    QFile::remove(file);
    QDir().mkpath(file);
    LogText("and failing again");
    log->saveIfChanged();
    EXPECT_EQ(shown.size(), 2);
}

TEST_F(LogWindow, ClosingSavesWhatCameInAndUnchecksTheCommand)
{
    TfrmErrLog* log = OpenActivityLog(folder);
    QSignalSpy closed(log, &TfrmErrLog::logClosed);
    QPointer<TfrmErrLog> guard(log);
    LogText("last words");
    CloseActivityLog();
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(TfrmErrLog::instance(), nullptr);
    EXPECT_TRUE(readFile(file).contains("last words"));
    LogText("after the close");
    EXPECT_TRUE(kivo::test::waitUntil([&] { return guard.isNull(); })) << "the window frees itself";
}

TEST_F(LogWindow, TheErrlogSwitchEnablesTheCommandsAndOpensTheLog)
{
    ApplyErrLogSwitch(false, folder);
    EXPECT_EQ(TfrmErrLog::instance(), nullptr);
    EXPECT_FALSE(GetErrorLogEnabled());
    ApplyErrLogSwitch(true, folder);
    EXPECT_TRUE(GetErrorLogEnabled());
    ASSERT_NE(TfrmErrLog::instance(), nullptr);
    EXPECT_EQ(TfrmErrLog::instance()->logFolder(), folder);
}

TEST_F(LogWindow, ErrorsCaughtByTheApplicationAreLogged)
{
    auto* app = KivoApplication::instance();
    app->setErrorPresenter([](const QString&, const QString&) {});
    InstallActivityLogErrorSink();
    TfrmErrLog* log = OpenActivityLog(folder);
    app->handleError(DivByZeroError("Division by zero"));
    app->handleError(ConvertError("'x' is not a valid integer value"));
    EXPECT_EQ(log->model().lines().last(), "DivByZeroError:  Division by zero");
    EXPECT_EQ(log->model().lines().size(), 3);
    EXPECT_TRUE(memo()->toPlainText().contains("Division by zero"));
    EXPECT_TRUE(kivo::test::screenshot(*log, QStringLiteral("activity-log")));
}

TEST_F(LogWindow, ReportsFromOtherThreadsAreLoggedOnTheGuiThreadInOrder)
{
    TfrmErrLog* log = OpenActivityLog(folder);
    std::thread worker([] {
        LogText("from the worker");
        LogError(DivByZeroError("Division by zero"), "WORKER");
    });
    worker.join();
    EXPECT_EQ(log->model().lines().size(), 1) << "nothing is touched from the worker";
    ASSERT_TRUE(kivo::test::waitUntil([&] { return log->model().lines().size() == 4; }));
    EXPECT_TRUE(log->model().lines()[1].endsWith("  from the worker"));
    EXPECT_TRUE(log->model().lines()[2].endsWith("  WORKER"));
    EXPECT_EQ(log->model().lines()[3], "DivByZeroError:  Division by zero");
}

TEST_F(LogWindow, AProgramWithoutAMainWindowLogsInTheUsersFolder)
{
    EXPECT_EQ(TfrmErrLog::defaultLogFolder(), kivo::test::homeFolder() + "/.local/share/Halvex/Kivo4/");
    // The folder is made when missing, and the file follows the entries there.
    TfrmErrLog* log = OpenActivityLog(QString());
    EXPECT_EQ(log->logFolder(), TfrmErrLog::defaultLogFolder());
    LogText("SVR started");
    EXPECT_TRUE(kivo::test::waitUntil([&] { return readFile(log->logFile()).contains("SVR started"); }));
    SetUserFolder(folder + "user");
    EXPECT_EQ(TfrmErrLog::defaultLogFolder(), folder + "user/");
    SetUserFolder("relative/folder");
    EXPECT_EQ(TfrmErrLog::defaultLogFolder(), kivo::test::homeFolder() + "/.local/share/Halvex/Kivo4/");
}

// ---------------------------------------------------------------------------------------------
// Sending the log

namespace {

class SendLog : public testing::Test {
protected:
    QString folder = kivo::test::homeFolder() + "/user/";
    QString argsFile = kivo::test::homeFolder() + "/xdg-email.args";
    QByteArray savedPath = qgetenv("PATH");

    void SetUp() override { QDir().mkpath(folder); }
    void TearDown() override { qputenv("PATH", savedPath); }

    void write(const QString& name, const QByteArray& text)
    {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // A mail composer that records its arguments, first in PATH.
    void installFakeComposer()
    {
        const QString bin = kivo::test::homeFolder() + "/bin";
        QDir().mkpath(bin);
        QFile script(bin + "/xdg-email");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\0' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(argsFile).toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", (bin + ":").toUtf8() + savedPath);
    }

    QStringList composerArguments()
    {
        if (!kivo::test::waitUntil([&] { return QFileInfo::exists(argsFile); }))
            return {};
        QFile f(argsFile);
        f.open(QIODevice::ReadOnly);
        QStringList args = QString::fromUtf8(f.readAll()).split(QChar(0));
        args.removeLast();
        return args;
    }
};

const QStringList kSysInfo = {"", "******************", "System Information", "Platform     : Test"};

} // namespace

TEST_F(SendLog, TheBodyHoldsTheMessageTheLogLinesAndTheSystemInformation)
{
    write("error_log.txt", "10:00:00:000  Log Started\n10:00:01:000  RADIO-001\n");
    const TActivityLogMail mail = ComposeActivityLogMail("Hello\nsupport", folder, folder + "error_log.txt", true, false, "Ann", kSysInfo);
    EXPECT_EQ(mail.to, kSupportMailAddress);
    EXPECT_EQ(mail.subject, "KIVO 4 Activity Log from Ann");
    EXPECT_EQ(mail.attachment, folder + "error_log.txt");
    EXPECT_EQ(mail.body, "Hello\nsupport\n\r\n\r"
                         "10:00:00:000  Log Started\r\n10:00:01:000  RADIO-001\r\n"
                         "\r\n******************\r\nSystem Information\r\nPlatform     : Test\r\n");
}

TEST_F(SendLog, WithoutTheErrorLogThereAreNoLogLinesAndNoAttachment)
{
    write("error_log.txt", "10:00:00:000  Log Started\n");
    const TActivityLogMail mail = ComposeActivityLogMail("Hi", folder, QString(), false, false, "", kSysInfo);
    EXPECT_EQ(mail.attachment, "");
    EXPECT_EQ(mail.body, "Hi\n\r\n\r");
    EXPECT_EQ(mail.subject, "KIVO 4 Activity Log from ");
}

TEST_F(SendLog, TheNewerUpdateLogIsIncluded)
{
    write("kivo4updatelog.txt", "update ok\n");
    write("kivo4updatelog_error.txt", "update failed\n");
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    auto stamp = [&](const char* name, int secs) {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(base.addSecs(secs), QFileDevice::FileModificationTime));
    };
    struct Case {
        int normalAt;
        int errorAt;
        const char* expected;
    };
    const Case cases[] = {{0, 10, "update failed\n"}, {10, 0, "update ok\n"}, {5, 5, "update ok\n"}};
    for (const Case& c : cases) {
        stamp("kivo4updatelog.txt", c.normalAt);
        stamp("kivo4updatelog_error.txt", c.errorAt);
        const TActivityLogMail mail = ComposeActivityLogMail("M", folder, QString(), false, true, "", {});
        EXPECT_EQ(mail.body, QStringLiteral("M\n\r\n\r%1\n\r\n\r").arg(c.expected)) << c.expected;
    }
    // An empty update log adds nothing.
    QFile::remove(folder + "kivo4updatelog_error.txt");
    write("kivo4updatelog.txt", "");
    EXPECT_EQ(ComposeActivityLogMail("M", folder, QString(), false, true, "", {}).body, "M\n\r\n\r");
}

TEST_F(SendLog, SystemInformationLines)
{
    const QStringList lines = SystemInformationLines();
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "******************");
    EXPECT_EQ(lines[2], "System Information");
    const char* labels[] = {"Platform     : ", "Version      : ", "Build        : ", "CPU          : ",
                            "Physical RAM : ", "Screen       : ", "Language     : "};
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(lines[3 + i].startsWith(labels[i])) << lines[3 + i].toStdString();
    EXPECT_TRUE(lines[7].contains(" - "));
    EXPECT_TRUE(lines[8].contains(" X "));
}

TEST_F(SendLog, TheDialogOffersOnlyWhatThereIs)
{
    {
        TfrmMessage dialog(folder);
        EXPECT_TRUE(dialog.windowTitle().contains(kSupportMailAddress));
        EXPECT_TRUE(dialog.findChild<QCheckBox*>("cbIncludeErrorLog")->isHidden());
        // Ticked though hidden: a log file that is not there is neither read nor attached.
        EXPECT_TRUE(dialog.includeErrorLog());
        const TActivityLogMail mail = ComposeActivityLogMail("M", folder, dialog.attachment(), false, false, "", {});
        EXPECT_EQ(mail.attachment, "");
        EXPECT_EQ(mail.body, "M\n\r\n\r");
        EXPECT_TRUE(dialog.includeSystemInformation());
        EXPECT_TRUE(dialog.findChild<QCheckBox*>("cbIncludeUpdateLog")->isHidden());
        EXPECT_EQ(dialog.findChild<QPlainTextEdit*>("mem")->font().family(), "Courier New");
    }
    write("error_log.txt", "x\n");
    write("kivo4updatelog_error.txt", "y\n");
    TfrmMessage dialog(folder);
    EXPECT_FALSE(dialog.findChild<QCheckBox*>("cbIncludeErrorLog")->isHidden());
    EXPECT_TRUE(dialog.includeErrorLog());
    EXPECT_EQ(dialog.attachment(), folder + "error_log.txt");
    dialog.findChild<QCheckBox*>("cbIncludeErrorLog")->setChecked(false);
    EXPECT_EQ(dialog.attachment(), "");
    EXPECT_FALSE(dialog.findChild<QCheckBox*>("cbIncludeUpdateLog")->isHidden());
    EXPECT_FALSE(dialog.includeUpdateLog());
}

TEST_F(SendLog, TheMailGoesToTheDesktopsComposer)
{
    installFakeComposer();
    TActivityLogMail mail{kSupportMailAddress, "KIVO 4 Activity Log from Ann", "Body with\nlines\n\r\n\r", folder + "error_log.txt"};
    HandMailToComposer(mail);
    EXPECT_EQ(composerArguments(), (QStringList{"--utf8", "--subject", mail.subject, "--body", mail.body,
                                                "--attach", mail.attachment, kSupportMailAddress}));
}

TEST_F(SendLog, NoComposerIsAnError)
{
    const QString empty = kivo::test::homeFolder() + "/empty-bin";
    QDir().mkpath(empty);
    qputenv("PATH", empty.toUtf8());
    EXPECT_THROW(HandMailToComposer({kSupportMailAddress, "s", "b", {}}), InOutError);
}

TEST_F(SendLog, TheCommandSendsWhatTheUserChose)
{
    installFakeComposer();
    write("error_log.txt", "10:00:00:000  RADIO-001\n");
    SetUserNameSetting("Ann");
    bool sawDialog = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TfrmMessage*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        sawDialog = true;
        QTest::keyClicks(dialog->findChild<QPlainTextEdit*>("mem"), "The R8B stops answering");
        dialog->findChild<QCheckBox*>("cbIncludeErrorLog")->setChecked(false);
        dialog->findChild<QCheckBox*>("cbIncludeSystemInformation")->setChecked(false);
        dialog->findChild<QPushButton*>("btnOK")->click();
    });
    SendActivityLog(nullptr, folder);
    ASSERT_TRUE(sawDialog);
    EXPECT_EQ(composerArguments(), (QStringList{"--utf8", "--subject", "KIVO 4 Activity Log from Ann", "--body",
                                                "The R8B stops answering\n\r\n\r", kSupportMailAddress}));
}

TEST_F(SendLog, CancelSendsNothing)
{
    installFakeComposer();
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<TfrmMessage*>(QApplication::activeModalWidget()))
            dialog->findChild<QPushButton*>("btnCancel")->click();
    });
    SendActivityLog(nullptr, folder);
    QTest::qWait(200);
    EXPECT_FALSE(QFileInfo::exists(argsFile));
}
