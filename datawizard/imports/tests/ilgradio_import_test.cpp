// ILGRadio tables written here through shapelib with the list's field names, imported and read
// back by the sqlite3 tool: the row rules (what is no station, the cleaning of the texts, times,
// areas, status and mode letters), the coordinates and power, the renumbering of a list larger
// than its first number, the definition; damaged and foreign tables refused or imported in
// part with a report; the source never written; a cancel leaves nothing behind.

#include "database/definition/db_definition.h"
#include "database/definition/db_side_files.h"
#include "datawizard/imports/ilgradio_import.h"
#include "datawizard/imports/tests/import_test_tools.h"
#include "platform/kdb/kdb.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <shapefil.h>

#include <gtest/gtest.h>

using namespace kivo::dsi;
using namespace kivo::database;

namespace {

using kivo::dsi::test::pickListsOf;
using kivo::dsi::test::rolesOf;
using kivo::dsi::test::sqliteTool;

// One dBase field: its name, type letter ('N' number, 'C' text), width and decimal places, as
// passed to shapelib.
struct Column {
    const char* name;
    char type;
    int width;
    int decimals;
};

// The fields of an ILGRadio table.
const QList<Column> kIlgColumns{
    {"FREQ", 'N', 8, 1}, {"STATION", 'C', 40, 0}, {"LOCATION", 'C', 30, 0}, {"ITU", 'C', 3, 0},
    {"LANGUAGE", 'C', 20, 0}, {"COUNTRY", 'C', 20, 0}, {"DAYS", 'C', 7, 0}, {"UTC", 'C', 9, 0},
    {"LATI", 'C', 5, 0}, {"LONGI", 'C', 6, 0}, {"POWER", 'C', 6, 0}, {"REMARKS", 'C', 40, 0},
    {"AZI", 'C', 3, 0}, {"NA", 'C', 2, 0}, {"CA", 'C', 2, 0}, {"SA", 'C', 2, 0}, {"EU", 'C', 2, 0},
    {"AF", 'C', 2, 0}, {"ME", 'C', 2, 0}, {"AS", 'C', 2, 0}, {"AU", 'C', 2, 0}, {"PA", 'C', 2, 0},
    {"STATUS", 'C', 1, 0}, {"MOD", 'C', 1, 0}, {"PROGRAM", 'C', 25, 0},
};

using Row = QMap<QByteArray, QByteArray>;  // field name -> the bytes the file holds

// A table of `columns` and `rows` (fields a row does not name stay empty), the code page given
// by a language driver byte ("LDID/87" is Windows-1252).
void writeDbf(const QString& path, const QList<Column>& columns, const QList<Row>& rows, const char* codePage = "LDID/87")
{
    // The code page string goes into the header as the table's language driver, so each test
    // chooses which code page the import must read.
    DBFHandle dbf = DBFCreateEx(QFile::encodeName(path).constData(), codePage);
    ASSERT_NE(dbf, nullptr);
    for (const Column& c : columns)
        ASSERT_GE(DBFAddNativeFieldType(dbf, c.name, c.type, c.width, c.decimals), 0);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < columns.size(); ++c) {
            const QByteArray value = rows[r].value(columns[c].name);
            // Empty values are written as NULL; the rest go in as raw bytes without conversion, so
            // a test controls every byte, including those beyond ASCII, and texts longer than a
            // field are cut to its width.
            if (value.isEmpty())
                DBFWriteNULLAttribute(dbf, r, c);
            else
                DBFWriteAttributeDirectly(dbf, r, c, const_cast<char*>(value.constData()));
        }
    }
    // Closing writes the header and record count, so the table is complete only after this call.
    DBFClose(dbf);
}

