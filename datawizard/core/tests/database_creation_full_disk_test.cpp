// Making a database on a device without room (a small tmpfs filled to 0, 4 KB and 8 KB free):
// the creation fails saying why, the database it was to replace is as it was (every file beside
// it byte for byte; its rows as the sqlite3 tool reads them once there is room for its
// shared-memory file), a new database leaves nothing behind, and with room again the same
// creation goes through.

#include "database/definition/db_side_files.h"
#include "datawizard/core/database_creation.h"
#include "datawizard/core/definition_editor.h"
#include "platform/kdb/kdb.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo::dsi;
using namespace kivo::database;

namespace {

// The Standard definition in the state the editor gives it, so the test creates what the wizard
// would create.
TDBDefinition standardOnDevice()
{
    TDefinitionEditor editor;
    editor.startFromStandard();
    return editor.definition();
}

// The log definition in the state the editor gives it; used as the replacement that needs more
// room than the device has.
TDBDefinition logOnDevice()
{
    TDefinitionEditor editor;
    editor.startFromLog();
    return editor.definition();
}

// Every file of `folder` (hidden ones and folders too) with its bytes.
QMap<QString, QByteArray> folderContents(const QString& folder)
{
    // Snapshot used to compare a folder before and after: a name added, removed or changed in
    // content makes the maps differ.
    QMap<QString, QByteArray> found;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        QFile file(dir.filePath(name));
        // An entry that QFile cannot open for reading, such as a folder, is recorded as a marker
        // so that its presence still counts.
        found.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<folder>"));
    }
    return found;
}

} // namespace

