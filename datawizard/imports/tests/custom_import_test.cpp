// The custom import: the definition made from a dBase or Paradox table's fields, the distinct
// modes of a field, and the copy into a new database (read back by the sqlite3 tool) with its
// ignore rule, a renamed field, a failure part way and a cancel that leave nothing behind.

#include "database/definition/db_side_files.h"
#include "datawizard/core/database_creation.h"
#include "datawizard/core/definition_editor.h"
#include "datawizard/imports/custom_import.h"
#include "datawizard/imports/tests/import_test_tools.h"
#include "datawizard/imports/tests/station_list_fixture.h"
#include "datawizard/sources/tests/paradox_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <shapefil.h>

#include <functional>

using namespace kivo::dsi;
using kivo::dsi::test::fileBytes;
using kivo::dsi::test::sqliteTool;
using namespace kivo::database;
using namespace kivo::dsi::fixtures;

namespace {

// --- dBase fixtures, written by shapelib -------------------------------------------------------

struct DbfField {
    // Name, dBase type letter, width and decimal places, passed as they are to
    // DBFAddNativeFieldType.
    QByteArray name;
    char type;
    int width;
    int decimals;
};

// The raw bytes of row r, column c as dBase stores them; an empty array leaves the value empty.
using DbfCell = std::function<QByteArray(int row, int column)>;

// ASSERTs in this void helper return from the helper only; the test records the failure and goes
// on.
void writeDbf(const QString& path, const QList<DbfField>& fields, int rows, const DbfCell& value)
{
    DBFHandle dbf = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/87");
    ASSERT_NE(dbf, nullptr);
    for (const DbfField& f : fields)
        ASSERT_GE(DBFAddNativeFieldType(dbf, f.name.constData(), f.type, f.width, f.decimals), 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < fields.size(); ++c) {
            const QByteArray bytes = value(r, c);
            // An empty cell becomes the dBase null for its field. Other bytes are written as they
            // are, so the caller gives the stored form, e.g. a right-justified number.
            if (bytes.isEmpty())
                DBFWriteNULLAttribute(dbf, r, c);
            else
                DBFWriteAttributeDirectly(dbf, r, c, const_cast<char*>(bytes.constData()));
        }
    DBFClose(dbf);
}

// --- Paradox fixtures, written by pxlib --------------------------------------------------------

// STATION, FREQ (the key), UNIQUE (the source's counter), POWER.
const QList<PxField> kParadoxFields{
    {"STATION", pxfAlpha, 24}, {"FREQ", pxfNumber, 8}, {"UNIQUE", pxfAutoInc, 4}, {"POWER", pxfLong, 4}};

// Row r: STATION "Px r", FREQ 6000.5 + r, the source counter 7000 + r and POWER r % 100; o holds
// each field's offset in the record.
void fillParadox(pxdoc_t* doc, char* rec, int r, const QList<int>& o)
{
    const QByteArray name = "Px " + QByteArray::number(r);
    PX_put_data_alpha(doc, rec + o[0], 24, const_cast<char*>(name.constData()));
    PX_put_data_double(doc, rec + o[1], 8, 6000.5 + r);
    PX_put_data_long(doc, rec + o[2], 4, 7000 + r);
    // For 500 rows POWER sums to 5 × (0 + 1 + ... + 99) = 5 × 4950 = 24750, the total the copy
    // test checks.
    PX_put_data_long(doc, rec + o[3], 4, r % 100);
}

// A progress sink that asks to cancel once the bar has moved `after` times.
class TCancelAfter : public TSilentImportProgress {
public:
    explicit TCancelAfter(int after) : after_(after) {}
    void position(qint64) override
    {
        // Once the count reaches `after`, cancel stays set, so the import stops at its next look
        // at the request.
        if (++moves_ >= after_)
            cancel = true;
    }

private:
    int after_;
    int moves_ = 0;
};

class CustomImportFiles {
public:
    QString path(const QString& name) const { return dir.filePath(name); }
    QString dbf(int rows = 500)
    {
        const QString p = path("stations.dbf");
        // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(WriteStationList(p, rows));
        return p;
    }
    QString db(int rows = 500)
    {
        const QString p = path("stations.db");
        writeDb(p, kParadoxFields, rows, fillParadox, 0, 2);
        return p;
    }
    // The files in the folder, sources aside.
    QStringList leftBehind() const
    {
        // Hidden files are listed too, so a working table left behind under its hidden name shows
        // up.
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll("stations.dbf");
        names.removeAll("stations.db");
        names.removeAll(".new.db-lock"); // the table's use lock, which stays beside it
        // Sorted so the comparison does not depend on the order of the directory listing.
        names.sort(Qt::CaseInsensitive);
        return names;
    }
    QTemporaryDir dir;
};

TCustomImport jobFor(const QString& source)
{
    auto opening = OpenForeignTable(source);
    EXPECT_TRUE(opening.table) << opening.error.toStdString();
    TSourceDefinition made = DefinitionFromSource(*opening.table);
    // The job as a user would start it: the definition and source fields exactly as
    // DefinitionFromSource made them.
    return {made.definition, made.sourceFields, {}};
}

} // namespace

