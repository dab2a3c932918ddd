// The table file: what the sqlite3 tool reads back, files that are not ours or are damaged,
// read-only opening, and threads that each hold their own connection.

#include "platform/kdb/tests/kdb_test_tables.h"
#include "tests/support/kivo_test_support.h"

#include <QFile>
#include <QProcess>

#include <sqlite3.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace kivo::kdb;
using kivo::kdb::test::TableFolder;
using kivo::test::sqliteTool;

namespace {

// Returns the kind of the first DatabaseError raised while opening and then reading the file in
// several ways; Failed stands for "nothing was raised", so a check that expects any other kind
// fails when the file reads without error.
DatabaseError::Kind openFailure(const QString& file, OpenMode mode = OpenMode::ReadWrite)
{
    Table table;
    try {
        table.open(file, mode);
        // A damage in the rows shows when they are read.
        for (table.first(); !table.eof(); table.next())
            table.fieldByName("STATION").asString();
        // Walking through the STATION index and to its last row reads index pages as well as rows,
        // so damage confined to an index can raise here too.
        table.setIndexName("STATION");
        table.last();
        table.recordCount();
    } catch (const DatabaseError& e) {
        return e.kind();
    }
    return DatabaseError::Kind::Failed;
}

void writeFile(const QString& file, const QByteArray& bytes)
{
    // WriteOnly truncates an existing file, and the file is closed when `out` leaves scope; a
    // failed ASSERT only ends this helper, not the calling test.
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

TEST(KdbSqliteTool, ReadsTheTableBack)
{
    TableFolder folder;
    const QString file = folder.make({{6000, "O'Brien \"FM\"", "Éire", "06.00"}, {9410, "BBC", "UK", "18.00"}});
    Table table;
    // The table stays open on purpose: the tool must read the file while this connection holds it.
    table.open(file); // open while the tool reads: WAL lets both
    const QString schema = sqliteTool(file, ".schema data");
    EXPECT_TRUE(schema.contains("\"UNIQUE\" INTEGER PRIMARY KEY AUTOINCREMENT")) << schema.toStdString();
    EXPECT_TRUE(schema.contains("\"FREQ\" DOUBLE NOT NULL")) << schema.toStdString();
    // With COLLATE NOCASE, ordering by STATION below puts "BBC" before "O'Brien" whatever the case
    // of the letters.
    EXPECT_TRUE(schema.contains("\"STATION\" VARCHAR(12) COLLATE NOCASE NOT NULL")) << schema.toStdString();
    EXPECT_TRUE(schema.contains("\"DATE\" DATE")) << schema.toStdString();
    EXPECT_EQ(sqliteTool(file, "PRAGMA journal_mode"), "wal");
    // Each index is stored as one row whose fields are joined by ';', which is why a field name
    // holding ';' is refused when a table is created.
    EXPECT_EQ(sqliteTool(file, "SELECT name, fields FROM kdb_indexes ORDER BY rowid"),
        "FREQ|FREQ;START;STATION\nSTATION|STATION;FREQ\nCOUNTRY|COUNTRY");
    // FREQ is stored as a double, so the tool prints 6000 as "6000.0"; the keys come out as 2 then
    // 1 because the rows are sorted by station.
    EXPECT_EQ(sqliteTool(file, "SELECT \"UNIQUE\", FREQ, STATION, COUNTRY FROM data ORDER BY STATION"),
        "2|9410.0|BBC|UK\n1|6000.0|O'Brien \"FM\"|Éire");
    // No row sets DATE, so both rows count even though both have a START.
    EXPECT_EQ(sqliteTool(file, "SELECT count(*) FROM data WHERE START IS NULL OR DATE IS NULL"), "2");
    EXPECT_EQ(sqliteTool(file, "PRAGMA integrity_check"), "ok");
}

TEST(KdbFile, CreateRefusesWhatCannotBeATable)
{
    TableFolder folder;
    const FieldDef unique{kUniqueField, FieldType::Counter, 0, false};
    const FieldDef station{"STATION", FieldType::String, 36, false};
    const std::vector<TableSchema> bad{
        {{station}, {}},                                                         // no UNIQUE
        {{{kUniqueField, FieldType::Float, 0, false}, station}, {}},             // UNIQUE of the wrong type
        {{unique, station, {"station", FieldType::Integer, 0, false}}, {}},      // a name twice
        {{unique, {"X", FieldType(4), 0, false}}, {}},                           // an unknown type code
        {{unique, {"X", FieldType::String, 0, false}}, {}},                      // a text without size
        {{unique, station}, {{"S", {"STATION", "NOSUCH"}}}},                     // an index on a missing field
        {{unique, station}, {{"S", {"STATION"}}, {"s", {"STATION"}}}},           // an index name twice
        {{unique, {"A;B", FieldType::String, 5, false}}, {}},                    // the index separator in a name
        {{unique, {"", FieldType::String, 5, false}}, {}},                       // no name
        {{unique, {"X", FieldType::Counter, 0, false}}, {}},                     // a second counter
    };
    // Each schema must be refused as InvalidSchema; `i` names the one that was accepted or refused
    // as something else.
    for (std::size_t i = 0; i < bad.size(); ++i) {
        try {
            Table::create(folder.path(), bad[i]);
            ADD_FAILURE() << "schema " << i;
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.kind(), DatabaseError::Kind::InvalidSchema) << i;
        }
    }
    // An imported table numbers its rows itself: UNIQUE is an integer it writes.
    Table::create(folder.path(), {{{kUniqueField, FieldType::Integer, 0, true}, station}, {}});
    Table table;
    table.open(folder.path());
    table.append();
    table.fieldByName("UNIQUE").setInteger(20002);
    table.post();
    table.append();
    table.fieldByName("UNIQUE").setInteger(20002);
    // The second row reuses key 20002, so posting it must fail as a key violation rather than
    // replace the first row.
    try {
        table.post();
        ADD_FAILURE();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), DatabaseError::Kind::KeyViolation);
    }
    table.cancel();
    // After cancel the cursor is back on the posted row, whose bookmark is the UNIQUE value
    // written into it.
    EXPECT_EQ(table.bookmark(), 20002);
    EXPECT_EQ(table.schema(), (TableSchema{{{kUniqueField, FieldType::Integer, 0, true}, station}, {}}));
}