TEST(CreateDatabaseOnAFullDevice, TheOldDatabaseStaysWholeAndANewOneLeavesNothing)
{
    struct Case {
        const char* what;
        qint64 freeBytes;
        bool overExisting;
    };
    // Each free size is tried both over an existing database and for a new one, so both the
    // replace path and the create path meet a full device.
    const Case cases[] = {
        {"over a database, no room left", 0, true},
        {"over a database, 4 KB left", 4096, true},
        {"over a database, 8 KB left", 8192, true},
        {"a new database, no room left", 0, false},
        {"a new database, 4 KB left", 4096, false},
        {"a new database, 8 KB left", 8192, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        kivo::test::SmallFileSystem device(home.filePath("device"), 3 * 1024);
        // The test is skipped, not failed, when the small file system cannot be set up, and the
        // reason is passed along.
        if (!device.ok())
            GTEST_SKIP() << device.whyNot().toStdString();
        const QString folder = device.path("db");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + "/Broadcast.db";
        // The existing database gets 30 rows and two side files so that the test can see any loss
        // of data or files.
        if (c.overExisting) {
            TDBDefinition first = standardOnDevice();
            CreateDatabaseTable(first, path);
            kivo::kdb::Table table;
            table.open(path);
            for (int i = 1; i <= 30; ++i) {
                table.append();
                // Field 0 is skipped because it is the table's counter column.
                for (int f = 1; f < table.fieldCount(); ++f) {
                    kivo::kdb::Field field = table.field(f);
                    if (field.type() == kivo::kdb::FieldType::String)
                        field.setString(QString::number(i).left(field.size()));
                    else if (field.type() == kivo::kdb::FieldType::Float)
                        field.setFloat(5000 + i);
                }
                table.post();
            }
            table.close();
            QFile view(SideFileName(path, kViewStateExt));
            ASSERT_TRUE(view.open(QIODevice::WriteOnly));
            // Arbitrary bytes; the test only checks that they survive byte for byte.
            view.write(QByteArray(520, '\1'));
            view.close();
            QFile columns(SideFileName(path, kColumnsExt));
            ASSERT_TRUE(columns.open(QIODevice::WriteOnly));
            columns.write("the grid's columns");
            columns.close();
        }
        // Taken before the device is filled, because filling it must not count as a change to the
        // database folder.
        const QMap<QString, QByteArray> before = folderContents(folder);
        // leaveFree takes kilobytes, so 4096 bytes becomes 4.
        ASSERT_TRUE(device.leaveFree(unsigned(c.freeBytes / 1024)));

        TDBDefinition replacement = logOnDevice();
        try {
            CreateDatabaseTable(replacement, path);
            ADD_FAILURE() << "created on a full device";
        } catch (const kivo::Error& e) {
            const QString said = e.message();
            // Either spelling passes, because the exact wording of the error comes from the
            // system.
            EXPECT_TRUE(said.contains("no space left", Qt::CaseInsensitive) || said.contains("No space left"))
                << said.toStdString();
        }
        // Nothing in the folder may differ: no partial table, no removed side file and no stray
        // temporary file.
        EXPECT_EQ(folderContents(folder), before);
        // Reading a table in write-ahead mode needs room for its shared-memory file.
        ASSERT_TRUE(device.removeFiller());
        // Both the sqlite3 tool and the table layer must still see the 30 rows written before.
        if (c.overExisting) {
            EXPECT_EQ(kivo::test::sqliteTool(path, "SELECT count(*) FROM data", kivo::test::SqliteOpen::ReadOnly), "30");
            kivo::kdb::Table kept;
            ASSERT_NO_THROW(kept.open(path, kivo::kdb::OpenMode::ReadOnly));
            EXPECT_EQ(kept.recordCount(), 30);
        } else {
            // The folder was empty, so the failed creation must leave no database there.
            EXPECT_TRUE(before.isEmpty());
            EXPECT_FALSE(DatabaseExists(path)); // the wizard does not ask to erase anything
        }

        // With room again the same creation goes through.
        ASSERT_NO_THROW(CreateDatabaseTable(replacement, path));
        // 21 columns is the counter plus the log's 20 fields, and the new table starts with no
        // rows.
        EXPECT_EQ(kivo::test::sqliteTool(path, "SELECT count(*) FROM pragma_table_info('data')", kivo::test::SqliteOpen::ReadOnly), "21");
        EXPECT_EQ(kivo::test::sqliteTool(path, "SELECT count(*) FROM data", kivo::test::SqliteOpen::ReadOnly), "0");
        const QStringList files = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // A successful replacement drops the old database's view and column files.
        EXPECT_FALSE(files.contains(QFileInfo(SideFileName(path, kViewStateExt)).fileName())) << files.join(' ').toStdString();
        EXPECT_FALSE(files.contains(QFileInfo(SideFileName(path, kColumnsExt)).fileName())) << files.join(' ').toStdString();
        // Apart from the table's lock file, no hidden file, such as a leftover work file, may
        // remain.
        for (const QString& f : files)
            EXPECT_TRUE(!f.startsWith('.') || f == ".Broadcast.db-lock") << f.toStdString() << " left behind";
    }
}

// Each case leaves out one of the two built files, so moving them into place fails part way and
// every file must return to where it was.
TEST(PutDatabaseInPlace, AMoveThatFailsPutsEveryFileBack)
{
    struct Case {
        const char* what;
        bool tableBuilt;
        bool definitionBuilt;
    };
    const Case cases[] = {
        {"the new table is missing", false, true},
        {"the new definition is missing", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("Broadcast.db");
        TDBDefinition first = standardOnDevice();
        CreateDatabaseTable(first, path);
        for (const QString& ext : {kViewStateExt, kColumnsExt}) {
            QFile side(SideFileName(path, ext));
            ASSERT_TRUE(side.open(QIODevice::WriteOnly));
            side.write("the old view");
        }
        const QMap<QString, QByteArray> before = folderContents(dir.path());

        // The replacement is built in a separate work folder beside the database and is then moved
        // over it.
        const QString work = MakeReplacementFolder(path);
        const QString built = QDir(work).filePath("Broadcast.db");
        if (c.tableBuilt)
            kivo::kdb::Table::create(built, SchemaOf(logOnDevice()));
        TDBDefinition replacement = logOnDevice();
        if (c.definitionBuilt)
            WriteDefinitionFile(replacement, built);
        const QMap<QString, QByteArray> workBefore = folderContents(work);
        try {
            PutDatabaseInPlace(built, DefinitionFileOf(built), path);
            ADD_FAILURE() << "put in place";
        } catch (const kivo::InOutError& e) {
            EXPECT_TRUE(e.message().contains("No such file or directory")) << e.message().toStdString();
        }
        QMap<QString, QByteArray> after = folderContents(dir.path());
        // The work folder is new, so it is removed from the comparison with the snapshot taken
        // before it existed.
        after.remove(QFileInfo(work).fileName());
        EXPECT_EQ(after, before);
        QMap<QString, QByteArray> workAfter = folderContents(work);
        workAfter.remove("replaced"); // the empty folder the old files stood in meanwhile
        EXPECT_EQ(workAfter, workBefore);
        EXPECT_TRUE(QDir(work).removeRecursively());
        // The old Standard table, with its counter and 11 fields, is back in place.
        EXPECT_EQ(kivo::test::sqliteTool(path, "SELECT count(*) FROM pragma_table_info('data')", kivo::test::SqliteOpen::ReadOnly), "12");
    }
}