// A row with every field filled; its 4800N and 01627E read as 48 and 16, and its POWER 100 as
// 100000 watts in the expected rows.
Row ilgStation(const QByteArray& freq, const QByteArray& name, const QByteArray& utc = "0930-1030")
{
    return Row{{"FREQ", freq}, {"STATION", name}, {"LOCATION", "Moosbrunn"}, {"ITU", "AUT"}, {"LANGUAGE", "German"},
               {"COUNTRY", "Austria"}, {"DAYS", "1234567"}, {"UTC", utc}, {"LATI", "4800N"}, {"LONGI", "01627E"},
               {"POWER", "100"}, {"REMARKS", "Relay"}, {"AZI", "315"}, {"EU", "EU"}, {"STATUS", "C"}, {"MOD", "D"},
               {"PROGRAM", "News"}};
}

// SHA-1 of the file's bytes, or an empty array when it cannot be opened, so a file missing both
// before and after still compares equal.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1) : QByteArray();
}

// Each test gets its own temporary directory; filesLeft() lists what is there besides the source,
// so a refused or cancelled import can be checked to leave nothing of its own.
class ILGRadioTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString source() const { return dir.filePath("ilgradio.dbf"); }
    QString target() const { return dir.filePath("ILG.db"); }
    TImportResult import()
    {
        TSilentImportProgress progress;
        return ImportILGRadio({source(), target()}, progress);
    }
    QStringList filesLeft() const
    {
        QStringList files = QDir(dir.path()).entryList(QDir::Files);
        files.removeAll("ilgradio.dbf");
        return files;
    }
};

TEST(ILGRadioValues, CoordinatesAndPower)
{
    struct Coordinate {
        const char* text;
        int latitude;
        int longitude;
    };
    // Each text is read both as a latitude and as a longitude, and in every case here the other
    // reading gives 0. Thirty minutes round up (4530N is 46, 4529N is 45), 0010N gives 1, 17945W
    // gives -180, and out-of-range, unmarked, empty or non-digit texts give 0.
    for (const Coordinate c : {Coordinate{"4530N", 46, 0}, Coordinate{"4530S", -46, 0}, Coordinate{"0010N", 1, 0},
                               Coordinate{"9130N", 0, 0}, Coordinate{"4529N", 45, 0}, Coordinate{"4530", 0, 0},
                               Coordinate{"", 0, 0}, Coordinate{"N", 0, 0}, Coordinate{"45x0N", 0, 0},
                               Coordinate{"01230E", 0, 13}, Coordinate{"17945W", 0, -180}, Coordinate{"18000E", 0, 180},
                               Coordinate{"18030E", 0, 0}, Coordinate{"00000W", 0, -1}}) {
        EXPECT_EQ(IlgLatitude(c.text), c.latitude) << c.text;
        EXPECT_EQ(IlgLongitude(c.text), c.longitude) << c.text;
    }
    struct Power {
        const char* text;
        int watts;
    };
    // Power is kilowatts turned into whole watts: 0.25 gives 250 and 0.0004 rounds to 0, while
    // empty, non-numeric, overflowing and NaN texts give 1.
    for (const Power p : {Power{"100", 100000}, Power{"0.25", 250}, Power{" 2.5 ", 2500}, Power{"0.0004", 0},
                          Power{"", 1}, Power{"kW", 1}, Power{"1e30", 1}, Power{"nan", 1}}) {
        EXPECT_EQ(IlgPower(p.text), p.watts) << p.text;
    }
}

