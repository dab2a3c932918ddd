// Tables nobody here may change: a read-only file, or any file in a folder we cannot write.
// They open read-only (to look at, never to change) and leave no side file behind.

#include "platform/kdb/tests/kdb_file_owner.h"
#include "platform/kdb/tests/kdb_test_tables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo::kdb;
using kivo::kdb::test::TableFolder;

using kivo::kdb::test::ActAsOwner;
using kivo::kdb::test::setMode;

TEST(KdbReadOnly, ATableNobodyHereMayChangeOpensToLookAtAndLeavesNoSideFile)
{
    struct Case {
        const char* what;
        mode_t folderMode;
        mode_t fileMode;
        OpenMode asked;
    };
    const Case cases[] = {
        {"a folder we cannot write", 0555, 0644, OpenMode::ReadWrite},
        {"a folder we cannot write, opened read-only", 0555, 0644, OpenMode::ReadOnly},
        {"a read-only file in a folder we can write", 0755, 0444, OpenMode::ReadWrite},
        {"a read-only file, opened read-only", 0755, 0444, OpenMode::ReadOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder that "nobody" can reach, whatever the test's own temporary folder allows.
        QTemporaryDir dir(QStringLiteral("/tmp/kivo-kdb-readonly-XXXXXX"));
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.path() + QStringLiteral("/tables");
        ASSERT_TRUE(QDir().mkpath(folder));
        setMode(dir.path(), 0755);
        const QString file = folder + QStringLiteral("/Stations.db");
        {
            Table::create(file, kivo::kdb::test::stationSchema());
            Table table;
            table.open(file);
            TableFolder::add(table, {6000, "A", "", ""});
            TableFolder::add(table, {7000, "B", "", ""});
        }
        ASSERT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"Stations.db"});
        setMode(file, c.fileMode);
        QStringList whileOpen;
        {
            ActAsOwner owner(folder);
            setMode(folder, c.folderMode);
            Table table;
            ASSERT_NO_THROW(table.open(file, c.asked));
            EXPECT_TRUE(table.isReadOnly());
            EXPECT_EQ(table.recordCount(), 2);
            table.last();
            EXPECT_EQ(table.fieldByName("STATION").asString(), "B");
            try {
                table.edit();
                ADD_FAILURE() << "edit allowed";
            } catch (const DatabaseError& e) {
                EXPECT_EQ(e.kind(), DatabaseError::Kind::ReadOnly);
            }
            whileOpen = QDir(folder).entryList(QDir::Files);
            table.close();
            setMode(folder, 0755);
        }
        EXPECT_EQ(whileOpen, QStringList{"Stations.db"});
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"Stations.db"});
    }
}

TEST(KdbReadOnly, ChangesCommittedToTheWriteAheadLogAreShownOrTheTableIsNot)
{
    // The files of a table whose writer committed a change and had not yet folded its log into
    // the table file (it is still running, or it was killed): copied while it is open.
    struct Case {
        const char* what;
        mode_t folderMode;
        mode_t fileMode;
        bool sharedMemoryFile; // the log's "-shm" is there too
        const char* shown;     // the row's STATION, "" when the table cannot be shown
    };
    const Case cases[] = {
        {"a folder we cannot write, the log and its shared memory there", 0555, 0644, true, "B changed"},
        {"a read-only file in a folder we can write, the log alone", 0755, 0444, false, "B changed"},
        {"a folder we cannot write, the log alone", 0555, 0644, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir(QStringLiteral("/tmp/kivo-kdb-readonly-XXXXXX"));
        ASSERT_TRUE(dir.isValid());
        setMode(dir.path(), 0755);
        const QString source = dir.path() + QStringLiteral("/source");
        const QString folder = dir.path() + QStringLiteral("/tables");
        ASSERT_TRUE(QDir().mkpath(source));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/Stations.db");
        {
            const QString original = source + QStringLiteral("/Stations.db");
            Table::create(original, kivo::kdb::test::stationSchema());
            Table writer;
            writer.open(original);
            TableFolder::add(writer, {6000, "A", "", ""});
            TableFolder::add(writer, {7000, "B", "", ""});
            writer.close();
            writer.open(original); // the rows are in the table file now
            writer.last();
            writer.edit();
            writer.fieldByName("STATION").setString("B changed");
            writer.post();
            ASSERT_GT(QFileInfo(original + "-wal").size(), 0);
            QStringList suffixes{"", "-wal"};
            if (c.sharedMemoryFile)
                suffixes << "-shm";
            for (const QString& suffix : suffixes)
                ASSERT_TRUE(QFile::copy(original + suffix, file + suffix));
        }
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            setMode(folder + u'/' + name, c.fileMode);
        QString shown;
        QString refusal;
        {
            ActAsOwner owner(folder);
            setMode(folder, c.folderMode);
            Table table;
            try {
                table.open(file);
                EXPECT_TRUE(table.isReadOnly());
                table.last();
                shown = table.fieldByName("STATION").asString();
            } catch (const DatabaseError& e) {
                refusal = e.message();
            }
            table.close();
            setMode(folder, 0755);
        }
        EXPECT_EQ(shown, QString::fromLatin1(c.shown)) << refusal.toStdString();
        if (QString::fromLatin1(c.shown).isEmpty()) {
            EXPECT_TRUE(refusal.contains("changes committed to it wait in")) << refusal.toStdString();
            EXPECT_TRUE(refusal.contains("Permission denied")) << refusal.toStdString();
        }
    }
}
