// The registration program's runs: what a run answers for each way the program ends; a run
// leaves the event loop running, kills the program when its owner goes or the application
// ends, lets it finish when it is abandoned, and always answers from the event loop.

#include "core/registration_run.h"
#include "platform/app/program_folders.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <memory>
#include <optional>

using namespace kivo;
using kivo::test::waitUntil;

namespace {

// Writes `content` to `path`, making its folder.
void putFile(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(content);
}

// What a run answered.
struct Answer {
    bool ok = false;
    QString error;
};

class RegistrationRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        tools = test::homeFolder() + "/reg tools";
        work = test::homeFolder() + "/work folder";
        QDir().mkpath(tools);
        QDir().mkpath(work);
        log = test::homeFolder() + "/calls.log";
        pidFile = test::homeFolder() + "/pid";
    }

    // A registration program that notes its process id, its folder and its arguments, runs
    // `extra`, then exits with `status`.
    QString script(const QString& name, int status, const QByteArray& extra = QByteArray())
    {
        return test::writeScript(tools + "/" + name, "echo $$ > \"" + pidFile.toUtf8() + "\"\n"
                                                         "pwd > \"" + log.toUtf8() + "\"\n"
                                                         "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + log.toUtf8() + "\"; done\n"
                                                         + extra + "exit " + QByteArray::number(status) + "\n");
    }

    // A registration program that runs until it is killed (a minute at most).
    QString endlessScript()
    {
        return script("reg-endless", 0, "i=0\nwhile [ $i -lt 600 ]; do i=$((i+1)); sleep 0.1; done\n");
    }

    QStringList logLines() const { return QString::fromUtf8(test::fileContents(log)).split(u'\n', Qt::SkipEmptyParts); }
    qint64 pid() const { return test::fileContents(pidFile).trimmed().toLongLong(); }

    // Runs the registration program with TRegistrationRun and waits for its answer.
    Answer run(const QStringList& files, const QString& folder, bool doRegister, const QString& tool)
    {
        Answer answer;
        TRegistrationRun run;
        int said = 0;
        QObject::connect(&run, &TRegistrationRun::finished, [&](bool ok, const QString& error) {
            ++said;
            answer = Answer{ok, error};
        });
        run.start(files, folder, doRegister, tool);
        EXPECT_EQ(said, 0) << "the answer comes from the event loop, never inside start()";
        EXPECT_TRUE(waitUntil([&] { return said > 0; }));
        EXPECT_FALSE(run.isRunning());
        EXPECT_FALSE(run.endedWithApplication());
        EXPECT_EQ(said, 1);
        return answer;
    }

    QString tools;
    QString work;
    QString log;
    QString pidFile;
};

} // namespace

TEST_F(RegistrationRunTest, RegistersWithTheArgumentsAsAList)
{
    const QString tool = script("reg ok.sh", 0);
    const QString file = work + "/my driver.so";
    Answer a = run({file}, work, true, tool);
    EXPECT_TRUE(a.ok);
    EXPECT_TRUE(a.error.isEmpty()) << qPrintable(a.error);
    EXPECT_EQ(logLines(), (QStringList{work, "-q", file}));

    a = run({file, work + "/other.so"}, work, false, tool);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(logLines(), (QStringList{work, "-q", "-u", file, work + "/other.so"}));
}

