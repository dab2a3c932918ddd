// A Paradox database of the older program converted in place: rows, numbers, memos and
// indices read back by the sqlite3 tool and the table layer, the Paradox files kept untouched
// under their new names, the side files unchanged; and every way it can fail or be cancelled
// leaving the folder byte for byte as it was.

#include "database/convert/paradox_conversion.h"
#include "database/convert/tests/old_paradox_database.h"
#include "platform/kdb/kdb_table.h"
#include "platform/kdb/table_use_lock.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>

using namespace kivo::database;
using namespace kivo::database::fixtures;
namespace kdb = kivo::kdb;

namespace {

// A file that cannot be opened gives empty bytes.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sqlite3 tool's answer.
QString sqlite3(const QString& table, const QString& query)
{
    // The tool opens the table read-only, so checking it cannot change it.
    return kivo::test::sqliteTool(table, query, kivo::test::SqliteOpen::ReadOnly);
}

// Each test gets a fresh temporary folder; path() names a file in it.
class ParadoxConversionTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QTemporaryDir dir;
};

} // namespace

// 600 rows pass two 256-row reports. The final report comes after the commit, so both done and
// total end at 600.
TEST_F(ParadoxConversionTest, RowsNumbersMemosAndIndicesMoveToTheNewTableAndTheParadoxFilesAreKept)
{
    const QString table = WriteOldDatabase(dir.path(), 600);
    const QMap<QString, QByteArray> before = FolderSnapshot(dir.path());
    ASSERT_TRUE(IsParadoxTable(table));

    qint64 lastDone = -1, lastTotal = -1;
    TParadoxConversionProgress progress;
    progress.position = [&](qint64 done, qint64 total) { lastDone = done; lastTotal = total; };
    const TDBDefinition definition = OldDefinition();
    const TParadoxConversionResult result = ConvertParadoxTable(table, &definition, progress);
    ASSERT_TRUE(result.converted) << result.error.toStdString();
    EXPECT_EQ(result.rows, 600);
    EXPECT_EQ(lastDone, 600);
    EXPECT_EQ(lastTotal, 600);
    // The kept names follow the rename order (table, ".PX", ".MB") and keep each file's own case.
    EXPECT_EQ(result.keptFiles, (QStringList{path("Stations.paradox.db"), path("Stations.paradox.PX"),
                                             path("Stations.paradox.MB")}));
    // The fixture's definition has an index on "GONE", a field the table lacks, so a note names
    // it.
    EXPECT_TRUE(result.notes.join('\n').contains(QLatin1String("\"GONE\""))) << result.notes.join('\n').toStdString();

    // The Paradox files untouched under their new names, the side files as they were, nothing else.
    const QMap<QString, QByteArray> after = FolderSnapshot(dir.path());
    // QMap sorts the names. No working table remains, and FolderSnapshot leaves out the use lock.
    EXPECT_EQ(after.keys(), (QStringList{"Stations.K00", "Stations.K20", "Stations.col", "Stations.db",
                                         "Stations.paradox.MB", "Stations.paradox.PX", "Stations.paradox.db"}));
    EXPECT_EQ(after.value("Stations.paradox.db"), before.value("Stations.db"));
    EXPECT_EQ(after.value("Stations.paradox.MB"), before.value("Stations.MB"));
    EXPECT_EQ(after.value("Stations.paradox.PX"), before.value("Stations.PX"));
    for (const char* side : {"Stations.K00", "Stations.K20", "Stations.col"})
        EXPECT_EQ(after.value(side), before.value(side)) << side;
    // The path now holds an SQLite file, which IsParadoxTable refuses.
    EXPECT_FALSE(IsParadoxTable(table));
    EXPECT_TRUE(fileBytes(table).startsWith(QByteArray("SQLite format 3\0", 16)));

    // Read back by the sqlite3 tool: rows, numbers with their gaps, memos long and short.
    EXPECT_EQ(sqlite3(table, "SELECT count(*) FROM data"), "600");
    // The numbers keep their gaps: row 0 gives 5 and row 599 gives 5 + 2 * 599 = 1203.
    EXPECT_EQ(sqlite3(table, "SELECT min(\"UNIQUE\"), max(\"UNIQUE\") FROM data"),
              QStringLiteral("%1|%2").arg(OldUnique(0)).arg(OldUnique(599)));
    // Rows 0 and 599 are the ends, row 3 has a short memo, row 9 a memo of over 300 characters
    // from the ".MB", and row 10 none, so its NOTES is null.
    for (int r : {0, 3, 9, 10, 599}) {
        SCOPED_TRACE(r);
        const QString row = sqlite3(table, QStringLiteral("SELECT FREQ, STATION, START, STOP, coalesce(NOTES, '<null>') "
                                                          "FROM data WHERE \"UNIQUE\" = %1").arg(OldUnique(r)));
        const QByteArray notes = OldNotes(r);
        // FREQ is printed with one decimal; row 3 gives 5000 + 3 * 5 = "5015.0".
        EXPECT_EQ(row.toStdString(), QStringLiteral("%1|%2|0100|0200|%3")
                                         .arg(QString::number(OldFreq(r), 'f', 1),
                                              QString::fromLatin1(OldStation(r)),
                                              notes.isEmpty() ? QStringLiteral("<null>") : QString::fromLatin1(notes))
                                         .toStdString());
    }

    // Through the table layer: the fields, the definition's index, and a new row numbered after the rest.
    kdb::Table opened;
    opened.open(table, kdb::OpenMode::ReadWrite);
    EXPECT_EQ(opened.recordCount(), 600);
    // FREQ and STATION are the definition's index entries whose fields all exist.
    EXPECT_TRUE(opened.hasIndex(QStringLiteral("FREQ")));
    EXPECT_TRUE(opened.hasIndex(QStringLiteral("STATION")));
    EXPECT_FALSE(opened.hasIndex(QStringLiteral("GONE")));
    EXPECT_EQ(opened.fieldDefs().at(opened.fieldIndex("NOTES")).type, kdb::FieldType::Memo);
    // STATION's Paradox width of 30 becomes its string size.
    EXPECT_EQ(opened.fieldDefs().at(opened.fieldIndex("STATION")).size, 30);
    opened.append();
    opened.field(opened.fieldIndex("STATION")).setString(QStringLiteral("New"));
    opened.post();
    // A new row is numbered after the highest kept number: 1203 + 1 = 1204.
    EXPECT_EQ(opened.field(0).asInteger(), OldUnique(599) + 1);
}

