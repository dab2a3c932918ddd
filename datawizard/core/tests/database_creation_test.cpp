// New databases from a definition: the table as the table layer and the sqlite3 tool read it,
// the compacted definition file at its offsets, names that SQL would misread, a database made
// over an existing one, and a definition that cannot become a table.

#include "database/definition/db_columns.h"
#include "database/definition/db_side_files.h"
#include "database/definition/db_view_state.h"
#include "datawizard/core/database_creation.h"
#include "datawizard/core/definition_editor.h"
#include "platform/kdb/kdb.h"
#include "platform/records/le_codec.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <thread>

#include <algorithm>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace kivo::dsi;
using namespace kivo::database;

namespace {

// A file that cannot be opened reads as an empty array, so a missing file compares equal to an
// empty one.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // ASSERT in a void helper returns only from the helper; the calling test carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Little-endian values at offsets of a record.
struct Bytes {
    QByteArray data;
    struct At {
        kivo::records::RecordReader reader;
        std::uint8_t u8() { return reader.u8(); }
        std::int32_t i32() { return reader.i32(); }
    };
    // Each call creates a fresh reader positioned at the offset, so reads at different offsets do
    // not depend on one another.
    At at(int offset) const
    {
        At a{kivo::records::RecordReader(data)};
        a.reader.seek(offset);
        return a;
    }
};

// The Standard definition as the wizard's custom route starts it.
TDBDefinition standard()
{
    TDefinitionEditor editor;
    editor.startFromStandard();
    return editor.definition();
}

QStringList fieldNames(const kivo::kdb::Table& table)
{
    QStringList names;
    for (const kivo::kdb::FieldDef& f : table.fieldDefs())
        names << f.name;
    return names;
}

// The counter column followed by Standard's 11 selected fields in entry order; unselected fields
// and blanks do not become columns.
const QStringList kStandardFields{"UNIQUE", "FREQ", "MODE", "STATION", "COUNTRY", "LOCATION", "LAT", "LON",
                                  "START", "STOP", "DAYSOFWEEK", "REMARKS"};

} // namespace

