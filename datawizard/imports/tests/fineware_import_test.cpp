// Fineware lists: the rows of a record's slots, the import of tables written through shapelib
// read back by the sqlite3 tool and the table layer, the definition beside them, damaged and
// foreign tables, a cancel, and a list of 50,000 frequencies.

#include "database/definition/db_definition.h"
#include "datawizard/core/database_creation.h"
#include "datawizard/imports/fineware_import.h"
#include "datawizard/imports/tests/import_test_tools.h"
#include "datawizard/imports/tests/list_fixtures.h"
#include "platform/kdb/kdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo::dsi;
using namespace kivo::dsi::fixtures;
using namespace kivo::database;

namespace {

// The sqlite3 tool's answer, as a text GoogleTest shows in full when it differs.
std::string sqlite(const QString& file, const QString& command)
{
    return kivo::dsi::test::sqliteTool(file, command).toStdString();
}

// Every field except the slots gets a fixed value, so the station, times, language, country, notes
// and target in the expected rows below come from here unless a test overrides them; a record has
// no frequency until a slot is set.
FinewareRecordValues station(const char* id, const char* start, const char* end)
{
    FinewareRecordValues r;
    r.id = id;
    r.start = start;
    r.end = end;
    r.abbr = "D";
    r.lang = "German,English";
    r.country = "Germany";
    r.notes = "via Nauen";
    r.target = "EU/NA";
    return r;
}

// Each test gets its own temporary directory holding the source table and the database; left()
// includes hidden files, so any working or side file an import leaves behind shows up in the
// comparison with the source alone.
struct Files {
    QTemporaryDir dir;
    QString source() const { return dir.filePath("swupdate.dbf"); }
    QString target() const { return dir.filePath("fineware.db"); }
    TImportRequest request() const { return {source(), target()}; }
    QStringList left() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST(FinewareRows, SlotsBecomeRows)
{
    TFinewareRecord record;
    record.id = "Deutsche Welle, Berlin";
    record.start = "0930";
    record.end = "1030";
    record.abbr = "D";
    record.language = "German,English";
    record.country = "Germany";
    record.notes = "via Nauen";
    record.target = "EU/NA/AF";
    // Six slots are set but only 0 and 2 become rows: 0 kHz and -5 kHz are dropped without a note,
    // while the unreadable "9.x5" is the single problem reported.
    record.perSlot[0] = {9500.0, "Nauen,D", "A", 270, 500};
    record.perSlot[1] = {0.0, "Julich", "U", 90, 100};
    record.perSlot[2] = {11700.0, "", "U", 45, 250};
    record.perSlot[4] = {QString("9.x5"), "", "", {}, {}};
    record.perSlot[5] = {-5.0, "Site", "", {}, {}};

    QStringList problems;
    // Rows come out in slot order here: slot 0 gives 9500 and slot 2 gives 11700.
    const QList<TFinewareRow> rows = FinewareRowsOf(record, &problems);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_DOUBLE_EQ(rows[0].freq, 9500);
    EXPECT_DOUBLE_EQ(rows[1].freq, 11700);
    for (const TFinewareRow& row : rows) {
        // Commas and slashes become spaces, so "Deutsche Welle, Berlin" keeps two spaces, and a
        // four-digit time gets a dot after its hours.
        EXPECT_EQ(row.station, "Deutsche Welle  Berlin");
        EXPECT_EQ(row.start, "09.30");
        EXPECT_EQ(row.end, "10.30");
        EXPECT_EQ(row.language, "German English");
        EXPECT_EQ(row.country, "Germany");
        EXPECT_EQ(row.itu, "D");
        EXPECT_EQ(row.remarks, "via Nauen");
        EXPECT_EQ(row.target, "EU NA AF");
    }
    EXPECT_EQ(rows[0].location, "Nauen D");
    // The slot's 500 becomes 500000, so power is stored as the slot's value times 1000.
    EXPECT_EQ(rows[0].power, QVariant(qlonglong(500000)));
    EXPECT_EQ(rows[0].azimuth, QVariant(qlonglong(270)));
    EXPECT_EQ(rows[0].mode, "A");
    // No site: no location, power or beam, whatever the slot gives.
    EXPECT_TRUE(rows[1].location.isEmpty());
    EXPECT_TRUE(rows[1].power.isNull());
    EXPECT_TRUE(rows[1].azimuth.isNull());
    EXPECT_EQ(rows[1].mode, "U");
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("9.x5")) << problems[0].toStdString();
}

TEST(FinewareRows, TimesAndModeCodes)
{
    // A time is trimmed and gets a dot after its first two characters: " 0015 " gives "00.15", a
    // single "9" gives "9.", and an empty time stays empty.
    const std::pair<const char*, const char*> times[]{
        {"0930", "09.30"}, {"2400", "24.00"}, {"", ""}, {"9", "9."}, {" 0015 ", "00.15"}};
    for (const auto& [in, out] : times)
        EXPECT_EQ(FinewareTime(in), out) << in;

    // Only an exact "L" or "U" maps to 6 or 5; lower case, empty and longer names all fall back to
    // 1.
    const std::pair<const char*, int> codes[]{{"L", 6}, {"U", 5}, {"A", 1}, {"l", 1}, {"", 1}, {"LSB", 1}};
    for (const auto& [name, code] : codes)
        EXPECT_EQ(FinewareModeCode(name), code) << name;
}

// A small list: rows, numbers in frequency, start and station order, and the definition.
TEST(Sqlite3Tool, FinewareListBecomesDatabase)
{
    Files files;
    FinewareRecordValues dw = station("Deutsche Welle, Berlin", "0930", "1030");
    // Slot 1 has frequency 0 and gives no row; slot 2 has no site, so its row gets no location,
    // power or beam.
    dw.slot[0] = {"11700.00", "Nauen", "U", "270", "500"};
    dw.slot[1] = {"0", "Julich", "A", "90", "100"};
    dw.slot[2] = {"9500.00", {}, "L", "45", "250"};
    FinewareRecordValues rnz = station("RNZI", "0600", "0700");
    rnz.target = "PA";
    // RNZI fills only slot 9, which still gives a row; the third record fills no slot and is the
    // one skipped.
    rnz.slot[9] = {"9500.00", "Rangitaiki", "A", "10", "100"};
    FinewareRecordValues empty = station("No Frequencies", "0000", "0100");
    ASSERT_TRUE(WriteFinewareTable(files.source(), {dw, rnz, empty}));

    TSilentImportProgress progress;
    const TImportResult result = ImportFineware(files.request(), progress);
    ASSERT_TRUE(result.completed) << result.error.toStdString();
    // Three rows: two from Deutsche Welle's usable slots and one from RNZI.
    EXPECT_EQ(result.rowsWritten, 3);
    EXPECT_EQ(result.rowsSkipped, 1);
    EXPECT_EQ(result.skipped.filter("Record 3: no frequency above 0").size(), 1) << result.skipped.join('\n').toStdString();
    for (const char* line : {"Building A Working Copy of Fineware Database...", "Copying Records ...",
                             "Restructuring Database ... ", "Building Indices ... Last Step"})
        EXPECT_TRUE(progress.lines.contains(line)) << line;

    // Both 9500 kHz rows share a frequency, so start time decides: RNZI at 06.00 gets 1 before
    // Deutsche Welle at 09.30, and 11700 kHz comes last as 3. RNZI keeps COUNTRY Germany from
    // station(), and its 100 becomes 100000.
    EXPECT_EQ(sqlite(files.target(),
                  "SELECT \"UNIQUE\", FREQ, STATION, START, \"END\", LOCATION, COUNTRY, TARGET, LANGUAGE, ITU, "
                  "REMARKS, POWER, AZIMUTH, STATUS, MODE FROM data ORDER BY \"UNIQUE\""),
        "1|9500.0|RNZI|06.00|07.00|Rangitaiki|Germany|PA|German Englis|D|via Nauen|100000|10||A\n"
        "2|9500.0|Deutsche Welle  Berlin|09.30|10.30||Germany|EU NA|German Englis|D|via Nauen||||L\n"
        "3|11700.0|Deutsche Welle  Berlin|09.30|10.30|Nauen|Germany|EU NA|German Englis|D|via Nauen|500000|270||U");
    // LANGUAGE holds 13 characters: "German English" is cut, with a note for each row.
    EXPECT_EQ(result.skipped.filter("LANGUAGE \"German English\" cut to 13 characters").size(), 3)
        << result.skipped.join('\n').toStdString();

    kivo::kdb::Table table;
    // The table layer sees nine indexes; the LANGUAGE index sorts further by station and start,
    // and field 0, the row number, is an integer.
    table.open(files.target(), kivo::kdb::OpenMode::ReadOnly);
    EXPECT_EQ(table.indexNames(), (QStringList{"FREQ", "STATION", "LOCATION", "ITU", "COUNTRY", "START", "END",
                                               "LANGUAGE", "TARGET"}));
    EXPECT_EQ(table.indexDef("LANGUAGE").fields, (QStringList{"LANGUAGE", "STATION", "START"}));
    EXPECT_EQ(table.fieldDefs().value(0).type, kivo::kdb::FieldType::Integer);
    table.close();

    TDBDefinition definition;
    // The definition is a side file found from the database path; it marks the list read-only,
    // selects all 15 columns and shows END as "Stop".
    ASSERT_TRUE(ReadDefinition(DefinitionFileOf(files.target()), definition));
    EXPECT_EQ(definition.KindFlag, 0);
    EXPECT_EQ(definition.LookupLocation, 1);
    EXPECT_EQ(definition.ReadOnly, 1);
    EXPECT_EQ(definition.SelectedCount, 15);
    EXPECT_EQ(definition.Fields[4].Name, "END");
    EXPECT_EQ(definition.Fields[4].DisplayName, "Stop");
    EXPECT_EQ(definition.Fields[5].Width, 23);
    QStringList picked;
    for (const TDBFieldDef& f : definition.Fields)
        if (f.PickList)
            picked << f.Name;
    EXPECT_EQ(picked, (QStringList{"STATION", "LOCATION", "COUNTRY", "TARGET", "LANGUAGE", "MODE"}));
    EXPECT_EQ(definition.roleFieldName(frFrequency), "FREQ");
    EXPECT_EQ(definition.roleFormat(frFrequency), 1);
    EXPECT_EQ(definition.roleFieldName(frStop), "END");
    EXPECT_EQ(definition.roleFieldName(frPower), "POWER");
    // The list has no latitude column, so that role names no field.
    EXPECT_EQ(definition.roleFieldName(frLatitude), "");
    // Modes are sorted by name, A, L, U, with the codes FinewareModeCode gives them; an empty name
    // at index 3 follows the last one used.
    EXPECT_EQ(definition.Modes[0].Name, "A");
    EXPECT_EQ(definition.Modes[0].ModeCode, 1);
    EXPECT_EQ(definition.Modes[1].Name, "L");
    EXPECT_EQ(definition.Modes[1].ModeCode, 6);
    EXPECT_EQ(definition.Modes[2].Name, "U");
    EXPECT_EQ(definition.Modes[2].ModeCode, 5);
    EXPECT_EQ(definition.Modes[3].Name, "");
}

// More distinct modes than the definition's table holds: twenty get entries, the rest are
// listed; none is written past the table.
TEST(FinewareImport, ModeTableHoldsTwenty)
{
    Files files;
    QList<FinewareRecordValues> records;
    // Twenty-five letters A to Y, one per record with distinct frequencies 5000 to 5024, give 25
    // modes, five more than the table's twenty.
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    for (std::size_t i = 0; i < letters.size(); ++i) {
        FinewareRecordValues r = station("Station", "0000", "0100");
        r.slot[0] = {std::to_string(5000 + i), "Site", std::string(1, letters[i]), "0", "1"};
        records << r;
    }
    ASSERT_TRUE(WriteFinewareTable(files.source(), records));
    TSilentImportProgress progress;
    const TImportResult result = ImportFineware(files.request(), progress);
    ASSERT_TRUE(result.completed) << result.error.toStdString();
    EXPECT_EQ(result.rowsWritten, 25);
    // The modes past the twentieth, U to Y, are named in the report instead of the definition.
    EXPECT_TRUE(result.skipped.join('\n').contains("U, V, W, X, Y")) << result.skipped.join('\n').toStdString();
    TDBDefinition definition;
    ASSERT_TRUE(ReadDefinition(DefinitionFileOf(files.target()), definition));
    EXPECT_EQ(definition.Modes[0].Name, "A");
    // Entries 0 to 19 hold A to T in order; L, the twelfth letter, sits at index 11 with code 6.
    EXPECT_EQ(definition.Modes[19].Name, "T");
    EXPECT_EQ(definition.Modes[11].ModeCode, 6);  // L
}

// Damaged and foreign sources: imported as far as they hold, with a report, or refused
// without leaving a table behind.
TEST(FinewareImport, DamagedSources)
{
    // Each case writes its own source, then states whether the import completes, how many rows it
    // writes and a text its report or error must hold.
    struct Case {
        const char* name;
        std::function<void(const QString& path)> write;
        bool completes;
        qint64 rows;
        const char* reportPart;
    };
    // Two records, the first with a station name byte beyond ASCII, written under the given
    // language driver so the code page matters to the text read.
    auto writeTwo = [](const QString& path, const char* ldid) {
        FinewareRecordValues a = station("R\xe9publique", "0100", "0200");
        a.slot[0] = {"6000.00", "Issoudun", "A", "1", "2"};
        FinewareRecordValues b = station("Other", "0100", "0200");
        b.slot[0] = {"7000.00", "Site", "A", "1", "2"};
        ASSERT_TRUE(WriteFinewareTable(path, {a, b}, ldid));
    };
    const Case cases[]{
        {"not a number in a frequency field",
         [](const QString& path) {
             // Slot 0's frequency is not a number and is reported by its text; slot 1's unreadable
             // beam "zz" does not cost the row, so one row is written.
             FinewareRecordValues r = station("Bad", "0100", "0200");
             r.slot[0] = {"12x4.5", "Site", "A", "1", "2"};
             r.slot[1] = {"7000.00", "Site", "A", "zz", "2"};
             ASSERT_TRUE(WriteFinewareTable(path, {r}));
         },
         true, 1, "12x4.5"},
        {"unknown language driver",
         [&](const QString& path) { writeTwo(path, "LDID/250"); }, true, 2, "0xfa"},
        {"cut inside the rows",
         [&](const QString& path) {
             // Cutting 200 bytes from the end leaves the second record incomplete, so only one row
             // is written; the empty report part only requires some report, since every text
             // contains the empty string.
             writeTwo(path, "LDID/87");
             QFile file(path);
             ASSERT_TRUE(file.resize(file.size() - 200));
         },
         true, 1, ""},
        {"no frequency fields",
         [](const QString& path) { ASSERT_TRUE(WriteFinewareTable(path, {station("A", "0100", "0200")}, "LDID/87", 0)); },
         false, 0, "FR01"},
        {"empty file", [](const QString& path) { ASSERT_TRUE(WriteFile(path, {})); }, false, 0, ""},
        {"text, not a table",
         [](const QString& path) { ASSERT_TRUE(WriteFile(path, QByteArray("ID,FREQ\nBBC,6195\n").repeated(40))); },
         false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files files;
        c.write(files.source());
        TSilentImportProgress progress;
        const TImportResult result = ImportFineware(files.request(), progress);
        EXPECT_EQ(result.completed, c.completes) << result.error.toStdString();
        EXPECT_EQ(result.rowsWritten, c.rows);
        const QString report = result.completed ? result.skipped.join('\n') : result.error;
        EXPECT_FALSE(report.isEmpty());
        EXPECT_TRUE(report.contains(c.reportPart)) << report.toStdString();
        // A refused import must leave the directory as it found it, holding the source alone.
        if (!c.completes) {
            EXPECT_EQ(files.left(), QStringList{"swupdate.dbf"});
        }
    }
}

TEST(FinewareImport, TextIsReadInTheTablesCodePage)
{
    Files files;
    FinewareRecordValues r = station("R\x82publique", "0100", "0200");  // CP850: e acute
    r.slot[0] = {"6000.00", "Issoudun", "A", "1", "2"};
    // LDID/2 names the table's code page, so the import decodes the 0x82 byte by it and the
    // database holds é.
    ASSERT_TRUE(WriteFinewareTable(files.source(), {r}, "LDID/2"));
    TSilentImportProgress progress;
    ASSERT_TRUE(ImportFineware(files.request(), progress).completed);
    kivo::kdb::Table table;
    table.open(files.target(), kivo::kdb::OpenMode::ReadOnly);
    table.first();
    EXPECT_EQ(table.fieldByName("STATION").asString(), QString::fromUtf8("République"));
}

// Counts position reports and requests a cancel from the given count onward: with 3, left_ goes 2,
// 1, 0 and cancel is set at the third report.
class CancelAfter : public TSilentImportProgress {
public:
    explicit CancelAfter(int positions) : left_(positions) {}
    void position(qint64) override
    {
        if (--left_ <= 0)
            cancel = true;
    }

private:
    int left_;
};

// A cancel while copying leaves nothing, and a database that was there before is replaced
// only by a finished import.
TEST(FinewareImport, CancelLeavesNoTable)
{
    Files files;
    QList<FinewareRecordValues> records;
    for (int i = 0; i < 200; ++i) {
        FinewareRecordValues r = station("S", "0100", "0200");
        r.slot[0] = {std::to_string(3000 + i), "Site", "A", "1", "2"};
        records << r;
    }
    ASSERT_TRUE(WriteFinewareTable(files.source(), records));
    // The cancel comes at the third position report; the import must then count as cancelled
    // rather than failed, with no error text and only the source left.
    CancelAfter progress(3);
    const TImportResult result = ImportFineware(files.request(), progress);
    EXPECT_FALSE(result.completed);
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(files.left(), QStringList{"swupdate.dbf"});
}

// Ten frequencies in each of 5,000 records: 50,000 rows numbered 1 .. 50,000 in frequency
// order, with the frequencies written in the opposite order.
TEST(Sqlite3Tool, FinewareFiftyThousandRows)
{
    Files files;
    QList<FinewareRecordValues> records;
    // Record i, slot s holds 60000 - (10i + s): record 0 slot 0 is 60000 and record 4999 slot 9 is
    // 10001, so all 50,000 frequencies differ and fall as the records go on.
    for (int i = 0; i < 5000; ++i) {
        FinewareRecordValues r = station(("Station " + std::to_string(i)).c_str(), "0100", "0200");
        for (int s = 0; s < 10; ++s)
            r.slot[std::size_t(s)] = {std::to_string(60000 - (i * 10 + s)) + ".00", "Site", "A", "1", "2"};
        records << r;
    }
    ASSERT_TRUE(WriteFinewareTable(files.source(), records));
    TSilentImportProgress progress;
    const TImportResult result = ImportFineware(files.request(), progress);
    ASSERT_TRUE(result.completed) << result.error.toStdString();
    EXPECT_EQ(result.rowsWritten, 50000);
    EXPECT_EQ(sqlite(files.target(), "SELECT count(*), count(DISTINCT \"UNIQUE\"), min(\"UNIQUE\"), max(\"UNIQUE\") FROM data"),
        "50000|50000|1|50000");
    // Counts rows whose number differs from their rank by frequency; 0 means the numbering follows
    // frequency exactly.
    EXPECT_EQ(sqlite(files.target(),
                  "SELECT count(*) FROM (SELECT \"UNIQUE\" AS u, row_number() OVER (ORDER BY FREQ) AS n FROM data) "
                  "WHERE u <> n"),
        "0");
    // The lowest frequency, 10001, belongs to the last record written, so number 1 goes to Station
    // 4999.
    EXPECT_EQ(sqlite(files.target(), "SELECT STATION FROM data WHERE \"UNIQUE\" = 1"), "Station 4999");
}

} // namespace