// Each way the program can fail, and the words that say so.
TEST_F(RegistrationRunTest, AFailureSaysWhy)
{
    const struct {
        const char* what;
        QString tool;
        QString folder;
        QString starts; // the error begins so
        QString ends;   // and ends so (empty: anything)
    } cases[] = {
        {"exit status with its error output", script("reg-fails", 3, "echo 'kivo4regsvr: cannot load x.so' >&2\n"), work,
         "The registration program \"" + tools + "/reg-fails\" failed with exit status 3 for \"x.so\"",
         ": kivo4regsvr: cannot load x.so"},
        {"exit status, nothing said", script("reg-quiet", 2), work,
         "The registration program \"" + tools + "/reg-quiet\" failed with exit status 2 for \"x.so\"", "for \"x.so\""},
        {"crash", script("reg-crashes", 0, "kill -SEGV $$\n"), work,
         "The registration program \"" + tools + "/reg-crashes\" crashed", "crashed"},
        {"no such program", tools + "/no such program", work,
         "The registration program \"" + tools + "/no such program\" could not be started: ", QString()},
        {"no such folder", script("reg-ok", 0), work + "/missing",
         "The registration program \"" + tools + "/reg-ok\" could not be started: ", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer a = run({QStringLiteral("x.so")}, c.folder, true, c.tool);
        EXPECT_FALSE(a.ok);
        EXPECT_TRUE(a.error.startsWith(c.starts)) << qPrintable(a.error);
        EXPECT_TRUE(a.error.endsWith(c.ends)) << qPrintable(a.error);
    }
}

TEST_F(RegistrationRunTest, TheWindowsLiveWhileTheProgramRuns)
{
    // The program waits for a file that only a timer of this process creates.
    const QString go = test::homeFolder() + "/go";
    const QByteArray wait = "i=0\nwhile [ ! -e \"" + go.toUtf8() + "\" ]; do\n"
                            "  i=$((i+1)); [ $i -gt 400 ] && exit 9\n  sleep 0.05\ndone\n";
    const QString tool = script("reg-waits", 0, wait);
    QTimer::singleShot(50, [&] { putFile(go); });
    const Answer a = run({QStringLiteral("x.so")}, work, true, tool);
    EXPECT_TRUE(a.ok) << qPrintable(a.error);
}

// A run lives on a worker thread with its own event loop as well (no window's thread needed).
TEST_F(RegistrationRunTest, RunsOnAWorkerThread)
{
    const QString ok = script("reg-ok", 0);
    const QString fails = script("reg-fails", 2);
    std::optional<Answer> okResult;
    std::optional<Answer> failResult;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        TRegistrationRun first;
        TRegistrationRun second;
        QObject::connect(&first, &TRegistrationRun::finished, [&](bool done, const QString& error) {
            okResult = Answer{done, error};
            second.start({QStringLiteral("kivo4update")}, work, true, fails);
        });
        QObject::connect(&second, &TRegistrationRun::finished, [&](bool done, const QString& error) {
            failResult = Answer{done, error};
        });
        first.start({QStringLiteral("kivo4update")}, work, true, ok);
        QEventLoop threadLoop; // the worker's own loop, as QThread::run() would run it
        QObject::connect(&second, &TRegistrationRun::finished, &threadLoop, &QEventLoop::quit, Qt::QueuedConnection);
        threadLoop.exec();
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(test::kGenerousWaitMs));
    ASSERT_TRUE(okResult && failResult);
    EXPECT_TRUE(okResult->ok) << qPrintable(okResult->error);
    EXPECT_FALSE(failResult->ok);
    EXPECT_TRUE(failResult->error.contains(QStringLiteral("exit status 2"))) << qPrintable(failResult->error);
}

// Abandoned by its owner, the run lets the program finish and tells nobody.
TEST_F(RegistrationRunTest, AnAbandonedRunLetsTheProgramFinish)
{
    const QString go = test::homeFolder() + "/go";
    const QString done = test::homeFolder() + "/done";
    const QString tool = script("reg-slow", 0,
                                "i=0\nwhile [ ! -e \"" + go.toUtf8() + "\" ] && [ $i -lt 1200 ]; do i=$((i+1)); sleep 0.05; done\n"
                                "echo finished > \"" + done.toUtf8() + "\"\n");
    int said = 0;
    auto* run = new TRegistrationRun;
    QObject::connect(run, &TRegistrationRun::finished, [&] { ++said; });
    run->start({QStringLiteral("x.so")}, work, true, tool);
    ASSERT_TRUE(waitUntil([&] { return pid() > 0; }));
    QPointer<TRegistrationRun> abandoned(run);
    run->abandon();
    putFile(go);
    EXPECT_TRUE(waitUntil([&] { return test::processGone(pid()); }));
    EXPECT_EQ(test::fileContents(done), "finished\n");
    QCoreApplication::processEvents();
    EXPECT_EQ(said, 0);
    // It goes once the program ended.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return abandoned.isNull();
    }));
}

// Its owner gone, the program is killed and nobody is told.
TEST_F(RegistrationRunTest, ARunDestroyedWhileTheProgramRunsKillsIt)
{
    const QString tool = endlessScript();
    int said = 0;
    auto run = std::make_unique<TRegistrationRun>();
    QObject::connect(run.get(), &TRegistrationRun::finished, [&] { ++said; });
    run->start({QStringLiteral("x.so")}, work, true, tool);
    ASSERT_TRUE(waitUntil([&] { return pid() > 0; }));
    EXPECT_TRUE(run->isRunning());
    const qint64 program = pid();
    run.reset();
    EXPECT_TRUE(waitUntil([&] { return test::processGone(program); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(said, 0);
}

// The application ends while the program runs: the program is killed and the run says so at
// once, marked as ended with the application.
TEST_F(RegistrationRunTest, TheApplicationEndingKillsTheProgram)
{
    const QString tool = endlessScript();
    TRegistrationRun run;
    std::optional<Answer> answer;
    QObject::connect(&run, &TRegistrationRun::finished, [&](bool ok, const QString& error) { answer = Answer{ok, error}; });
    run.start({QStringLiteral("x.so")}, work, true, tool);
    // Ends the application once the program is up.
    ASSERT_TRUE(test::endApplicationWhen([&] { return pid() > 0; }));
    ASSERT_TRUE(answer.has_value()) << "said while the application ends";
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->error, "The registration program \"" + tool + "\" was stopped because the program ends");
    EXPECT_TRUE(run.endedWithApplication());
    EXPECT_FALSE(run.isRunning());
    ASSERT_GT(pid(), 0);
    EXPECT_TRUE(waitUntil([&] { return test::processGone(pid()); }));
}

TEST(RegistrationTool, DefaultProgramLiesInTheProgramFolder)
{
    EXPECT_EQ(DefaultRegistrationTool(), programFolder() + QStringLiteral("kivo4regsvr"));
}