TEST_F(ParadoxConversionTest, ATableThatCannotBeConvertedLeavesTheFolderAsItWas)
{
    struct Case {
        const char* what;
        std::function<void(const QString& table)> damage;
        const char* error;
    };
    // Overwrites bytes in place at offset `at`. A failing ASSERT inside the lambda only returns
    // from the lambda.
    auto patch = [](const QString& file, int at, const QByteArray& with) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(at));
        f.write(with);
    };
    const Case cases[] = {
        {"encrypted", [&](const QString& t) { patch(t, 0x25, QByteArray::fromHex("12345678")); }, "password"},
        {"block chain coming back", [&](const QString& t) {
             // The first block points to itself.
             const QByteArray head = fileBytes(t).left(4);
             // The header size is read as a little-endian 16-bit value at offset 2, and the patch
             // is written at that offset, where the first block begins.
             const int headerSize = qFromLittleEndian<quint16>(head.constData() + 2);
             patch(t, headerSize, QByteArray::fromHex("0100"));
         }, "comes back to block 1"},
        {"header cut", [&](const QString& t) { QFile::resize(t, 0x40); }, "shorter than a Paradox header"},
    };
    // Each case uses its own folder, so one damaged table cannot affect the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString table = WriteOldDatabase(folder.path(), 120);
        c.damage(table);
        // The snapshot is taken after the damage, so only changes made by the conversion would
        // show.
        const QMap<QString, QByteArray> before = FolderSnapshot(folder.path());
        const TDBDefinition definition = OldDefinition();
        const TParadoxConversionResult result = ConvertParadoxTable(table, &definition);
        EXPECT_FALSE(result.converted);
        EXPECT_FALSE(result.cancelled);
        EXPECT_TRUE(result.error.contains(QLatin1String(c.error))) << result.error.toStdString();
        // Failing before any rename leaves no working table and no moved file.
        EXPECT_EQ(FolderSnapshot(folder.path()), before);
    }
}

TEST_F(ParadoxConversionTest, ANameTakenOrATableInUseIsRefusedWithoutAChange)
{
    const QString table = WriteOldDatabase(dir.path(), 50);
    {
        // A file already under a kept name is refused by the check that runs before anything is
        // written.
        QFile taken(path("Stations.paradox.MB"));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("the user's own file");
    }
    QMap<QString, QByteArray> before = FolderSnapshot(dir.path());
    TParadoxConversionResult result = ConvertParadoxTable(table, nullptr);
    EXPECT_FALSE(result.converted);
    EXPECT_TRUE(result.error.contains(QLatin1String("is there already"))) << result.error.toStdString();
    EXPECT_EQ(FolderSnapshot(dir.path()), before);
    // The file is removed so that the second half reaches the lock check.
    ASSERT_TRUE(QFile::remove(path("Stations.paradox.MB")));

    before = FolderSnapshot(dir.path());
    kdb::TableUseLock window;
    // A Use lock held by the test plays an open window, so the conversion's Replace lock reports
    // HeldElsewhere.
    ASSERT_EQ(window.acquire(table, kdb::TableUseLock::Kind::Use), kdb::TableUseLock::Result::Acquired);
    result = ConvertParadoxTable(table, nullptr);
    EXPECT_FALSE(result.converted);
    EXPECT_TRUE(result.error.contains(QLatin1String("open in another window"))) << result.error.toStdString();
    EXPECT_EQ(FolderSnapshot(dir.path()), before);
}