TEST(CreateDatabase, StandardDefinitionMakesTheFrequencyListTable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Broadcast.db");
    TDBDefinition d = standard();
    CreateDatabaseTable(d, path);

    kivo::kdb::Table table;
    table.open(path);
    EXPECT_EQ(fieldNames(table), kStandardFields);
    EXPECT_EQ(table.fieldDefs()[0].type, kivo::kdb::FieldType::Counter);
    // FREQ is Required in Standard and STOP is not, which is the difference in their fourth
    // members; a Float has no width, so its width is 0.
    EXPECT_EQ(table.fieldDefs()[1], (kivo::kdb::FieldDef{"FREQ", kivo::kdb::FieldType::Float, 0, true}));
    EXPECT_EQ(table.fieldDefs()[9], (kivo::kdb::FieldDef{"STOP", kivo::kdb::FieldType::String, 6, false}));
    QStringList indexes = table.indexNames();
    indexes.sort();
    // Only selected fields with an index list get an index: LAT, LON, DAYSOFWEEK and REMARKS have
    // empty lists, and GROUP, LANGUAGE and TARGET are not selected.
    EXPECT_EQ(indexes, (QStringList{"COUNTRY", "FREQ", "LOCATION", "MODE", "START", "STATION", "STOP"}));
    // The index keeps the order of the field's IndexFields list.
    EXPECT_EQ(table.indexDef("FREQ").fields, (QStringList{"FREQ", "START", "STATION", "COUNTRY"}));
    EXPECT_EQ(table.indexDef("STATION").fields, (QStringList{"STATION", "START", "LOCATION"}));
    // It opens ready to fill.
    table.append();
    table.fieldByName("FREQ").setFloat(6000);
    table.fieldByName("MODE").setString("AM");
    table.fieldByName("STATION").setString("Test");
    table.post();
    EXPECT_EQ(table.recordCount(), 1);
    table.close();

    // The working definition is now the compacted one that the file holds.
    EXPECT_EQ(d.SelectedCount, 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(d.Fields[i].Name, kStandardFields[i + 1]);
    EXPECT_TRUE(d.Fields[11].Name.isEmpty());
    const struct {
        int role, entry;
    } roles[] = {{frFrequency, 0}, {frMode, 1}, {frLocation, 4}, {frLatitude, 5}, {frLongitude, 6},
                 {frStart, 7},     {frStop, 8}, {frDaysOfWeek, 9}};
    std::array<int, kRoleSlots> expected;
    expected.fill(-1);
    for (const auto& r : roles)
        expected[r.role] = r.entry;
    for (int r = 0; r < kRoleSlots; ++r)
        EXPECT_EQ(d.RoleField[r], expected[r]) << r;  // Power, Azimuth and TxGain left with their fields
    EXPECT_EQ(d.RoleFormat[frPower], 0);             // the stored forms are copied as they were

    TDBDefinition read;
    QStringList problems;
    ASSERT_TRUE(ReadDefinition(SideFileName(path, kDefinitionExt), read, &problems));
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    // The file read back must encode to the same bytes as the working definition, so nothing is
    // lost in the round trip.
    EXPECT_EQ(EncodeDefinition(read), EncodeDefinition(d));
}

// A new database is a document the user keeps or shares: the table and its side files (the
// definition, the view settings, the grid columns) follow the umask as every program's new
// files do; a side file that is there keeps its mode when it is written again.
TEST(CreateDatabase, TheFilesOfANewDatabaseFollowTheUmask)
{
    struct Case {
        mode_t umask;
        mode_t expected;
    };
    // The expected mode is 0666 with the umask's bits removed: 0666 & ~022 = 0644, and 0666 & ~077
    // = 0600.
    for (const Case& c : {Case{022, 0644}, Case{0, 0666}, Case{077, 0600}}) {
        SCOPED_TRACE(c.umask);
        QTemporaryDir dir;
        const QString path = dir.filePath("Broadcast.db");
        TDBDefinition d = standard();
        // umask applies to the whole process and returns the previous mask, which is restored
        // right after the files are written.
        const mode_t before = ::umask(c.umask);
        CreateDatabaseTable(d, path);
        WriteViewState(SideFileName(path, kViewStateExt), TDBViewState{});
        WriteGridColumns(SideFileName(path, kColumnsExt), TGridColumns{});
        ::umask(before);
        for (const QString& ext : {QString(), kDefinitionExt, kViewStateExt, kColumnsExt}) {
            const QString file = ext.isEmpty() ? path : SideFileName(path, ext);
            EXPECT_EQ(kivo::test::fileMode(file), unsigned(c.expected)) << file.toStdString();
        }
        // Narrowed by the user, kept so when written again.
        const QString definition = SideFileName(path, kDefinitionExt);
        // Narrowing the mode by hand checks that rewriting the definition keeps the mode of a file
        // that already exists instead of applying the umask again.
        ASSERT_EQ(::chmod(QFile::encodeName(definition).constData(), 0640), 0);
        d.ReadOnly = 1;
        WriteDefinitionFile(d, path);
        EXPECT_EQ(kivo::test::fileMode(definition), 0640u);
    }
}

TEST(CreateDatabase, DefinitionFileIsCompactedAtItsOffsets)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Broadcast.db");
    TDBDefinition d = standard();
    d.ReadOnly = 1;
    CreateDatabaseTable(d, path);
    const QByteArray bytes = fileBytes(SideFileName(path, kDefinitionExt));
    // 17080 = 8 header bytes + 49 entries of 336 + 21 role fields of 4 + 21 role forms of 4 + 20
    // mode entries of 22.
    ASSERT_EQ(bytes.size(), 17080);
    const Bytes r{bytes};
    EXPECT_EQ(r.at(0).u8(), 1);   // KindFlag
    EXPECT_EQ(r.at(1).u8(), 0);   // LookupLocation
    EXPECT_EQ(r.at(2).u8(), 1);   // ReadOnly
    EXPECT_EQ(r.at(3).u8(), 0);   // reserved
    EXPECT_EQ(r.at(4).i32(), 11); // SelectedCount
    // Entry 10 is REMARKS: name at 8 + 10 * 336, width at +68, selected at +330, role at +332.
    const int remarks = 8 + 10 * 336;
    // A name is stored as a length byte followed by its characters: 7 then "REMARKS".
    EXPECT_EQ(bytes.mid(remarks, 8), QByteArray("\x07REMARKS"));
    EXPECT_EQ(r.at(remarks + 68).i32(), 128);
    EXPECT_EQ(r.at(remarks + 330).u8(), 1);
    EXPECT_EQ(r.at(remarks + 332).i32(), -1);
    // Entries 11 .. 48 are zero bytes.
    EXPECT_EQ(bytes.mid(8 + 11 * 336, 38 * 336), QByteArray(38 * 336, '\0'));
    // 16472 = 8 + 49 * 336, where the role fields begin, 4 bytes per role.
    EXPECT_EQ(r.at(16472).i32(), 0);             // RoleField[Frequency]
    EXPECT_EQ(r.at(16472 + 4 * 7).i32(), -1);    // RoleField[Power]: POWER is not in the table
    EXPECT_EQ(r.at(16472 + 4 * 20).i32(), -1);
    // 16556 = 16472 + 21 * 4, where the role forms begin.
    EXPECT_EQ(r.at(16556).i32(), 1);             // RoleFormat[Frequency]: kHz
    // 16640 = 16556 + 21 * 4, where the mode entries begin; each 22-byte entry holds a
    // length-prefixed name with its code at +21, so "AM" has 1 and the twelfth entry, "WFM", has
    // 12.
    EXPECT_EQ(bytes.mid(16640, 3), QByteArray("\x02" "AM"));
    EXPECT_EQ(r.at(16640 + 21).u8(), 1);
    EXPECT_EQ(bytes.mid(16640 + 11 * 22, 4), QByteArray("\x03WFM"));
    EXPECT_EQ(r.at(16640 + 11 * 22 + 21).u8(), 12);
}