TEST(Sqlite3Tool, ILGRadioRowsBecomeStationsWithTheirDefinition)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("ilgradio.dbf"), target = dir.filePath("ILG.db");

    // This row exercises the cleaning: its comma and the language's comma and slash become spaces,
    // NA, EU and PA count as target areas while CA's "XX" does not, N becomes "Not Confirmed",
    // "n/a" gives beam -999, 4830N rounds to 49, 0.5 kW gives 500 watts, and MOD T with remarks
    // "LSB only" gives mode L.
    Row full = ilgStation("9870", "Radio Austria, Intl.", "2300-0030");
    full["LANGUAGE"] = "Ger,Eng/Fre";
    full["NA"] = "NA";
    full["PA"] = "PA";
    full["CA"] = "XX";
    full["STATUS"] = "N";
    full["MOD"] = "T";
    full["REMARKS"] = "LSB only";
    full["AZI"] = "n/a";
    full["LATI"] = "4830N";
    full["POWER"] = "0.5";
    // This row keeps its place but loses its damaged texts: "Station..X", "A..B" and the "##"
    // fields come out empty, status Q gives no status and MOD S gives U.
    Row spoiled = ilgStation("6155", "Station..X");
    spoiled["LOCATION"] = "##";
    spoiled["COUNTRY"] = "A..B";
    spoiled["ITU"] = "##";
    spoiled["LANGUAGE"] = "##";
    spoiled["STATUS"] = "Q";
    spoiled["MOD"] = "S";
    // Two more rows at 6155 kHz: MOD T gives U, and an empty MOD leaves MODE empty.
    Row upper = ilgStation("6155", "Alpha");
    upper["MOD"] = "T";
    Row plain = ilgStation("6155", "Alpha", "0800-0900");
    plain["MOD"] = "";
    // Rows 2 to 8 are the ones skipped, each for the reason beside it; the report counts rows from
    // 1.
    const QList<Row> rows{
        full,                                  // kept
        ilgStation("30001", "Too High"),          // above 30 MHz
        ilgStation("9580", "#Comment"),           // a comment line
        ilgStation("9580", "A/B"),                // holds "/"
        ilgStation("9580", "x=y"),                // holds "="
        ilgStation("9580", ""),                   // no station
        ilgStation("9580", "\xe9tranger"),        // starts beyond ASCII
        ilgStation("", "No Frequency"),           // no frequency
        spoiled, upper, plain,                 // kept
    };
    writeDbf(source, kIlgColumns, rows);

    TSilentImportProgress progress;
    const TImportResult result = ImportILGRadio({source, target}, progress);
    ASSERT_TRUE(result.completed) << result.error.toStdString();
    EXPECT_EQ(result.rowsWritten, 4);
    EXPECT_EQ(result.rowsSkipped, 7);
    const QString report = result.skipped.join('\n');
    for (const char* expected : {"Row 2 skipped: 30001 kHz is above 30 MHz", "Row 3 skipped: the station \"#Comment\" holds \"#\"",
                                 "Row 6 skipped: no station", "Row 7 skipped: the station \"étranger\" starts with a character beyond ASCII",
                                 "Row 8 skipped: no frequency"})
        EXPECT_TRUE(report.contains(QString::fromUtf8(expected))) << expected << "\n" << report.toStdString();
    // The progress lines must come in exactly this order, trailing spaces included.
    EXPECT_EQ(progress.lines, (QStringList{"Building Working Copy of ILGRadio Database ... ", "Copying Records ...",
                                           "Restructuring Database ... ", "Building Indices ... Last Step"}));

    // Numbered 1 .. 4 in frequency, start and station order.
    EXPECT_EQ(sqliteTool(target, "SELECT \"UNIQUE\", FREQ, STATION, START, \"END\", LOCATION, COUNTRY, TARGET, LANGUAGE, ITU, "
                                 "REMARKS, LATITUDE, LONGITUDE, POWER, AZIMUTH, DAYS, STATUS, MODE, PROGRAM FROM data ORDER BY \"UNIQUE\""),
              "1|6155.0|Alpha|08.00|09.00|Moosbrunn|Austria|EU|German|AUT|Relay|48|16|100000|315|1234567|Confirmed||News\n"
              "2|6155.0||09.30|10.30|||EU|||Relay|48|16|100000|315|1234567||U|News\n"
              "3|6155.0|Alpha|09.30|10.30|Moosbrunn|Austria|EU|German|AUT|Relay|48|16|100000|315|1234567|Confirmed|U|News\n"
              "4|9870.0|Radio Austria  Intl.|23.00|00.30|Moosbrunn|Austria|NA EU PA|Ger Eng Fre|AUT|LSB only|49|16|500|-999|1234567|Not Confirmed|L|News");
    // In the rows above, the 08.00 row leads at 6155 kHz and at 09.30 the empty station sorts
    // before Alpha; kdb_indexes holds each index with its fields joined by semicolons.
    EXPECT_EQ(sqliteTool(target, "SELECT group_concat(name || '=' || fields, ' ') FROM (SELECT * FROM kdb_indexes ORDER BY name)"),
              "COUNTRY=COUNTRY;STATION;FREQ END=END;STATION;FREQ FREQ=FREQ;START;STATION ITU=ITU;STATION;FREQ "
              "LANGUAGE=LANGUAGE;STATION;START LOCATION=LOCATION;STATION;FREQ PROGRAM=PROGRAM;STATION;START;FREQ "
              "REMARKS=REMARKS;STATION;START;FREQ START=START;STATION;FREQ STATION=STATION;START;FREQ TARGET=TARGET;STATION;START");

    // The definition as the database window reads it: nothing in it to repair.
    TDBDefinition d;
    QStringList problems;
    // The definition is found beside the database by its side-file extension; ReadDefinition lists
    // anything it must repair in problems.
    ASSERT_TRUE(ReadDefinition(FindSideFile(target, kDefinitionExt), d, &problems));
    EXPECT_EQ(problems, QStringList());
    EXPECT_EQ(d.ReadOnly, 1);
    EXPECT_EQ(d.SelectedCount, 19);
    QStringList names;
    // The first SelectedCount fields are the 19 columns, in the data table's order.
    for (int i = 0; i < d.SelectedCount; ++i) {
        names << d.Fields[i].Name + ":" + d.Fields[i].DisplayName;
    }
    EXPECT_EQ(names.join(' '), "UNIQUE:UNIQUE FREQ:Frequency STATION:Station START:Start END:Stop LOCATION:Location "
                               "COUNTRY:Country TARGET:Target LANGUAGE:Language ITU:ITU REMARKS:Remarks LATITUDE:Lat "
                               "LONGITUDE:Lon POWER:Power AZIMUTH:Beam DAYS:Day of Week STATUS:Status MODE:Mode PROGRAM:Program");
    EXPECT_EQ(pickListsOf(d), "STATION LOCATION COUNTRY TARGET LANGUAGE MODE");
    // Field 0, UNIQUE, is a required integer.
    EXPECT_EQ(d.Fields[0].FieldType, kFieldTypeInteger);
    EXPECT_EQ(d.Fields[0].Required, 1);
    EXPECT_EQ(rolesOf(d), "FREQ:0/1 MODE:1/-1 START:2/0 END:3/0 LOCATION:4/-1 LATITUDE:5/0 LONGITUDE:6/0 POWER:7/0 AZIMUTH:8/-1 DAYS:9/-1");
    // The modes in sorted order: the empty one, then L and U, with their codes.
    QStringList modes;
    // Keeps named entries and the first entry even when empty, dropping the unused entries after
    // them; the leading "=0" shows the empty mode sorts first with code 0.
    for (const TDBModeEntry& m : d.Modes)
        if (!m.Name.isEmpty() || m.ModeCode != 0 || modes.isEmpty())
            modes << m.Name + "=" + QString::number(m.ModeCode);
    EXPECT_EQ(modes.join(' '), "=0 L=6 U=5");
}

