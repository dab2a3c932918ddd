#include "platform/gui/single_instance.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using kivo::SingleInstance;

namespace {
QString makeProgram(const QString& folder)
{
    QDir().mkpath(folder);
    const QString path = folder + "/kivo4";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    return path;
}

QString runtimeFolder()
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR");
}
} // namespace

TEST(SingleInstance, SecondClaimOnTheSameProgramFailsAndRaisesTheFirst)
{
    const QString program = makeProgram(kivo::test::homeFolder() + "/bin");
    SingleInstance first(program);
    ASSERT_EQ(first.claim(), SingleInstance::First);
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    SingleInstance second(program);
    EXPECT_EQ(second.claim(), SingleInstance::AnotherRaised);
    EXPECT_TRUE(kivo::test::waitUntil([&] { return raised.count() == 1; }));
}

TEST(SingleInstance, TheKeyFollowsTheCanonicalPath)
{
    const QString program = makeProgram(kivo::test::homeFolder() + "/bin");
    QFile::link(program, kivo::test::homeFolder() + "/link-to-kivo4");
    EXPECT_EQ(SingleInstance::keyFor(program), SingleInstance::keyFor(kivo::test::homeFolder() + "/link-to-kivo4"));
    EXPECT_EQ(SingleInstance::keyFor(program), SingleInstance::keyFor(kivo::test::homeFolder() + "/bin/../bin/kivo4"));

    SingleInstance first(program);
    ASSERT_EQ(first.claim(), SingleInstance::First);
    SingleInstance viaLink(kivo::test::homeFolder() + "/link-to-kivo4");
    EXPECT_EQ(viaLink.claim(), SingleInstance::AnotherRaised);
}

TEST(SingleInstance, ACopyInAnotherFolderStarts)
{
    const QString program = makeProgram(kivo::test::homeFolder() + "/bin");
    const QString copy = makeProgram(kivo::test::homeFolder() + "/copy");
    SingleInstance first(program);
    ASSERT_EQ(first.claim(), SingleInstance::First);
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    SingleInstance other(copy);
    EXPECT_EQ(other.claim(), SingleInstance::First);
    QCoreApplication::processEvents();
    EXPECT_EQ(raised.count(), 0);
}

TEST(SingleInstance, TheClaimIsFreeAgainAfterTheFirstEnds)
{
    const QString program = makeProgram(kivo::test::homeFolder() + "/bin");
    {
        SingleInstance first(program);
        ASSERT_EQ(first.claim(), SingleInstance::First);
    }
    SingleInstance next(program);
    EXPECT_EQ(next.claim(), SingleInstance::First);
}

TEST(SingleInstance, ALockLeftByACrashedProcessIsTakenOver)
{
    const QString program = makeProgram(kivo::test::homeFolder() + "/bin");
    // a process that has ended, whose number the lock still names
    QProcess ended;
    ended.start("true");
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 deadPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    const QString lock = SingleInstance::lockFileFor(program);
    {
        QFile f(lock);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(deadPid) + "\nkivo4\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    SingleInstance next(program);
    EXPECT_EQ(next.claim(), SingleInstance::First);
}

namespace {
const char kPeerProgramVar[] = "KIVO_INSTANCE_PEER_PROGRAM";
const char kPeerRuntimeVar[] = "KIVO_INSTANCE_PEER_RUNTIME";
} // namespace

// The first instance, in a process of its own. It does nothing in an ordinary test run.
TEST(SingleInstancePeer, Act)
{
    const QString program = qEnvironmentVariable(kPeerProgramVar);
    if (program.isEmpty())
        GTEST_SKIP() << "runs only as the first instance of the cross-process test";
    // The runtime folder of the test that started this process, where the lock is looked for.
    qputenv("XDG_RUNTIME_DIR", qgetenv(kPeerRuntimeVar));
    SingleInstance first(program);
    ASSERT_EQ(first.claim(), SingleInstance::First);
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    printf("PEER:claimed\n");
    fflush(stdout);
    ASSERT_TRUE(kivo::test::waitUntil([&] { return raised.count() > 0; }, 30000));
    printf("PEER:raised\n");
    fflush(stdout);
}

TEST(SingleInstance, ASecondProcessOnTheSameProgramRaisesTheFirst)
{
    const QString program = makeProgram(kivo::test::homeFolder() + "/bin");
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kPeerProgramVar, program);
    env.insert(kPeerRuntimeVar, qEnvironmentVariable("XDG_RUNTIME_DIR"));
    peer.setProcessEnvironment(env);
    peer.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SingleInstancePeer.Act"});
    QByteArray out;
    ASSERT_TRUE(kivo::test::waitUntil([&] {
        out += peer.readAllStandardOutput();
        return out.contains("PEER:claimed") || peer.state() == QProcess::NotRunning;
    }, 30000));
    ASSERT_TRUE(out.contains("PEER:claimed")) << peer.readAllStandardError().toStdString();

    SingleInstance second(program);
    EXPECT_EQ(second.claim(), SingleInstance::AnotherRaised);
    ASSERT_TRUE(kivo::test::hasEnded(peer, 30000));
    out += peer.readAllStandardOutput();
    EXPECT_TRUE(out.contains("PEER:raised")) << out.toStdString();
    EXPECT_EQ(peer.exitCode(), 0);
}

