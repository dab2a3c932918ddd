#include "platform/gui/single_instance.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>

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
} // namespace

TEST(SingleInstance, SecondClaimOnTheSameProgramFailsAndRaisesTheFirst)
{
    const QString program = makeProgram(kivo::test::homeFolder() + "/bin");
    SingleInstance first(program);
    ASSERT_TRUE(first.claim());
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    SingleInstance second(program);
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(kivo::test::waitUntil([&] { return raised.count() == 1; }));
}

TEST(SingleInstance, TheKeyFollowsTheCanonicalPath)
{
    const QString program = makeProgram(kivo::test::homeFolder() + "/bin");
    QFile::link(program, kivo::test::homeFolder() + "/link-to-kivo4");
    EXPECT_EQ(SingleInstance::keyFor(program), SingleInstance::keyFor(kivo::test::homeFolder() + "/link-to-kivo4"));
    EXPECT_EQ(SingleInstance::keyFor(program), SingleInstance::keyFor(kivo::test::homeFolder() + "/bin/../bin/kivo4"));

    SingleInstance first(program);
    ASSERT_TRUE(first.claim());
    SingleInstance viaLink(kivo::test::homeFolder() + "/link-to-kivo4");
    EXPECT_FALSE(viaLink.claim());
}

TEST(SingleInstance, ACopyInAnotherFolderStarts)
{
    const QString program = makeProgram(kivo::test::homeFolder() + "/bin");
    const QString copy = makeProgram(kivo::test::homeFolder() + "/copy");
    SingleInstance first(program);
    ASSERT_TRUE(first.claim());
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    SingleInstance other(copy);
    EXPECT_TRUE(other.claim());
    QCoreApplication::processEvents();
    EXPECT_EQ(raised.count(), 0);
}

TEST(SingleInstance, TheClaimIsFreeAgainAfterTheFirstEnds)
{
    const QString program = makeProgram(kivo::test::homeFolder() + "/bin");
    {
        SingleInstance first(program);
        ASSERT_TRUE(first.claim());
    }
    SingleInstance next(program);
    EXPECT_TRUE(next.claim());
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
    const QString lock = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/" + SingleInstance::keyFor(program) + ".lock";
    {
        QFile f(lock);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(deadPid) + "\nkivo4\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    SingleInstance next(program);
    EXPECT_TRUE(next.claim());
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
    ASSERT_TRUE(first.claim());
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
    EXPECT_FALSE(second.claim());
    ASSERT_TRUE(peer.waitForFinished(30000));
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
    const bool claimed = first.claim();
    QProcess::execute("chattr", {"-i", runtime});
    EXPECT_TRUE(claimed);
}
