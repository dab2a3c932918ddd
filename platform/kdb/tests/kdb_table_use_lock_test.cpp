// Holds on a table: windows share it, the wizard takes it alone, and a hold of another
// process (the flock tool holding the same lock file) counts as well.

#include "platform/kdb/tests/kdb_test_tables.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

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