TEST(SingleInstance, AnUnusableRuntimeFolderStartsTheProgramUnguarded)
{
    const QString program = kivo::test::homeFolder() + "/bin/kivo4";
    // A runtime folder in which no file can be made, even by root: the lock cannot be made.
    const QString runtime = kivo::test::homeFolder() + "/sealed-runtime";
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (QProcess::execute("chattr", {"+i", runtime}) != 0)
        GTEST_SKIP() << "this file system cannot seal a folder";
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    SingleInstance first(program);
    const SingleInstance::Claim claimed = first.claim();
    QProcess::execute("chattr", {"-i", runtime});
    EXPECT_EQ(claimed, SingleInstance::Unguarded);
    EXPECT_FALSE(first.message().isEmpty());
}

// ---- what may lie where the lock belongs --------------------------------------------------

namespace {

struct LeftOver {
    const char* what;
    std::function<void(const QString& lock)> make;
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class LockLeftInPlace : public testing::TestWithParam<LeftOver> {};

// Nothing holds such a lock: the start takes it over, says so in its message, and never takes it
// for a running owner (which would end the start as "another one does not answer").
TEST_P(LockLeftInPlace, IsTakenOverWithAWord)
{
    const QString program = makeProgram(kivo::test::homeFolder() + "/bin");
    const QString lock = SingleInstance::lockFileFor(program);
    ASSERT_TRUE(lock.startsWith(runtimeFolder() + "/"));
    GetParam().make(lock);
    SingleInstance first(program);
    ASSERT_EQ(first.claim(), SingleInstance::First) << qPrintable(first.message());
    EXPECT_TRUE(first.message().contains("taken over")) << qPrintable(first.message());
    EXPECT_TRUE(QFileInfo(lock).isFile());

    // and it guards as any lock does
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    SingleInstance second(program);
    EXPECT_EQ(second.claim(), SingleInstance::AnotherRaised);
    EXPECT_TRUE(kivo::test::waitUntil([&] { return raised.count() == 1; }));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockLeftInPlace,
    testing::Values(
        LeftOver{"empty", [](const QString& lock) { writeFile(lock, {}); }},
        LeftOver{"garbled", [](const QString& lock) { writeFile(lock, "\x01\xfe garbage\n\n\n"); }},
        LeftOver{"another_computer", [](const QString& lock) { writeFile(lock, "1\nKivo4\nsome-other-host\n"); }},
        LeftOver{"a_live_process_of_another_program", [](const QString& lock) { writeFile(lock, "1\nKivo4\n" + QSysInfo::machineHostName().toUtf8() + "\n"); }},
        LeftOver{"a_folder", [](const QString& lock) { QDir().mkpath(lock + "/inside"); }},
        LeftOver{"a_dangling_link", [](const QString& lock) { QFile::link(lock + ".nowhere", lock); }},
        LeftOver{"a_fifo", [](const QString& lock) { ::mkfifo(QFile::encodeName(lock).constData(), 0600); }}),
    [](const testing::TestParamInfo<LeftOver>& info) { return std::string(info.param.what); });

TEST(SingleInstance, AFirstInstanceThatDoesNotAnswerEndsTheStartWithTheReason)
{
    const QString program = makeProgram(kivo::test::homeFolder() + "/bin");
    // A running first instance that holds its lock but never listens (hung at start).
    const QString lock = SingleInstance::lockFileFor(program);
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    SingleInstance second(program);
    EXPECT_EQ(second.claim(), SingleInstance::AnotherNotAnswering);
    EXPECT_TRUE(second.message().contains("does not answer")) << qPrintable(second.message());
    ::close(fd);
}

TEST(SingleInstance, TheRaiseSocketLiesInThePrivateRuntimeFolder)
{
    const QString program = makeProgram(kivo::test::homeFolder() + "/bin");
    SingleInstance first(program);
    ASSERT_EQ(first.claim(), SingleInstance::First);
    const QString key = SingleInstance::keyFor(program);
    EXPECT_FALSE(QFileInfo::exists(QDir::tempPath() + "/" + key)) << "a predictable name in the shared folder";
    QStringList inRuntime = QDir(runtimeFolder()).entryList(QDir::System | QDir::Files);
    EXPECT_TRUE(inRuntime.contains(key + ".socket")) << qPrintable(inRuntime.join(' '));
}

// Without a usable runtime folder of the user's own, the lock and the socket go to a private
// folder in the user's cache, never to the shared temporary folder.
TEST(SingleInstance, WithoutAPrivateRuntimeFolderAPrivateFolderOfTheUserServes)
{
    const QString program = makeProgram(kivo::test::homeFolder() + "/bin");
    const QString shared = kivo::test::homeFolder() + "/shared-runtime";
    ASSERT_TRUE(QDir().mkpath(shared));
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    for (const char* runtime : {"", "/shared-runtime"}) {
        SCOPED_TRACE(runtime);
        if (*runtime)
            qputenv("XDG_RUNTIME_DIR", (kivo::test::homeFolder() + runtime).toLocal8Bit());
        else
            qunsetenv("XDG_RUNTIME_DIR");
        const QString folder = SingleInstance::runtimeFolder();
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_TRUE(folder.startsWith(kivo::test::homeFolder() + "/.cache/")) << qPrintable(folder);
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::getuid());

        SingleInstance first(program);
        ASSERT_EQ(first.claim(), SingleInstance::First);
        EXPECT_TRUE(SingleInstance::lockFileFor(program).startsWith(folder + "/"));
        SingleInstance second(program);
        EXPECT_EQ(second.claim(), SingleInstance::AnotherRaised);
    }
}

namespace {
QString socketOf(const QString& program)
{
    return runtimeFolder() + "/" + SingleInstance::keyFor(program) + ".socket";
}
} // namespace

// A kivo4 of an older build called the first instance through the toolkit's local socket; a
// new one and an old one, started from the same program file, still find each other.
TEST(SingleInstance, AnOlderBuildsCallRaisesThisOne)
{
    const QString program = makeProgram(kivo::test::homeFolder() + "/bin");
    SingleInstance first(program);
    ASSERT_EQ(first.claim(), SingleInstance::First);
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    QLocalSocket older;
    older.connectToServer(socketOf(program));
    ASSERT_TRUE(older.waitForConnected(30000)) << qPrintable(older.errorString());
    older.write("raise\n");
    ASSERT_TRUE(older.waitForBytesWritten(30000));
    EXPECT_TRUE(kivo::test::waitUntil([&] { return raised.count() == 1; }));
}

TEST(SingleInstance, ThisOneRaisesARunningOlderBuild)
{
    const QString program = makeProgram(kivo::test::homeFolder() + "/bin");
    // The older first instance: its lock held, its toolkit local server listening.
    const int fd = ::open(QFile::encodeName(SingleInstance::lockFileFor(program)).constData(),
        O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    QLocalServer older;
    older.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(older.listen(socketOf(program))) << qPrintable(older.errorString());

    SingleInstance second(program);
    EXPECT_EQ(second.claim(), SingleInstance::AnotherRaised);
    QByteArray heard;
    QLocalSocket* caller = nullptr;
    EXPECT_TRUE(kivo::test::waitUntil([&] {
        if (!caller)
            caller = older.nextPendingConnection();
        if (caller)
            heard += caller->readAll();
        return heard.contains('\n');
    }));
    EXPECT_EQ(heard, "raise\n");
    ::close(fd);
}

// What callers send, and how many times the first instance comes to the front for it. Each
// caller writes its pieces one after the other and hangs up; a last caller then asks once more,
// so that the count is read only once every caller has been heard.
struct CallerBytes {
    const char* name;
    std::vector<QByteArray> pieces;
    int raises;
};

class SingleInstanceCaller : public testing::TestWithParam<CallerBytes> {};

TEST_P(SingleInstanceCaller, IsAnsweredByItsRequestsOnly)
{
    const QString program = makeProgram(kivo::test::homeFolder() + "/bin");
    SingleInstance first(program);
    ASSERT_EQ(first.claim(), SingleInstance::First);
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    QLocalSocket caller;
    caller.connectToServer(socketOf(program));
    ASSERT_TRUE(caller.waitForConnected(30000)) << qPrintable(caller.errorString());
    for (const QByteArray& piece : GetParam().pieces) {
        caller.write(piece);
        ASSERT_TRUE(caller.waitForBytesWritten(30000));
        // Gives the first a chance to read each piece alone (it may as well read them together).
        QCoreApplication::processEvents();
    }
    caller.disconnectFromServer();

    QLocalSocket last;
    last.connectToServer(socketOf(program));
    ASSERT_TRUE(last.waitForConnected(30000));
    last.write("raise\n");
    ASSERT_TRUE(last.waitForBytesWritten(30000));
    EXPECT_TRUE(kivo::test::waitUntil([&] { return raised.count() >= GetParam().raises + 1; }));
    EXPECT_EQ(raised.count(), GetParam().raises + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, SingleInstanceCaller,
    testing::Values(
        CallerBytes{"one_request", {"raise\n"}, 1},
        CallerBytes{"two_requests_at_once", {"raise\nraise\n"}, 2},
        CallerBytes{"a_request_in_pieces", {"ra", "is", "e\n"}, 1},
        CallerBytes{"another_line_first", {"hello\nraise\n"}, 1},
        CallerBytes{"a_request_without_its_line_end", {"raise"}, 0},
        CallerBytes{"a_longer_line", {"raise now\n"}, 0},
        CallerBytes{"nothing", {}, 0}),
    [](const testing::TestParamInfo<CallerBytes>& info) { return std::string(info.param.name); });

// A caller that sends on and on without a line end is hung up on, and the next is answered.
TEST(SingleInstance, ACallerThatNeverEndsItsLineIsHungUpOn)
{
    const QString program = makeProgram(kivo::test::homeFolder() + "/bin");
    SingleInstance first(program);
    ASSERT_EQ(first.claim(), SingleInstance::First);
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    QLocalSocket endless;
    endless.connectToServer(socketOf(program));
    ASSERT_TRUE(endless.waitForConnected(30000));
    endless.write(QByteArray(200, 'x'));
    ASSERT_TRUE(endless.waitForBytesWritten(30000));
    EXPECT_TRUE(kivo::test::waitUntil([&] { return endless.state() == QLocalSocket::UnconnectedState; }));

    QLocalSocket next;
    next.connectToServer(socketOf(program));
    ASSERT_TRUE(next.waitForConnected(30000));
    next.write("raise\n");
    ASSERT_TRUE(next.waitForBytesWritten(30000));
    EXPECT_TRUE(kivo::test::waitUntil([&] { return raised.count() == 1; }));
}