TEST(KdbFile, IndexesComeAndGo)
{
    TableFolder folder;
    const QString file = folder.make({{6000, "B", "", "12.00"}, {5000, "A", "", "12.00"}});
    Table table;
    table.open(file);
    table.addIndex({"Temp", {"start", "FREQ"}});
    // Index and field names are matched without regard to case, and fields are stored in upper
    // case, as the next line shows.
    EXPECT_TRUE(table.hasIndex("TEMP"));
    EXPECT_EQ(table.indexDef("temp").fields, (QStringList{"START", "FREQ"}));
    table.setIndexName("Temp");
    // Both rows start at 12.00, so FREQ settles the order: key 2 (5000) comes before key 1 (6000).
    EXPECT_EQ(test::keysForward(table), (QList<qint64>{2, 1}));
    EXPECT_THROW(table.addIndex({"temp", {"FREQ"}}), DatabaseError);
    table.deleteIndex("Temp");
    // Deleting the index in use leaves the table with no index selected.
    EXPECT_EQ(table.indexName(), "");
    EXPECT_EQ(table.indexNames(), (QStringList{"FREQ", "STATION", "COUNTRY"}));
    table.close();
    // Reopening shows that the deletion reached the file.
    table.open(file);
    EXPECT_FALSE(table.hasIndex("Temp"));
}