// --- The definition from the source -----------------------------------------------------------

TEST(CustomImport, SourceFieldsBecomeTheDefinitionWithoutUnique)
{
    CustomImportFiles files;
    struct Expected {
        const char* name;
        std::uint8_t type;
        int width;
        const char* index;
    };
    struct Case {
        const char* what;
        QString source;
        QList<Expected> entries;
    };
    const Case cases[]{
        {"dBase", files.dbf(3),
         {{"STATION", kFieldTypeText, 30, ""},
          {"FREQ", kFieldTypeFloat, 0, ""},
          {"COUNTRY", kFieldTypeText, 20, ""},
          {"MODE", kFieldTypeText, 8, ""},
          {"HEARD", kFieldTypeDate, 0, ""}}},
        {"Paradox with a key", files.db(3),
         {{"STATION", kFieldTypeText, 24, "STATION;FREQ"},
          {"FREQ", kFieldTypeFloat, 0, ""},
          {"POWER", kFieldTypeInteger, 0, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto opening = OpenForeignTable(c.source);
        ASSERT_TRUE(opening.table) << opening.error.toStdString();
        const TSourceDefinition made = DefinitionFromSource(*opening.table);
        const TDBDefinition& d = made.definition;
        EXPECT_EQ(d.KindFlag, 0);
        // One selected entry per source field, e.g. 5 for the dBase fixture and 3 for the Paradox
        // one.
        EXPECT_EQ(d.SelectedCount, c.entries.size());
        // A definition made from a source has no roles and no role formats.
        for (int role = 0; role < kRoleSlots; ++role) {
            EXPECT_EQ(d.RoleField[role], -1);
            EXPECT_EQ(d.RoleFormat[role], -1);
        }
        QStringList names;
        for (int i = 0; i < c.entries.size(); ++i) {
            const TDBFieldDef& e = d.Fields[i];
            const Expected& x = c.entries[i];
            EXPECT_EQ(e.Name, x.name);
            EXPECT_EQ(e.DisplayName, x.name);
            EXPECT_EQ(e.FieldType, x.type) << x.name;
            EXPECT_EQ(e.Width, x.width) << x.name;
            // The Paradox key's two fields show up as one index, given on the entry of its first
            // field.
            EXPECT_EQ(e.IndexFields, x.index) << x.name;
            EXPECT_EQ(e.Selected, 1);
            EXPECT_EQ(e.Displayed, 1);
            EXPECT_EQ(e.Role, -1);
            // sourceFields ties entry i to the source field it is copied from.
            EXPECT_EQ(made.sourceFields[i], x.name);
            names << x.name;
        }
        // ignoreFields lists the source fields in entry order.
        EXPECT_EQ(made.ignoreFields, names);
        // The rest are blank entries numbered by their place.
        const int first = int(c.entries.size());
        EXPECT_EQ(d.Fields[first].Name, QString("Custom%1").arg(first + 1));
        // Entry 48 is the 49th and last place; unfilled, it stays a blank entry that is not
        // selected.
        EXPECT_EQ(d.Fields[48].Name, "Custom49");
        EXPECT_EQ(d.Fields[48].Selected, 0);
        EXPECT_TRUE(made.sourceFields[first].isEmpty());
        EXPECT_TRUE(made.notes.isEmpty()) << made.notes.join('\n').toStdString();
    }
}

TEST(Sqlite3Tool, CustomImportKeepsFortyNineFieldsAndNamesTheRest)
{
    CustomImportFiles files;
    QList<DbfField> fields;
    for (int i = 1; i <= 52; ++i)
        fields << DbfField{"F" + QByteArray::number(i), 'C', 4, 0};
    // 53 fields: F1..F52 with UNIQUE inserted at index 10. UNIQUE is not taken over, so F11 moves
    // to entry 10, F1..F49 fill the 49 places, and F50..F52 are named in the note.
    fields.insert(10, DbfField{"UNIQUE", 'N', 6, 0});
    const QString source = files.path("wide.dbf");
    // Each cell holds r * 100 + c with c the source column. In row 1, F1 (column 0) is 100, F11
    // (column 11, after UNIQUE) is 111 and F49 (column 49) is 149.
    writeDbf(source, fields, 2, [](int r, int c) { return QByteArray::number(r * 100 + c); });

    auto opening = OpenForeignTable(source);
    ASSERT_TRUE(opening.table);
    const TSourceDefinition made = DefinitionFromSource(*opening.table);
    EXPECT_EQ(made.definition.SelectedCount, 49);
    EXPECT_EQ(made.definition.Fields[10].Name, "F11");
    EXPECT_EQ(made.definition.Fields[48].Name, "F49");
    ASSERT_EQ(made.notes.size(), 1);
    EXPECT_TRUE(made.notes[0].endsWith("F50, F51, F52")) << made.notes[0].toStdString();

    // The 49 fields that fit are copied.
    const QString target = files.path("wide.db");
    TSilentImportProgress progress;
    const TImportResult result =
        ImportCustomTable({source, target}, {made.definition, made.sourceFields, {}}, progress);
    ASSERT_TRUE(result.completed) << result.error.toStdString();
    // 50 columns: the 49 copied fields plus the new table's own "UNIQUE".
    EXPECT_EQ(sqliteTool(target, "SELECT count(*) FROM pragma_table_info('data')"), "50");
    // "UNIQUE" 2 is the second source row, r = 1.
    EXPECT_EQ(sqliteTool(target, "SELECT \"F1\" || ',' || \"F11\" || ',' || \"F49\" FROM data WHERE \"UNIQUE\" = 2"),
              "100,111,149");
}

TEST(CustomImport, ModesAreTheDistinctTextsOfTheField)
{
    CustomImportFiles files;
    auto opening = OpenForeignTable(files.dbf(12));
    ASSERT_TRUE(opening.table);
    TSilentImportProgress progress;
    // Empty values are no mode; "AM" and "am" are one name.
    EXPECT_EQ(ReadSourceModes(*opening.table, "MODE", progress), QStringList({"AM", "CW", "LSB", "USB"}));
    // The field is found whatever the case of its name.
    EXPECT_EQ(ReadSourceModes(*opening.table, "mode", progress), QStringList({"AM", "CW", "LSB", "USB"}));
    // An unknown field gives no modes rather than an error.
    EXPECT_TRUE(ReadSourceModes(*opening.table, "NOSUCH", progress).isEmpty());
    // The source can be read again afterwards.
    QVariantList row;
    ASSERT_TRUE(opening.table->readRow(&row));
    EXPECT_EQ(row[0].toString(), "Station 0");
}

// --- The copy ---------------------------------------------------------------------------------

TEST(Sqlite3Tool, CustomImportCopiesTheRowsTheRuleLetsThrough)
{
    // Each case starts from the definition made from the source and changes it as a user would.
    using Change = std::function<void(TCustomImport&)>;
    struct Case {
        const char* what;
        bool paradox;
        Change change;
        qint64 written;
        qint64 skipped;
        const char* query;     // run on the new table by the sqlite3 tool
        const char* expected;
    };
    const auto entry = [](TCustomImport& job, const char* name) -> TDBFieldDef& {
        return job.definition.Fields[FindFieldByName(name, job.definition)];
    };
    const Case cases[]{
        {"500 Paradox rows numbered afresh", true, [](TCustomImport&) {}, 500, 0,
         "SELECT count(*), min(\"UNIQUE\"), max(\"UNIQUE\"), sum(\"POWER\") FROM data", "500|1|500|24750"},
        {"500 dBase rows, values as the source holds them", false, [](TCustomImport&) {}, 500, 0,
         "SELECT \"STATION\", \"FREQ\", \"COUNTRY\", \"MODE\" FROM data WHERE \"UNIQUE\" = 4", "Station 3|5003.25|ZAXXB|am"},
        {"ignore XX in COUNTRY, wherever it stands and in its own case only", false,
         [](TCustomImport& job) { job.ignore = {true, "XX", "COUNTRY"}; }, 333, 167,
         "SELECT sum(instr(\"COUNTRY\", 'XX') > 0), sum(\"COUNTRY\" = 'xx lower') FROM data", "0|83"},
        {"an empty ignore text matches nothing", false,
         [](TCustomImport& job) { job.ignore = {true, "", "COUNTRY"}; }, 500, 0, "SELECT count(*) FROM data", "500"},
        {"the rule is off", false, [](TCustomImport& job) { job.ignore = {false, "XX", "COUNTRY"}; }, 500, 0,
         "SELECT count(*) FROM data", "500"},
        {"a renamed field keeps the values of the field it was made from", false,
         [&](TCustomImport& job) {
             // The renamed entry still reads from the source field STATION; with MODE deselected,
             // the new table has no MODE column, which the count of 0 shows.
             entry(job, "STATION").Name = "NAME";
             entry(job, "MODE").Selected = 0;
         },
         500, 0, "SELECT \"NAME\" || '/' || (SELECT count(*) FROM pragma_table_info('data') WHERE name = 'MODE') FROM data "
                 "WHERE \"UNIQUE\" = 7", "Station 6/0"},
        {"a blank entry named after a source field takes its values", false,
         [&](TCustomImport& job) {
             entry(job, "COUNTRY").Selected = 0;
             // Custom10 is a blank entry. Named COUNTRY and selected, while the original COUNTRY
             // entry is off, it takes the source's COUNTRY values.
             TDBFieldDef& blank = entry(job, "Custom10");
             blank.Name = "COUNTRY";
             blank.Selected = 1;
         },
         500, 0, "SELECT \"COUNTRY\" FROM data WHERE \"UNIQUE\" = 3", "France"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, so no target or leftover from one case meets the next.
        CustomImportFiles files;
        const QString source = c.paradox ? files.db() : files.dbf();
        // The source's bytes before the import, to show that the import only reads it.
        const QByteArray before = fileBytes(source);
        TCustomImport job = jobFor(source);
        // The frequency and mode roles as the role page gives them.
        entry(job, "FREQ").Role = frFrequency;
        c.change(job);
        const QString target = files.path("new.db");
        TSilentImportProgress progress;
        TDBDefinition written;
        const TImportResult result = ImportCustomTable({source, target}, job, progress, &written);
        ASSERT_TRUE(result.completed) << result.error.toStdString();
        EXPECT_FALSE(result.cancelled);
        EXPECT_EQ(result.rowsWritten, c.written);
        EXPECT_EQ(result.rowsSkipped, c.skipped);
        // Every skipped row is listed, since 167 lines stay below the cap on listed lines.
        EXPECT_EQ(result.skipped.size(), c.skipped);
        if (c.skipped > 0) {
            EXPECT_EQ(result.skipped.first(), "Row 2: COUNTRY \"XX Unknown\" contains \"XX\"");
        }
        // Only the new table and its K00 side file remain: finish gave the working table the
        // target's name.
        EXPECT_EQ(files.leftBehind(), QStringList({"new.db", "new.K00"})) << files.leftBehind().join(' ').toStdString();
        EXPECT_EQ(sqliteTool(target, c.query), c.expected);
        EXPECT_EQ(fileBytes(source), before);
        // The definition beside the new table is the compacted one, the frequency role with it.
        TDBDefinition stored;
        ASSERT_TRUE(ReadDefinition(FindSideFile(target, kDefinitionExt), stored));
        EXPECT_EQ(stored.SelectedCount, written.SelectedCount);
        // The frequency role set on FREQ above survives the compaction on writing.
        EXPECT_EQ(stored.roleFieldName(frFrequency), "FREQ");
    }
}

TEST(CustomImport, AFailurePartWayLeavesNoNewTableAndKeepsTheOldOne)
{
    CustomImportFiles files;
    const QString source = files.dbf();
    const QString target = files.path("new.db");
    // An older database at the target, which the failed import must not touch.
    TDBDefinition old = StandardDefinition();
    CreateDatabaseTable(old, target);
    const QByteArray oldTable = fileBytes(target);
    const QByteArray oldDefinition = fileBytes(FindSideFile(target, kDefinitionExt));

    struct Case {
        const char* what;
        std::function<void(TCustomImport&)> change;
        const char* error;
    };
    const Case cases[]{
        // "Station 100" is the first station name longer than ten characters.
        {"a value longer than its field", [](TCustomImport& job) {
             // "Station 100" is the 101st source row, and the message counts rows from 1.
             job.definition.Fields[0].Width = 10;
         }, "The import stopped at row 101 of the source"},
        {"a text that is no number", [](TCustomImport& job) {
             // Entry 2 is COUNTRY in the dBase fixture; made a float, it fails on the first row's
             // text.
             job.definition.Fields[2].FieldType = kFieldTypeFloat;
             job.definition.Fields[2].Width = 0;
         }, "The import stopped at row 1 of the source"},
        {"a definition with a name twice", [](TCustomImport& job) {
             // Two entries named STATION make table creation fail before any row is read.
             job.definition.Fields[1].Name = "STATION";
         }, "The database cannot be created"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TCustomImport job = jobFor(source);
        c.change(job);
        TSilentImportProgress progress;
        const TImportResult result = ImportCustomTable({source, target}, job, progress);
        EXPECT_FALSE(result.completed);
        EXPECT_FALSE(result.cancelled);
        EXPECT_TRUE(result.error.startsWith(c.error)) << result.error.toStdString();
        // Reported as 0 even where rows had been written before the failure.
        EXPECT_EQ(result.rowsWritten, 0);
        EXPECT_EQ(fileBytes(target), oldTable);
        EXPECT_EQ(fileBytes(FindSideFile(target, kDefinitionExt)), oldDefinition);
        EXPECT_EQ(files.leftBehind(), QStringList({"new.db", "new.K00"})) << files.leftBehind().join(' ').toStdString();
    }
}

TEST(CustomImport, ACancelLeavesNothingBehind)
{
    CustomImportFiles files;
    const QString source = files.dbf(2000);
    // 2000 rows give the bar enough moves for a cancel from the third one on.
    TCancelAfter progress(3);
    const TImportResult result = ImportCustomTable({source, files.path("new.db")}, jobFor(source), progress);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.completed);
    EXPECT_TRUE(result.error.isEmpty());
    // No database existed at the target, so nothing is left: no new.db, no side file and no hidden
    // working table.
    EXPECT_TRUE(files.leftBehind().isEmpty()) << files.leftBehind().join(' ').toStdString();
}

// Records the bar as the progress page would show it.
class TRecordedBar : public TSilentImportProgress {
public:
    // Keeps the last maximum and the last position, as the progress page would end up showing
    // them.
    void range(qint64, qint64 maximum) override { this->maximum = maximum; }
    void position(qint64 value) override { last = value; }
    qint64 maximum = -1;
    qint64 last = -1;
};

TEST(CustomImport, ACancelPartWayKeepsTheOldDatabaseAndAWholeRunFillsTheBar)
{
    struct Case {
        const char* what;
        std::function<QString(CustomImportFiles&)> source;
    };
    const Case cases[]{
        {"dBase", [](CustomImportFiles& files) { return files.dbf(20000); }},
        {"Paradox", [](CustomImportFiles& files) { return files.db(20000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CustomImportFiles files;
        const QString source = c.source(files);
        const QString target = files.path("new.db");
        TDBDefinition old = StandardDefinition();
        CreateDatabaseTable(old, target);
        const QByteArray oldTable = fileBytes(target);
        const QByteArray oldDefinition = fileBytes(FindSideFile(target, kDefinitionExt));

        // Cancelled from the bar's third move: well inside the 20,000 rows.
        TCancelAfter cancelling(3);
        // The cancelled run and the whole run below share the source and the target.
        const TImportResult cancelled = ImportCustomTable({source, target}, jobFor(source), cancelling);
        EXPECT_TRUE(cancelled.cancelled);
        EXPECT_FALSE(cancelled.completed);
        EXPECT_EQ(fileBytes(target), oldTable);
        EXPECT_EQ(fileBytes(FindSideFile(target, kDefinitionExt)), oldDefinition);
        EXPECT_EQ(files.leftBehind(), QStringList({"new.db", "new.K00"})) << files.leftBehind().join(' ').toStdString();

        TRecordedBar bar;
        // Run to the end, the import replaces the older database at the target.
        const TImportResult whole = ImportCustomTable({source, target}, jobFor(source), bar);
        ASSERT_TRUE(whole.completed) << whole.error.toStdString();
        EXPECT_EQ(whole.rowsWritten, 20000);
        EXPECT_EQ(bar.maximum, 20000);
        // The bar ends at its maximum, here the 20,000 rows.
        EXPECT_EQ(bar.last, bar.maximum);
        EXPECT_NE(fileBytes(target), oldTable);
    }
}

TEST(CustomImport, SourcesThatCannotServeAreRefused)
{
    CustomImportFiles files;
    const QString paradox = files.db(5);
    const QByteArray before = fileBytes(paradox);
    const QString notATable = files.path("notes.dbf");
    QFile text(notATable);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some text, no table at all\n");
    text.close();
    struct Case {
        const char* what;
        QString source;
        QString target;
    };
    const Case cases[]{
        {"the source as its own target", paradox, paradox},
        {"a missing source", files.path("missing.dbf"), files.path("a.db")},
        {"a file that is no table", notATable, files.path("b.db")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TCustomImport job;
        // Only the Paradox file can be opened to make a job; the other cases run with an empty
        // job.
        if (QFileInfo(c.source).suffix() == "db")
            job = jobFor(c.source);
        TSilentImportProgress progress;
        const TImportResult result = ImportCustomTable({c.source, c.target}, job, progress);
        EXPECT_FALSE(result.completed);
        EXPECT_FALSE(result.error.isEmpty());
    }
    // The Paradox source is unchanged, even when it was given as its own target.
    EXPECT_EQ(fileBytes(paradox), before);
    QStringList left = files.leftBehind();
    // notes.dbf is the test's own text file, not something an import left.
    left.removeAll("notes.dbf");
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

TEST(Sqlite3Tool, CustomImportCopiesMemoAndBinaryValues)
{
    CustomImportFiles files;
    // dBase: a memo field whose texts lie in the ".dbt" (dBase III blocks of 512 bytes, 1A 1A
    // at the end of each text).
    const QString dbf = files.path("notes.dbf");
    writeDbf(dbf, {{"STATION", 'C', 12, 0}, {"NOTES", 'M', 10, 0}}, 3, [](int r, int c) {
        if (c == 0)
            return "St " + QByteArray::number(r);
        // The memo cell holds a block number right-justified to 10: row 0 points at block 1 and
        // row 2 at block 2, and row 1 has no memo.
        return r == 1 ? QByteArray() : QByteArray::number(r == 0 ? 1 : 2).rightJustified(10, ' ');
    });
    // Block 0, the file's first 512 bytes, is left as zeros.
    QByteArray dbt(512, '\0');
    for (const QByteArray& text : {QByteArray("Fair at dusk"), QByteArray(700, 'w')}) {
        dbt += text + "\x1a\x1a";
        // Pads with zeros to the next 512-byte boundary, and the outer % 512 gives 0 when already
        // aligned. "Fair at dusk" plus 0x1A 0x1A fills block 1 (512 → 1024), and the 700 'w' start
        // at block 2 and run on into block 3 (→ 2048).
        dbt.append(QByteArray((512 - dbt.size() % 512) % 512, '\0'));
    }
    {
        QFile memo(files.path("notes.dbt"));
        ASSERT_TRUE(memo.open(QIODevice::WriteOnly));
        memo.write(dbt);
    }
    // Paradox: a memo kept in the ".mb" and one in the record, and a blob.
    const QString db = files.path("blobs.db");
    // At 406 bytes this is the memo kept in the .mb; "Short" is the one kept in the record.
    const QByteArray longMemo = "Heard " + QByteArray(400, 'p');
    writeDb(db, {{"STATION", pxfAlpha, 12}, {"NOTES", pxfMemoBLOb, 20}, {"PIC", pxfBLOb, 12}}, 2,
            [&](pxdoc_t* doc, char* rec, int r, const QList<int>& o) {
                PX_put_data_alpha(doc, rec + o[0], 12, const_cast<char*>(r ? "Px 1" : "Px 0"));
                const QByteArray memo = r ? QByteArray("Short") : longMemo;
                PX_put_data_blob(doc, rec + o[1], 20, const_cast<char*>(memo.constData()), int(memo.size()));
                if (r == 0)
                    PX_put_data_blob(doc, rec + o[2], 12, const_cast<char*>("\x01\x02\xff pic data"), 12);
            },
            0, 0, files.path("blobs.mb"));

    struct Case {
        QString source;
        const char* query;
        QString expected;
    };
    const Case cases[] = {
        {dbf, "SELECT group_concat(coalesce(NOTES, '-'), '|') FROM data ORDER BY \"UNIQUE\"",
         QStringLiteral("Fair at dusk|-|") + QString(700, 'w')},
        {db, "SELECT NOTES FROM data WHERE STATION = 'Px 0'", QString::fromLatin1(longMemo)},
        {db, "SELECT NOTES FROM data WHERE STATION = 'Px 1'", QStringLiteral("Short")},
        // Bytes as the hex text the field page shows.
        {db, "SELECT PIC FROM data WHERE STATION = 'Px 0'", QStringLiteral("01 02 ff 20 70 69 63 20 64 61 74 61")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const QString target = QFileInfo(c.source).completeBaseName() + QStringLiteral("-new.db");
        const QString targetPath = files.path(target);
        // Each source is imported once, into a target named after it; the later cases query the
        // table already made.
        if (!QFile::exists(targetPath)) {
            TSilentImportProgress progress;
            const TImportResult result = ImportCustomTable({c.source, targetPath}, jobFor(c.source), progress);
            ASSERT_TRUE(result.completed) << result.error.toStdString();
        }
        EXPECT_EQ(sqliteTool(targetPath, c.query).toStdString(), c.expected.toStdString());
    }
}
