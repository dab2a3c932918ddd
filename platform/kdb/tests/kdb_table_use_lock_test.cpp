// Holds on a table: windows share it, the wizard takes it alone, and a hold of another
// process counts as well, whatever its runtime folder and whoever runs it (the flock tool
// holding the same lock file, this program run again with another runtime folder, a reader
// in a folder where no lock file can be made).

#include "platform/kdb/tests/kdb_file_owner.h"
#include "platform/kdb/tests/kdb_test_tables.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

#include <gtest/gtest.h>

using namespace kivo::kdb;
using kivo::kdb::test::TableFolder;
using Kind = TableUseLock::Kind;
using Result = TableUseLock::Result;

TEST(KdbTableUseLock, WindowsShareATableTheWizardTakesItAlone)
{
    struct Case {
        const char* what;
        Kind first;
        Kind second;
        Result expected;
    };
    const Case cases[] = {
        {"two windows on one table", Kind::Use, Kind::Use, Result::Acquired},
        {"the wizard while a window shows it", Kind::Use, Kind::Replace, Result::HeldElsewhere},
        {"a window while the wizard replaces it", Kind::Replace, Kind::Use, Result::HeldElsewhere},
        {"two wizards", Kind::Replace, Kind::Replace, Result::HeldElsewhere},
    };
    TableFolder folder;
    const QString file = folder.make({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableUseLock first;
        ASSERT_EQ(first.acquire(file, c.first), Result::Acquired);
        TableUseLock second;
        EXPECT_EQ(second.acquire(file, c.second), c.expected);
        EXPECT_TRUE(TableUseLock::inUse(file));
        first.release();
        second.release();
        EXPECT_FALSE(TableUseLock::inUse(file));
        EXPECT_EQ(second.acquire(file, Kind::Replace), Result::Acquired);
    }
}

TEST(KdbTableUseLock, ATableIsTheSameByWhateverNameItIsReached)
{
    TableFolder folder;
    const QString file = folder.make({});
    ASSERT_TRUE(QFile::link(file, folder.path("Link.db")));
    TableUseLock window;
    ASSERT_EQ(window.acquire(folder.path("Link.db"), Kind::Use), Result::Acquired);
    EXPECT_TRUE(TableUseLock::inUse(file));
    EXPECT_TRUE(TableUseLock::inUse(folder.path("./Stations.db")));
    EXPECT_FALSE(TableUseLock::inUse(folder.path("Other.db")));
    // A table not made yet has its lock too.
    TableUseLock wizard;
    EXPECT_EQ(wizard.acquire(folder.path("New.db"), Kind::Replace), Result::Acquired);
}

namespace {

bool waitUntilFree(const QString& file)
{
    QDeadlineTimer deadline(30000);
    while (TableUseLock::inUse(file) && !deadline.hasExpired())
        QThread::msleep(20);
    return !TableUseLock::inUse(file);
}

} // namespace

TEST(KdbTableUseLock, AHoldOfAnotherProgramCountsUntilItEnds)
{
    TableFolder folder;
    const QString file = folder.make({});
    ASSERT_FALSE(TableUseLock::inUse(file)); // and the lock file's folder is there
    QProcess holder;
    // The lock stays with the flock tool (--close), which ends when cat's input closes.
    holder.start("flock", {"--shared", "--close", TableUseLock::lockFileOf(file), "cat"});
    ASSERT_TRUE(holder.waitForStarted(30000));
    QDeadlineTimer deadline(30000);
    while (!TableUseLock::inUse(file) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(TableUseLock::inUse(file));
    holder.closeWriteChannel();
    holder.waitForFinished(30000);
    EXPECT_TRUE(waitUntilFree(file));
}

namespace {

constexpr char kPeerTableVar[] = "KIVO_KDB_LOCK_PEER_TABLE";
constexpr char kPeerKindVar[] = "KIVO_KDB_LOCK_PEER_KIND";

} // namespace

// The other program: takes a hold on the table it is given, says what it got, and keeps the
// hold until its input ends. It does nothing in an ordinary test run.
TEST(KdbTableUseLockPeer, Hold)
{
    const QString table = qEnvironmentVariable(kPeerTableVar);
    if (table.isEmpty())
        GTEST_SKIP() << "runs only as the second program of the cross-process tests";
    const Kind kind = qEnvironmentVariable(kPeerKindVar) == "Replace" ? Kind::Replace : Kind::Use;
    TableUseLock hold;
    const Result result = hold.acquire(table, kind);
    std::printf("PEER:%s:%s\n", qgetenv("XDG_RUNTIME_DIR").constData(),
                result == Result::Acquired ? "acquired" : result == Result::HeldElsewhere ? "held elsewhere" : "unavailable");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
}

TEST(KdbTableUseLock, AProcessWithAnotherRuntimeFolderSeesTheHold)
{
    struct Case {
        const char* what;
        Kind peer;
        Kind mine;
    };
    const Case cases[] = {
        {"a window of another login while the wizard would replace the table", Kind::Use, Kind::Replace},
        {"the wizard of another login while a window would open the table", Kind::Replace, Kind::Use},
    };
    TableFolder folder;
    const QString file = folder.make({{6000, "A", "", ""}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir otherRuntime;
        ASSERT_TRUE(otherRuntime.isValid());
        QProcess peer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kPeerTableVar, file);
        env.insert(kPeerKindVar, c.peer == Kind::Replace ? "Replace" : "Use");
        env.insert("XDG_RUNTIME_DIR", otherRuntime.path());
        peer.setProcessEnvironment(env);
        peer.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=KdbTableUseLockPeer.Hold"});
        ASSERT_TRUE(peer.waitForStarted(30000));
        QByteArray said;
        QDeadlineTimer deadline(60000);
        while (!said.contains("PEER:") && !deadline.hasExpired() && peer.state() == QProcess::Running) {
            peer.waitForReadyRead(200);
            said += peer.readAllStandardOutput();
        }
        ASSERT_TRUE(said.contains(":acquired")) << said.toStdString();
        // The peer ran with a runtime folder of its own.
        EXPECT_FALSE(said.contains(qgetenv("XDG_RUNTIME_DIR") + ":")) << said.toStdString();

        TableUseLock mine;
        EXPECT_EQ(mine.acquire(file, c.mine), Result::HeldElsewhere);
        EXPECT_TRUE(TableUseLock::inUse(file));
        peer.closeWriteChannel();
        EXPECT_TRUE(peer.waitForFinished(60000));
        EXPECT_TRUE(waitUntilFree(file));
        EXPECT_EQ(mine.acquire(file, c.mine), Result::Acquired);
    }
}

TEST(KdbTableUseLock, AReaderInAFolderWithoutALockFileIsSeenByTheWizard)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to read as another user in a folder that user may not write";
    QTemporaryDir dir(QStringLiteral("/tmp/kivo-kdb-lock-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    kivo::kdb::test::setMode(dir.path(), 0755);
    const QString folder = dir.path() + QStringLiteral("/tables");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/Stations.db");
    Table::create(file, kivo::kdb::test::stationSchema());
    kivo::kdb::test::setMode(file, 0644);
    kivo::kdb::test::setMode(folder, 0755);
    ASSERT_FALSE(QFileInfo::exists(TableUseLock::lockFileOf(file)));

    TableUseLock reader;
    {
        // "nobody" may read the table but make nothing in its folder.
        const uid_t nobody = kivo::kdb::test::ActAsOwner::kNobody;
        ASSERT_EQ(::seteuid(nobody), 0);
        const Result got = reader.acquire(file, Kind::Use);
        ASSERT_EQ(::seteuid(0), 0);
        ASSERT_EQ(got, Result::Acquired) << reader.reason().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(TableUseLock::lockFileOf(file)));
    EXPECT_TRUE(TableUseLock::inUse(file)); // the owner's wizard, which makes the lock file
    TableUseLock wizard;
    EXPECT_EQ(wizard.acquire(file, Kind::Replace), Result::HeldElsewhere);
    reader.release();
    EXPECT_EQ(wizard.acquire(file, Kind::Replace), Result::Acquired);
    // While the wizard holds it, a reader there is kept out through the lock file it made.
    TableUseLock late;
    ASSERT_EQ(::seteuid(kivo::kdb::test::ActAsOwner::kNobody), 0);
    const Result got = late.acquire(file, Kind::Use);
    ASSERT_EQ(::seteuid(0), 0);
    EXPECT_EQ(got, Result::HeldElsewhere);
}