TEST(CreateDatabase, LogDefinitionWithItsLongNotes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Log.db");
    TDefinitionEditor editor;
    editor.startFromLog();
    TDBDefinition d = editor.definition();
    CreateDatabaseTable(d, path);
    kivo::kdb::Table table;
    table.open(path);
    EXPECT_EQ(table.fieldCount(), 21);
    // Column 12 is NOTES: the counter at 0, then the log's fields from GROUP (1) through LOCATION
    // (11).
    EXPECT_EQ(table.fieldDefs()[12], (kivo::kdb::FieldDef{"NOTES", kivo::kdb::FieldType::String, 1024, false}));
    EXPECT_EQ(table.fieldDefs()[2].type, kivo::kdb::FieldType::Date);
    EXPECT_EQ(table.indexDef("LOGOFF").fields, (QStringList{"LOGOFF", "LOGON", "STATION", "DATE", "FREQ"}));
    EXPECT_EQ(d.LookupLocation, 1);
    // AUDIO is the log's 20th field, so it ends up at entry 19.
    EXPECT_EQ(d.RoleField[frAudio], 19);
}

TEST(CreateDatabase, NamesSqlWouldMisreadAreQuotedOrRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Odd names.db");
    const QStringList odd{"O\"Brien's", "GROUP", "x\") DROP TABLE data --", "SELECT"};
    TDefinitionEditor editor;
    editor.startFromStandard();
    for (int i = 0; i < odd.size(); ++i) {
        // GROUP is Standard's entry 10 and is reused; the other names go to the blank entries 17,
        // 19 and 20.
        const int entry = i == 1 ? 10 : 17 + i;   // GROUP is the Standard's own
        editor.setFieldChecked(entry, true);
        editor.setFieldName(entry, odd[i]);
        editor.setIndexed(entry, true);
    }
    TDBDefinition d = editor.definition();
    ASSERT_NO_THROW(CreateDatabaseTable(d, path));
    kivo::kdb::Table table;
    table.open(path);
    for (const QString& name : odd) {
        EXPECT_GE(table.fieldIndex(name), 0) << name.toStdString();
        EXPECT_TRUE(table.hasIndex(name)) << name.toStdString();
    }
    table.append();
    table.fieldByName("FREQ").setFloat(7000);
    table.fieldByName("MODE").setString("AM");
    table.fieldByName("STATION").setString("Odd");
    // A value that looks like SQL must be stored as plain text and come back unchanged.
    table.fieldByName(odd[2]).setString("'); DELETE FROM data; --");
    table.post();
    table.close();
    table.open(path);
    EXPECT_EQ(table.recordCount(), 1);
    EXPECT_EQ(table.fieldByName(odd[2]).asString(), "'); DELETE FROM data; --");

    // A name the definition file cannot keep apart from an index list is refused, naming it.
    TDBDefinition bad = standard();
    bad.Fields[17].Selected = 1;
    // ';' separates names in an index list, so a field name containing it cannot be told apart
    // from two names.
    bad.Fields[17].Name = "A;B";
    try {
        CreateDatabaseTable(bad, dir.filePath("Bad.db"));
        FAIL() << "created";
    } catch (const kivo::OperationError& e) {
        EXPECT_TRUE(e.message().contains("\"A;B\"")) << e.message().toStdString();
    }
    // Refusing the definition leaves neither the table nor its definition file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("Bad.db")));
    EXPECT_FALSE(QFile::exists(dir.filePath("Bad.K00")));
}