TEST_F(ILGRadioTest, OtherFieldNamesOfTheList)
{
    // ADM for ITU, PROGRAMME for PROGRAM, no MOD (MODE stays empty) and no STATUS.
    QList<Column> columns;
    // Every ILGRadio column except these four, plus ADM, PROGRAMME and a column the import does
    // not read.
    for (const Column& c : kIlgColumns)
        if (QByteArray(c.name) != "ITU" && QByteArray(c.name) != "PROGRAM" && QByteArray(c.name) != "MOD" &&
            QByteArray(c.name) != "STATUS")
            columns << c;
    columns << Column{"ADM", 'C', 3, 0} << Column{"PROGRAMME", 'C', 25, 0} << Column{"UNUSED", 'C', 5, 0};
    Row row = ilgStation("7220", "Radio X");
    row["ADM"] = "HNG";
    row["PROGRAMME"] = "Music";
    // Lists come with names in capitals, as DOS wrote them.
    writeDbf(source(), columns, {row});
    // The file is renamed to capitals and that path is handed to the import, which must open it as
    // given.
    const QString capitals = dir.filePath("ILGRADIO.DBF");
    ASSERT_TRUE(QFile::rename(source(), capitals));
    TSilentImportProgress progress;
    const TImportResult result = ImportILGRadio({capitals, target()}, progress);
    ASSERT_TRUE(result.completed) << result.error.toStdString();
    kivo::kdb::Table table;
    table.open(target(), kivo::kdb::OpenMode::ReadOnly);
    table.first();
    EXPECT_EQ(table.fieldByName("ITU").asString(), "HNG");
    EXPECT_EQ(table.fieldByName("PROGRAM").asString(), "Music");
    // Without MOD and STATUS the texts stay empty, and the definition's mode table starts with the
    // empty mode, code 0.
    EXPECT_EQ(table.fieldByName("MODE").asString(), "");
    EXPECT_EQ(table.fieldByName("STATUS").asString(), "");
    TDBDefinition d;
    ASSERT_TRUE(ReadDefinition(FindSideFile(target(), kDefinitionExt), d));
    EXPECT_EQ(d.Modes[0].Name, "");
    EXPECT_EQ(d.Modes[0].ModeCode, 0);
}