TEST(KdbSqliteTool, ASecondTableOnTheSameFileLeavesTheFirstOnesLocksAlone)
{
    // A window's table, and a scan that opens and closes the same file beside it. Another
    // program that then opens and closes the file must find the window still there: its posts
    // reach the file, not a write-ahead log that program has removed.
    TableFolder folder;
    const QString file = folder.make({{6000, "BBC", "UK", "06.00"}});
    Table window;
    window.open(file);
    {
        // The scan is closed at the end of this block, before the tool opens the file, so the
        // check below tests what its closing left behind.
        Table scan;
        scan.open(file, OpenMode::ReadOnly);
        scan.first();
    }
    for (const char* station : {"First", "Second"}) {
        // The tool reports "failed" when it cannot read the file, which would mean the scan's
        // close disturbed the window's hold on it.
        EXPECT_FALSE(sqliteTool(file, "SELECT count(*) FROM data").startsWith("failed"));
        window.first();
        window.edit();
        window.fieldByName("STATION").setString(station);
        window.post();
        EXPECT_EQ(sqliteTool(file, "SELECT STATION FROM data"), station);
    }
    Table again;
    again.open(file, OpenMode::ReadOnly);
    again.first();
    EXPECT_EQ(again.fieldByName("STATION").asString(), "Second");
}

TEST(KdbFile, FilesThatAreNoTableGiveAClearError)
{
    TableFolder folder;
    // A missing file is CannotOpen, kept apart from a file that exists but is not a table.
    EXPECT_EQ(openFailure(folder.path("missing.db")), DatabaseError::Kind::CannotOpen);
    writeFile(folder.path("empty.db"), {});
    EXPECT_EQ(openFailure(folder.path("empty.db")), DatabaseError::Kind::NotATable);
    writeFile(folder.path("text.db"), "UNIQUE;FREQ;STATION\n1;6000;BBC\n");
    EXPECT_EQ(openFailure(folder.path("text.db")), DatabaseError::Kind::NotATable);
    // The start of a Paradox table: record size, header size, file type 0 (indexed).
    writeFile(folder.path("paradox.db"), QByteArray::fromHex("2600000800000000") + QByteArray(2040, '\0'));
    EXPECT_EQ(openFailure(folder.path("paradox.db")), DatabaseError::Kind::NotATable);

    // An SQLite file of another program, even one with a table named "data".
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(folder.path("other.sqlite").toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE data (\"UNIQUE\" INTEGER PRIMARY KEY, STATION TEXT); INSERT INTO data VALUES (1, 'x')", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    Table table;
    try {
        table.open(folder.path("other.sqlite"));
        ADD_FAILURE();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), DatabaseError::Kind::NotATable);
        EXPECT_TRUE(e.message().contains("another program")) << e.message().toStdString();
    }
    // A refused open leaves the table closed rather than half open.
    EXPECT_FALSE(table.isOpen());
}

TEST(KdbFile, ADamagedTableGivesAClearErrorNeverACrash)
{
    TableFolder folder;
    const QString good = folder.make({});
    {
        Table table;
        table.open(good);
        table.startTransaction();
        // 3000 rows in one transaction make the file large enough (over 40000 bytes) for the
        // damage below to reach past the first pages.
        for (int i = 0; i < 3000; ++i)
            TableFolder::add(table, {double(i), QStringLiteral("Station %1").arg(i % 97), "", ""});
        table.commit();
    }
    QFile source(good);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    ASSERT_GT(bytes.size(), 40000);

    // Garbage over the rows and indexes, over the schema page, a cut file, a lost description.
    QByteArray rows = bytes;
    // From byte 8192 on every seventh byte is overwritten; the start of the file stays as it was,
    // so the damage has to show while reading.
    for (qsizetype i = 8192; i < rows.size(); i += 7)
        rows[i] = char(0xA5 ^ i);
    writeFile(folder.path("rows.db"), rows);
    EXPECT_EQ(openFailure(folder.path("rows.db")), DatabaseError::Kind::Damaged);

    QByteArray schema = bytes;
    // SQLite's 100-byte file header is kept, so the file is still taken for SQLite and the
    // overwritten schema must be reported as damage, not as "not a table".
    for (qsizetype i = 100; i < 4096; ++i)
        schema[i] = char(i * 31);
    writeFile(folder.path("schema.db"), schema);
    EXPECT_EQ(openFailure(folder.path("schema.db")), DatabaseError::Kind::Damaged);

    writeFile(folder.path("cut.db"), bytes.left(bytes.size() / 3));
    EXPECT_EQ(openFailure(folder.path("cut.db")), DatabaseError::Kind::Damaged);

    QFile::copy(good, folder.path("nofields.db"));
    // The tool prints nothing when a statement succeeds.
    ASSERT_EQ(sqliteTool(folder.path("nofields.db"), "DROP TABLE kdb_fields"), "");
    EXPECT_EQ(openFailure(folder.path("nofields.db")), DatabaseError::Kind::Damaged);

    QFile::copy(good, folder.path("noindex.db"));
    // Losing one of the table's own SQLite indexes counts as damage, just as losing the field
    // descriptions does.
    ASSERT_EQ(sqliteTool(folder.path("noindex.db"), "DROP INDEX \"kdb index STATION\""), "");
    EXPECT_EQ(openFailure(folder.path("noindex.db")), DatabaseError::Kind::Damaged);
}