TEST(CreateDatabase, OverAnExistingDatabase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Broadcast.db");
    EXPECT_FALSE(DatabaseExists(path));
    // The wizard's question includes the path as it was given.
    EXPECT_EQ(EraseExistingQuestion(path), "Erase Existing " + path + "?");
    TDBDefinition first = standard();
    CreateDatabaseTable(first, path);
    EXPECT_TRUE(DatabaseExists(path));
    writeFile(dir.filePath("Broadcast.K20"), "old view");
    writeFile(dir.filePath("Broadcast.COL"), "old columns");
    // A view file that belongs to a different table must survive the replacement.
    writeFile(dir.filePath("Other.K20"), "another table's view");

    // A definition that cannot be a table changes nothing.
    TDBDefinition bad = standard();
    // An empty field name in entry 0 makes the definition unusable as a table, and the failure
    // leaves the existing files as they were.
    bad.Fields[0].Name = "";
    EXPECT_THROW(CreateDatabaseTable(bad, path), kivo::OperationError);
    EXPECT_TRUE(QFile::exists(dir.filePath("Broadcast.K20")));
    kivo::kdb::Table kept;
    kept.open(path);
    EXPECT_EQ(kept.fieldCount(), 12);
    kept.close();

    // A log made over it replaces the table and its definition and drops the stale view files.
    TDefinitionEditor editor;
    editor.startFromLog();
    TDBDefinition log = editor.definition();
    CreateDatabaseTable(log, path);
    kivo::kdb::Table table;
    table.open(path);
    EXPECT_EQ(table.fieldCount(), 21);
    EXPECT_FALSE(QFile::exists(dir.filePath("Broadcast.K20")));
    EXPECT_FALSE(QFile::exists(dir.filePath("Broadcast.COL")));
    EXPECT_TRUE(QFile::exists(dir.filePath("Other.K20")));
    TDBDefinition read;
    ASSERT_TRUE(ReadDefinition(SideFileName(path, kDefinitionExt), read));
    EXPECT_EQ(read.SelectedCount, 20);
    // One definition, whatever the case of its extension; the replaced one's kept as its copy.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    // Exactly one definition file remains, whatever the case of its extension, and the replaced
    // one is kept as "Broadcast.K00.bak".
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const QString& f) { return f.endsWith(".K00", Qt::CaseInsensitive); }), 1);
    EXPECT_TRUE(files.contains("Broadcast.K00.bak")) << files.join(' ').toStdString();
}