// More rows than the first number the import gives (60001): the renumbering meets every old
// number on its way, and still gives each row its place.
TEST(Sqlite3Tool, ILGRadioLargeListIsNumberedInFrequencyOrder)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("ilgradio.dbf"), target = dir.filePath("ILG.db");
    // Frequencies 1000 + (7919i mod 29000) stay between 1000 and 29999 and each comes two or three
    // times, and stations repeat every 1000 rows, so the order has many ties that the starts (1000
    // to 2399) and names must break.
    constexpr int kRows = 60500;
    QList<Row> rows;
    for (int i = 0; i < kRows; ++i) {
        Row r{{"FREQ", QByteArray::number(1000 + (i * 7919) % 29000)},
              {"STATION", "Station " + QByteArray::number(i % 1000)},
              {"UTC", QByteArray::number(1000 + i % 1400).rightJustified(4, '0') + "-2359"}};
        rows << r;
    }
    // A heading after them is skipped, so 60501 rows are read and 60500 written.
    rows << ilgStation("9580", "#Heading");
    writeDbf(source, kIlgColumns, rows);

    TSilentImportProgress progress;
    const TImportResult result = ImportILGRadio({source, target}, progress);
    ASSERT_TRUE(result.completed) << result.error.toStdString();
    EXPECT_EQ(result.rowsWritten, kRows);
    EXPECT_EQ(result.rowsSkipped, 1);
    EXPECT_EQ(sqliteTool(target, "SELECT COUNT(*), MIN(\"UNIQUE\"), MAX(\"UNIQUE\"), COUNT(DISTINCT \"UNIQUE\") FROM data"),
              QStringLiteral("%1|1|%1|%1").arg(kRows));
    // UNIQUE is checked against the rank by frequency, start and station, both texts without case;
    // UNIQUE itself breaks any remaining tie, so rows equal in all three never count as misplaced.
    EXPECT_EQ(sqliteTool(target, "SELECT COUNT(*) FROM (SELECT \"UNIQUE\" AS u, ROW_NUMBER() OVER (ORDER BY FREQ, START "
                                 "COLLATE NOCASE, STATION COLLATE NOCASE, \"UNIQUE\") AS r FROM data) WHERE u <> r"),
              "0");
}

