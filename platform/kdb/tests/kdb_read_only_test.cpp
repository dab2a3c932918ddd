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