TEST(KdbFile, AReadOnlyTableReadsButRefusesChanges)
{
    TableFolder folder;
    const QString file = folder.make({{6000, "A", "", ""}});
    Table table;
    table.open(file, OpenMode::ReadOnly);
    EXPECT_TRUE(table.isReadOnly());
    EXPECT_EQ(table.fieldByName("STATION").asString(), "A");
    // Each change must be refused as ReadOnly before it starts.
    for (const auto& change : std::vector<std::function<void()>>{
             [&] { table.insert(); }, [&] { table.edit(); }, [&] { table.deleteRecord(); },
             [&] { table.addIndex({"X", {"START"}}); }}) {
        try {
            change();
            ADD_FAILURE();
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.kind(), DatabaseError::Kind::ReadOnly);
        }
    }
    // A refused insert or edit leaves no row pending: the table is still only browsing.
    EXPECT_EQ(table.state(), DataSetState::Browse);
}

TEST(KdbFile, TwoThreadsReadWhileOneWrites)
{
    TableFolder folder;
    const QString file = folder.make({});
    {
        Table table;
        table.open(file);
        table.startTransaction();
        for (int i = 0; i < 2000; ++i)
            TableFolder::add(table, {double(5000 + i), QStringLiteral("S%1").arg(i), "", ""});
        table.commit();
    }
    constexpr int kPosts = 300;
    std::atomic<bool> writing{true};
    std::atomic<int> failures{0};
    std::atomic<int> readerPasses{0};
    // Every reader opens its own read-only table, because a table may only be used on the thread
    // that opened it.
    auto reader = [&](const QString& index) {
        try {
            // Each thread opens its own table: its own connection.
            Table table;
            table.open(file, OpenMode::ReadOnly);
            table.setIndexName(index);
            // `readerPasses` is shared by both readers, so the four passes are counted across the
            // two threads, not per thread.
            while (writing || readerPasses < 4) {
                int rows = 0;
                // -1 lies below every FREQ written here (0 upward), so the first row never counts
                // as out of order.
                double previous = -1;
                for (table.first(); !table.eof(); table.next()) {
                    if (index == "FREQ" && table.fieldByName("FREQ").asFloat() < previous)
                        ++failures;
                    previous = table.fieldByName("FREQ").asFloat();
                    ++rows;
                }
                // Each pass must see at least the 2000 committed rows, and the count must not fall
                // below what was just walked while posts go on.
                if (rows < 2000 || table.recordCount() < rows)
                    ++failures;
                ++readerPasses;
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            // An exception in a reader is counted as well as reported, so the final check on
            // `failures` catches it too.
            ++failures;
        }
    };
    std::thread first(reader, QStringLiteral("FREQ"));
    std::thread second(reader, QStringLiteral("STATION"));
    try {
        Table table;
        table.open(file);
        for (int i = 0; i < kPosts; ++i)
            TableFolder::add(table, {double(i), QStringLiteral("W%1").arg(i), "", ""});
        // A table opened on this thread cannot be used from another.
        std::thread([&] { EXPECT_THROW(table.first(), DatabaseError); }).join();
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    // The readers finish their current pass and stop only once the writer is done and four passes
    // have been made.
    writing = false;
    first.join();
    second.join();
    EXPECT_EQ(failures, 0);
    Table table;
    table.open(file);
    // Each of the writer's posts must have reached the file, on top of the 2000 rows written
    // before the threads started.
    EXPECT_EQ(table.recordCount(), 2000 + kPosts);
}

} // namespace