TEST_F(ParadoxConversionTest, ARenameFailingAtAnyStepPutsEverythingBack)
{
    const QString table = WriteOldDatabase(dir.path(), 300);
    const QMap<QString, QByteArray> before = FolderSnapshot(dir.path());
    // The moves: the table aside, its ".PX", its ".MB", the new table in.
    for (int failing = 1; failing <= 4; ++failing) {
        SCOPED_TRACE(failing);
        int calls = 0;
        TParadoxConversionProgress progress;
        // Fails on the `failing`-th call and renames for real otherwise. With failing = 3, the
        // table and ".PX" move aside, the ".MB" move fails, and both are renamed back.
        progress.rename = [&](const QString& from, const QString& to) {
            return ++calls != failing && QFile::rename(from, to);
        };
        const TParadoxConversionResult result = ConvertParadoxTable(table, nullptr, progress);
        EXPECT_FALSE(result.converted);
        EXPECT_TRUE(result.error.contains(QLatin1String("cannot"))) << result.error.toStdString();
        // No rename is attempted after the one that fails.
        EXPECT_EQ(calls, failing);
        // Putting files back uses QFile::rename rather than the injected function, so the restore
        // succeeds.
        EXPECT_EQ(FolderSnapshot(dir.path()), before);
    }
    // And then it goes through.
    EXPECT_TRUE(ConvertParadoxTable(table, nullptr).converted);
}

TEST_F(ParadoxConversionTest, ACancelPartWayLeavesTheFolderAsItWas)
{
    // 20000 rows give enough 256-row steps for the cancel to land part way through.
    const QString table = WriteOldDatabase(dir.path(), 20000);
    const QMap<QString, QByteArray> before = FolderSnapshot(dir.path());
    std::atomic_bool cancel{false};
    TParadoxConversionProgress progress;
    progress.cancel = &cancel;
    qint64 seen = 0;
    // The first report at or past 1000 sets the flag, and the check right after that report stops
    // the copy.
    progress.position = [&](qint64 done, qint64) {
        seen = done;
        if (done >= 1000)
            cancel = true;
    };
    const TParadoxConversionResult result = ConvertParadoxTable(table, nullptr, progress);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.converted);
    // `seen` keeps the last position reported before the stop, far below the total.
    EXPECT_LT(seen, 20000);
    // The rollback and removal of the working table leave the folder exactly as snapshotted.
    EXPECT_EQ(FolderSnapshot(dir.path()), before);
}

TEST_F(ParadoxConversionTest, ATableWithoutUniqueIsNumberedAndOnlyParadoxFilesAreOffered)
{
    const QString table = path("Plain.db");
    // A one-field table with no unique field and no index or blob file beside it.
    kivo::dsi::fixtures::writeDb(table, {{"STATION", pxfAlpha, 10}}, 3,
                                 [](pxdoc_t* doc, char* rec, int r, const QList<int>& o) {
                                     const QByteArray s = "S" + QByteArray::number(r);
                                     PX_put_data_alpha(doc, rec + o[0], 10, const_cast<char*>(s.constData()));
                                 });
    ASSERT_TRUE(IsParadoxTable(table));
    ASSERT_TRUE(ConvertParadoxTable(table, nullptr).converted);
    // With no unique values copied, the table layer numbers the rows 1, 2, 3 in read order.
    EXPECT_EQ(sqlite3(table, "SELECT group_concat(\"UNIQUE\" || '=' || STATION, ',') FROM data"), "1=S0,2=S1,3=S2");

    // Neither a table of this program, nor other bytes, nor nothing.
    EXPECT_FALSE(IsParadoxTable(table));
    QFile garbage(path("garbage.db"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // 4096 bytes of one repeated value pass the length check but fail the header checks.
    garbage.write(QByteArray(4096, '\x5a'));
    garbage.close();
    EXPECT_FALSE(IsParadoxTable(path("garbage.db")));
    // A file that does not exist cannot be opened, so the answer is false.
    EXPECT_FALSE(IsParadoxTable(path("missing.db")));
}