// Damaged and foreign tables: refused with a message, or imported as far as they hold with a
// report; the source is never written.
TEST_F(ILGRadioTest, DamagedAndForeignTablesAreRefusedOrImportedInPart)
{
    // A refused case names a text the error must hold; a case imported in part gives the rows
    // written and a text of the report.
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        bool refused;
        int rows;
        const char* report;
    };
    const QList<Row> three{ilgStation("6000", "A"), ilgStation("7000", "B"), ilgStation("8000", "C")};
    const Case cases[] = {
        {"no such file", [](const QString&) {}, true, 0, ""},
        {"not a table", [](const QString& p) { QFile f(p); f.open(QIODevice::WriteOnly); f.write("FREQ,STATION\n9580,X\n"); }, true, 0, ""},
        {"no FREQ field",
         [](const QString& p) { writeDbf(p, {{"STATION", 'C', 20, 0}}, {Row{{"STATION", "X"}}}); }, true, 0, "no field FREQ"},
        {"cut inside the rows",
         [&three](const QString& p) {
             // The last of the three rows loses 100 bytes, so two rows are read and the report
             // says the rest is missing.
             writeDbf(p, kIlgColumns, three);
             QFile f(p);
             f.open(QIODevice::ReadWrite);
             f.resize(f.size() - 100);  // the last row cut
         },
         false, 2, "the rest is missing"},
        {"unknown code page",
         [&three](const QString& p) { writeDbf(p, kIlgColumns, three, "LDID/222"); }, false, 3, "language driver 0xde is unknown"},
        {"only a few of the list's fields",
         [](const QString& p) {
             // Only FREQ and STATION: the row is still imported, and the report names missing
             // fields, LATI among them.
             writeDbf(p, {{"FREQ", 'N', 8, 1}, {"STATION", 'C', 20, 0}}, {Row{{"FREQ", "6000"}, {"STATION", "X"}}});
         },
         false, 1, "The table has no field LATI"},
        {"texts longer than their fields",
         [](const QString& p) {
             // The 42-character name is cut to the field's 40 when written and then to 36 by the
             // import; the report quotes the 40 characters the file holds.
             Row r = ilgStation("6000", "A station name much longer than thirty-six");
             // An unreadable nine-character UTC does not cost the row.
             r["UTC"] = "123456789";
             writeDbf(p, kIlgColumns, {r});
         },
         false, 1, "STATION \"A station name much longer than thirty-s\" cut to 36 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the source first keeps one case's file from reaching the next; for "no such
        // file" none is written.
        QFile::remove(source());
        c.make(source());
        // Hashes before and after show the import never writes the source, even when it is missing
        // or damaged.
        const QByteArray before = fileHash(source());
        const TImportResult result = import();
        EXPECT_EQ(fileHash(source()), before);
        if (c.refused) {
            EXPECT_FALSE(result.completed);
            EXPECT_FALSE(result.error.isEmpty());
            EXPECT_TRUE(result.error.contains(c.report)) << result.error.toStdString();
            // A refused import leaves no database or side file.
            EXPECT_EQ(filesLeft(), QStringList());
            continue;
        }
        ASSERT_TRUE(result.completed) << result.error.toStdString();
        EXPECT_EQ(result.rowsWritten, c.rows);
        EXPECT_TRUE(result.skipped.join('\n').contains(c.report)) << result.skipped.join('\n').toStdString();
    }
}

TEST_F(ILGRadioTest, CancelLeavesNothingBehind)
{
    QList<Row> rows;
    for (int i = 0; i < 500; ++i)
        rows << ilgStation(QByteArray::number(6000 + i), "Radio");
    writeDbf(source(), kIlgColumns, rows);
    QFile old(target());  // a database of that name: replaced only by a complete import
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old database");
    old.close();
    TSilentImportProgress progress;
    // Cancel is requested before the import starts, so no row is written, the old database text
    // survives unchanged and no working file stays beside it.
    progress.cancel = true;
    const TImportResult result = ImportILGRadio({source(), target()}, progress);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.rowsWritten, 0);
    EXPECT_EQ(filesLeft(), QStringList({"ILG.db"}));
    QFile kept(target());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old database");
}

} // namespace