namespace {

// Makes a log database at `path` (replacing what is there): the new table's field count.
int createLogDatabase(const QString& path)
{
    // The table is opened only to return its field count, which the callers compare with 21.
    TDefinitionEditor editor;
    editor.startFromLog();
    TDBDefinition log = editor.definition();
    CreateDatabaseTable(log, path);
    kivo::kdb::Table table;
    table.open(path);
    return table.fieldCount();
}

} // namespace

TEST(CreateDatabase, ADatabaseOpenInAWindowIsNeverErasedAndItsNameIsSaid)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Broadcast.db");
    TDBDefinition first = standard();
    CreateDatabaseTable(first, path);
    writeFile(dir.filePath("Broadcast.K20"), "the window's view");
    const QByteArray definitionBefore = fileBytes(SideFileName(path, kDefinitionExt));
    {
        // What a database window holds while its table is open.
        kivo::kdb::TableUseLock window;
        // The lock is held for the rest of this block, the way a database window holds it while
        // its table is open.
        ASSERT_EQ(window.acquire(path, kivo::kdb::TableUseLock::Kind::Use), kivo::kdb::TableUseLock::Result::Acquired);
        EXPECT_TRUE(DatabaseInUse(path));
        try {
            createLogDatabase(path);
            ADD_FAILURE() << "the open database was replaced";
        } catch (const kivo::OperationError& e) {
            // The message names the database in native separators, so the user can tell which
            // window to close.
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(path))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("open in a database window")) << e.message().toStdString();
        }
        kivo::kdb::Table kept;
        kept.open(path);
        EXPECT_EQ(kept.fieldCount(), 12);
        EXPECT_EQ(fileBytes(SideFileName(path, kDefinitionExt)), definitionBefore);
        EXPECT_EQ(fileBytes(dir.filePath("Broadcast.K20")), "the window's view");
    }
    // The window closed: the database may be replaced.
    EXPECT_FALSE(DatabaseInUse(path));
    EXPECT_EQ(createLogDatabase(path), 21);
}

TEST(CreateDatabase, DefinitionFileKeepsTheCaseItExistsIn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Log.db");
    writeFile(dir.filePath("Log.k00"), "from before");
    // An existing definition file is found even with a lower-case extension, and it is used
    // instead of creating a new name.
    EXPECT_EQ(DefinitionFileOf(path), dir.filePath("Log.k00"));
    TDBDefinition d = standard();
    CreateDatabaseTable(d, path);
    // The Standard definition is written into the existing lower-case file, and no upper-case twin
    // is created.
    EXPECT_EQ(fileBytes(dir.filePath("Log.k00")).size(), 17080);
    EXPECT_FALSE(QFile::exists(dir.filePath("Log.K00")));
}

TEST(CreateDatabase, MakesAMissingFolder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("new folder/below/Broadcast.db");
    TDBDefinition d = standard();
    CreateDatabaseTable(d, path);
    EXPECT_TRUE(DatabaseExists(path));
    EXPECT_TRUE(QFile::exists(dir.filePath("new folder/below/Broadcast.K00")));

    writeFile(dir.filePath("file"), "not a folder");
    // A path whose folder part is a regular file cannot be created, and the error is raised as
    // InOutError.
    EXPECT_THROW(CreateDatabaseTable(d, dir.filePath("file/Broadcast.db")), kivo::InOutError);
}

TEST(CreateDatabase, ReportsProgressStepByStep)
{
    QTemporaryDir dir;
    TDBDefinition d = standard();
    QList<int> done;
    QStringList lines;
    CreateDatabaseTable(d, dir.filePath("P.db"), [&](int step, int total, const QString& line) {
        EXPECT_EQ(total, 4);
        done << step;
        lines << line;
    });
    // With total 4 the callback runs five times, from step 0 to step 4, and each call carries a
    // nonempty line.
    EXPECT_EQ(done, (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(lines.contains(QString()));
}

TEST(CreateDatabase, CompactionMovesRolesWithTheirFields)
{
    TDBDefinition d;
    d.Fields[3] = BlankEntry("F");
    d.Fields[3].Selected = 1;
    d.Fields[3].Role = frFrequency;
    d.Fields[7] = BlankEntry("M");
    d.Fields[7].Selected = 1;
    d.Fields[7].Role = frMode;
    d.Fields[9] = BlankEntry("P");   // plays Power but is not in the table
    d.Fields[9].Role = frPower;
    d.RoleField[frFrequency] = 3;
    d.RoleField[frMode] = 7;
    d.RoleField[frPower] = 9;
    d.RoleFormat[frPower] = 2;
    // Entries 3 and 7 are selected and move to 0 and 1, and their roles follow them. Entry 9 is
    // not selected, so Power loses its field (-1) but keeps its stored form 2.
    const TDBDefinition c = CompactDefinition(d);
    EXPECT_EQ(c.SelectedCount, 2);
    EXPECT_EQ(c.Fields[0].Name, "F");
    EXPECT_EQ(c.Fields[1].Name, "M");
    EXPECT_EQ(c.RoleField[frFrequency], 0);
    EXPECT_EQ(c.RoleField[frMode], 1);
    EXPECT_EQ(c.RoleField[frPower], -1);
    EXPECT_EQ(c.RoleFormat[frPower], 2);
}

TEST(Sqlite3Tool, ReadsTheCreatedTableAndIndexes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Broadcast.db");
    TDefinitionEditor editor;
    editor.startFromStandard();
    // Entry 17 is the first blank entry; a name containing a double quote checks that it is quoted
    // in the SQL.
    editor.setFieldChecked(17, true);
    editor.setFieldName(17, "O\"Brien");
    editor.setIndexed(17, true);
    TDBDefinition d = editor.definition();
    CreateDatabaseTable(d, path);

    const QString columns = kivo::test::sqliteTool(path, "SELECT group_concat(name, '|') FROM pragma_table_info('data')", kivo::test::SqliteOpen::ReadOnly);
    EXPECT_EQ(columns, (kStandardFields + QStringList{"O\"Brien"}).join('|'));
    // The counter column UNIQUE is the table's primary key.
    EXPECT_EQ(kivo::test::sqliteTool(path, "SELECT pk FROM pragma_table_info('data') WHERE name = 'UNIQUE'", kivo::test::SqliteOpen::ReadOnly), "1");
    // STATION is Required in Standard and therefore NOT NULL.
    EXPECT_EQ(kivo::test::sqliteTool(path, "SELECT \"notnull\" FROM pragma_table_info('data') WHERE name = 'STATION'", kivo::test::SqliteOpen::ReadOnly), "1");
    const QString indexColumns = kivo::test::sqliteTool(path,
        "SELECT group_concat(name, ',') FROM (SELECT i.name FROM sqlite_master m, pragma_index_info(m.name) i"
        " WHERE m.type = 'index' AND m.name LIKE '%STATION' ORDER BY i.seqno)", kivo::test::SqliteOpen::ReadOnly);
    EXPECT_EQ(indexColumns, "STATION,START,LOCATION");
    // Indexes with SQL text are the ones created explicitly: Standard's 7 plus the one for O"Brien
    // gives 8.
    EXPECT_EQ(kivo::test::sqliteTool(path, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL", kivo::test::SqliteOpen::ReadOnly), "8");
    EXPECT_EQ(kivo::test::sqliteTool(path, "PRAGMA integrity_check", kivo::test::SqliteOpen::ReadOnly), "ok");
}

TEST(CreateDatabase, RunsOnAWorkerThread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Worker.db");
    TDBDefinition d = standard();
    QStringList lines;
    std::exception_ptr failure;
    // Errors are caught on the worker and checked after the join, because an exception must not
    // leave the thread.
    std::thread worker([&] {
        try {
            CreateDatabaseTable(d, path, [&](int, int, const QString& line) { lines << line; });
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.join();
    ASSERT_FALSE(failure);
    // Five lines, one for each progress call from step 0 to step 4.
    EXPECT_EQ(lines.size(), 5);
    kivo::kdb::Table table;  // opened on this thread afterwards
    table.open(path);
    EXPECT_EQ(table.fieldCount(), 12);
}
