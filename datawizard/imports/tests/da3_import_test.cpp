// DA3 data files written here byte by byte from the file's layout (head, 412-byte station
// records, the tables behind them) in both layouts, imported and read back by the sqlite3 tool;
// damaged files (cut, huge or negative counts, length bytes beyond their fields, mode codes
// beyond the generic modes, bytes the code page does not define) refused or imported in part
// with a report; a cancelled or failed import leaves nothing behind.

#include "database/definition/db_definition.h"
#include "database/definition/db_side_files.h"
#include "datawizard/imports/da3_file.h"
#include "datawizard/imports/da3_import.h"
#include "datawizard/imports/tests/import_test_tools.h"
#include "platform/kdb/kdb.h"
#include "platform/records/le_codec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

using namespace kivo::dsi;
using namespace kivo::database;

namespace {

using kivo::dsi::test::pickListsOf;
using kivo::dsi::test::rolesOf;
using kivo::dsi::test::sqliteTool;

// A station as the file holds it; texts are Windows-1252 bytes.
struct Station {
    QByteArray group, country, station, language, location;
    qint32 latitude = 0, longitude = 0, power = 0, azimuth = 0, frequency = 0;
    quint8 mode = 0;
    double start = 0, stop = 0;
    quint8 days = 0, season = 0;
    QByteArray remarks;
    int stationLengthByte = -1;  // a length byte of its own for the station text
};

void put32(QByteArray& b, int at, qint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((quint32(v) >> (8 * i)) & 0xff);
}

// Writes the eight bytes of the double's bit pattern, lowest byte first, so the record holds the
// raw IEEE value. memcpy copies the bits without casting between pointer types.
void putDouble(QByteArray& b, int at, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        b[at + i] = char((bits >> (8 * i)) & 0xff);
}

// Writes a short string: one length byte, then up to capacity text bytes, so the field takes
// capacity + 1 bytes. For example, "Sweden" at capacity 20 gives a length byte of 6 and six bytes.
// The remaining 14 are not touched, so they keep the zeros da3File filled them with.
void putShort(QByteArray& b, int at, int capacity, const QByteArray& text, int lengthByte = -1)
{
    const int n = std::min<int>(int(text.size()), capacity);
    b[at] = char(lengthByte >= 0 ? lengthByte : n);
    for (int i = 0; i < n; ++i)
        b[at + 1 + i] = text[i];
}

// The offsets of a station record, from the file's layout.
void putStation(QByteArray& b, int record, const Station& s)
{
    // The head takes 20 bytes and each record 412. da3File puts station k in slot k + 1, so the
    // first station starts at 432 and slot 0 stays zero. With 2001 slots, the current layout's
    // tables begin at 20 + 2001 * 412 = 824432, as OlderLayoutMovesItsTablesToTheCurrentPlaces
    // reads.
    const int r = 20 + record * 412;
    putShort(b, r + 0, 4, s.group);
    putShort(b, r + 5, 20, s.country);
    putShort(b, r + 26, 31, s.station, s.stationLengthByte);
    putShort(b, r + 58, 9, s.language);
    putShort(b, r + 68, 27, s.location);
    put32(b, r + 96, s.latitude);
    put32(b, r + 100, s.longitude);
    put32(b, r + 104, s.power);
    put32(b, r + 108, s.azimuth);
    put32(b, r + 116, s.frequency);
    b[r + 120] = char(s.mode);
    putDouble(b, r + 124, s.start);
    putDouble(b, r + 132, s.stop);
    b[r + 140] = char(s.days);
    b[r + 153] = char(s.season);
    // The remarks take 1 + 255 bytes, from offset 154 up to 410 of the 412.
    putShort(b, r + 154, 255, s.remarks);
}

// A whole file: 904464 bytes, or 226464 for the older layout; the count as given.
QByteArray da3File(const QList<Station>& stations, bool older = false, std::optional<qint32> count = {})
{
    // The buffer is zero-filled, so unused slots, tables and unwritten gaps inside a record are
    // all zero. The count in the head can be set apart from the stations given, which lets tests
    // write damaged heads.
    QByteArray b(older ? 226464 : 904464, '\0');
    put32(b, 0, count.value_or(qint32(stations.size())));
    for (int k = 0; k < stations.size(); ++k)
        putStation(b, k + 1, stations[k]);
    return b;
}

// QFile's WriteOnly mode truncates, so each call replaces what an earlier test case wrote at the
// same path.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// 09:30 and 10:45 on some day, as day counts.
constexpr double kNineThirty = 46000.0 + 9.5 / 24;
constexpr double kTenFortyFive = 46000.0 + 10.75 / 24;

// Only the station name varies with n. With days 0x15 (bits 0, 2 and 4) the row shows "1.3.5..";
// mode 1 shows AM; season 4 shows an empty text; 9580000 shows as FREQ 9580.0.
Station radio(int n)
{
    Station s;
    s.group = "BC";
    s.country = "Sweden";
    s.station = "Radio " + QByteArray::number(n);
    s.language = "English";
    s.location = "H\xf6rby";  // ö in Windows-1252
    s.latitude = 56;
    s.longitude = 13;
    s.power = 500000;
    s.azimuth = 240;
    s.frequency = 9580000;
    s.mode = 1;
    s.start = kNineThirty;
    s.stop = kTenFortyFive;
    s.days = 0x15;
    s.season = 4;
    s.remarks = "Relay";
    return s;
}

// Each test gets its own temporary folder. import() writes the bytes to source() and imports them
// into target() with a progress that reports nothing.
class DA3Test : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString source() const { return dir.filePath("STATIONS.DA3"); }
    QString target() const { return dir.filePath("Kivo3.db"); }
    TImportResult import(const QByteArray& bytes)
    {
        writeFile(source(), bytes);
        TSilentImportProgress progress;
        return ImportDA3({source(), target()}, progress);
    }
    // The files in the folder other than the source. Tests use this to check that a refused,
    // cancelled or failed import created no files.
    QStringList filesLeft() const
    {
        QStringList files = QDir(dir.path()).entryList(QDir::Files);
        files.removeAll("STATIONS.DA3");
        return files;
    }
};

// Encodes a record and checks its offsets against the ones putStation uses. The mode byte at 120
// directly follows the frequency at 116, and the remarks length byte at 154 directly follows the
// season at 153.
TEST(DA3Record, SizeAndOffsetsFollowTheFile)
{
    TDA3StationRecord record;
    record.Station = QByteArray("\x03" "ABC", 4);
    record.Frequency = 9580000;
    record.Mode = 5;
    record.Start = 0.25;
    record.Days = 0x7f;
    record.Season = 3;
    record.Remarks = QByteArray("\x01" "R", 2);
    const QByteArray bytes = kivo::records::encodeRecord(record);
    ASSERT_EQ(bytes.size(), 412);
    kivo::records::RecordReader at(bytes);
    at.seek(26);
    EXPECT_EQ(at.u8(), 3);
    at.seek(116);
    EXPECT_EQ(at.i32(), 9580000);
    EXPECT_EQ(at.u8(), 5);
    at.seek(124);
    EXPECT_EQ(at.f64(), 0.25);
    at.seek(140);
    EXPECT_EQ(at.u8(), 0x7f);
    at.seek(153);
    EXPECT_EQ(at.u8(), 3);
    EXPECT_EQ(at.u8(), 1);
    EXPECT_EQ(at.u8(), 'R');
}

// Bit i of the days byte gives the digit i + 1, and '.' otherwise; 0x80 sets only bit 7, so all
// seven places are dots. Times round to the nearest minute. A value that is not a finite,
// representable day count gives an empty text.
TEST(DA3Values, DaysSeasonsAndTimes)
{
    EXPECT_EQ(DA3DaysText(0x15), "1.3.5..");
    EXPECT_EQ(DA3DaysText(0x7f), "1234567");
    EXPECT_EQ(DA3DaysText(0x80), ".......");
    const QStringList seasons{"", "Summer", "Winter", "All Year", "", ""};
    for (int s = 0; s < seasons.size(); ++s)
        EXPECT_EQ(DA3SeasonText(std::uint8_t(s == 5 ? 255 : s)), seasons[s]) << s;
    EXPECT_EQ(DA3TimeText(kNineThirty), "0930");
    EXPECT_EQ(DA3TimeText(0.0), "0000");
    EXPECT_EQ(DA3TimeText(23.999999999), "0000");  // a hair before midnight rounds to it
    EXPECT_EQ(DA3TimeText(std::numeric_limits<double>::quiet_NaN()), "");
    EXPECT_EQ(DA3TimeText(1e300), "");
}

// The data is written in the current layout and then cut short. Station 1 at offset 432 survives
// every cut. Below 300000 bytes the file is read as the older layout, and its count is held to
// 500. Either way the block is widened to the current 904464 bytes.
TEST_F(DA3Test, LayoutFollowsTheFileSize)
{
    // A count of 600 is more than the older layout's 500 records: the size alone decides.
    struct Case {
        int size;
        bool older;
        int stations;
    };
    for (const Case c : {Case{299999, true, 500}, Case{300000, false, 600}, Case{226464, true, 500}}) {
        QByteArray bytes = da3File({radio(1)}, false, 600);
        bytes.truncate(c.size);
        writeFile(source(), bytes);
        const TDA3Block block = ReadDA3File(source());
        EXPECT_EQ(block.olderLayout, c.older) << c.size;
        EXPECT_EQ(block.stationCount, c.stations) << c.size;
        EXPECT_EQ(block.block.size(), 904464);
        EXPECT_EQ(block.station(1).Frequency, 9580000);
    }
}

TEST_F(DA3Test, OlderLayoutMovesItsTablesToTheCurrentPlaces)
{
    // Each probe goes into one of the older layout's tables near its end. The read-back checks
    // that every table lands whole at its current offset. A grows from 500 to 2000 ints, and the
    // rows of C grow from 501 to 2001 entries, so the C3 and D offsets shift by more than a fixed
    // amount.
    QByteArray older = da3File({radio(1), radio(2)}, true);
    put32(older, 206432, 11);                  // A[0]
    put32(older, 208432 + 499 * 4, 22);        // B[499]
    put32(older, 210432 + 2 * 501 * 4 + 500 * 4, 33);  // C3[500]
    put32(older, 222456 + 500 * 8 + 4, 44);    // second of D[500]
    writeFile(source(), older);
    const TDA3Block block = ReadDA3File(source());
    ASSERT_TRUE(block.error.isEmpty());
    auto at = [&](int offset) {
        kivo::records::RecordReader r(block.block);
        r.seek(offset);
        return r.i32();
    };
    EXPECT_EQ(at(824432), 11);
    EXPECT_EQ(at(832432 + 499 * 4), 22);
    EXPECT_EQ(at(840432 + 2 * 2001 * 4 + 500 * 4), 33);
    EXPECT_EQ(at(888456 + 500 * 8 + 4), 44);
    EXPECT_EQ(block.stationCount, 2);
    // The station field comes back raw: the length byte 7, "Radio 2", then zeros up to the field's
    // 1 + 31 bytes.
    EXPECT_EQ(block.station(2).Station, QByteArray("\x07" "Radio 2").leftJustified(32, '\0'));
}

// The second station changes the values that get converted: frequency, mode 3, season 1 and all
// seven days. Each conversion can then be checked against the first station's row.
TEST(Sqlite3Tool, DA3StationsBecomeRowsWithTheirDefinition)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("LIST.DA3"), target = dir.filePath("Kivo3.db");
    Station other = radio(2);
    other.frequency = 6000000;
    other.mode = 3;
    other.season = 1;
    other.days = 0x7f;
    writeFile(source, da3File({radio(1), other}));
    TSilentImportProgress progress;
    const TImportResult result = ImportDA3({source, target}, progress);
    ASSERT_TRUE(result.completed) << result.error.toStdString();
    EXPECT_EQ(result.rowsWritten, 2);
    EXPECT_EQ(result.rowsSkipped, 0);
    EXPECT_TRUE(result.skipped.isEmpty()) << result.skipped.join('\n').toStdString();
    EXPECT_EQ(progress.lines, (QStringList{"Reading DA3 File", "Copying Records ...", "Building Indices ... Last Step"}));

    // UNIQUE numbers the stations from 1 in file order. FREQ is the file value divided by 1000.
    // Times appear as HHMM, and days, season and mode appear as their texts; season 4 gives an
    // empty SEASON.
    EXPECT_EQ(sqliteTool(target, "SELECT \"UNIQUE\", FREQ, START, STOP, STATION, LOCATION, LANGUAGE, LATITUDE, LONGITUDE, "
                                 "COUNTRY, POWER, AZIMUTH, DAYS, \"GROUP\", SEASON, MODE, REMARKS FROM data ORDER BY \"UNIQUE\""),
              QString::fromUtf8("1|9580.0|0930|1045|Radio 1|Hörby|English|56|13|Sweden|500000|240|1.3.5..|BC||AM|Relay\n"
                                "2|6000.0|0930|1045|Radio 2|Hörby|English|56|13|Sweden|500000|240|1234567|BC|Summer|AMS Upper|Relay"));
    // There are eight indexes. LANGUAGE is the only one checked for its fields, which are
    // LANGUAGE, STATION and START.
    EXPECT_EQ(sqliteTool(target, "SELECT group_concat(name, ' ') FROM (SELECT name FROM kdb_indexes ORDER BY name)"),
              "COUNTRY FREQ GROUP LANGUAGE LOCATION START STATION STOP");
    EXPECT_EQ(sqliteTool(target, "SELECT fields FROM kdb_indexes WHERE name = 'LANGUAGE'"), "LANGUAGE;STATION;START");

    // The definition as the database window reads it: nothing in it to repair.
    TDBDefinition d;
    QStringList problems;
    ASSERT_TRUE(ReadDefinition(FindSideFile(target, kDefinitionExt), d, &problems));
    EXPECT_EQ(problems, QStringList());
    EXPECT_EQ(d.KindFlag, 0);
    EXPECT_EQ(d.ReadOnly, 0);
    // All 17 fields are selected, in the same order as the SELECT above.
    EXPECT_EQ(d.SelectedCount, 17);
    QStringList names, labels;
    for (int i = 0; i < d.SelectedCount; ++i) {
        names << d.Fields[i].Name;
        labels << d.Fields[i].DisplayName;
        EXPECT_EQ(d.Fields[i].FixedName, 1);
        EXPECT_EQ(d.Fields[i].Displayed, 1);
    }
    EXPECT_EQ(names.join(' '), "UNIQUE FREQ START STOP STATION LOCATION LANGUAGE LATITUDE LONGITUDE COUNTRY POWER "
                               "AZIMUTH DAYS GROUP SEASON MODE REMARKS");
    EXPECT_EQ(labels.join(','), "UNIQUE,Frequency,Start,Stop,Station,Location,Language,Lat,Lon,Country,Power,Beam,"
                                "Day of Week,Group,Season,Mode,Remarks");
    EXPECT_EQ(pickListsOf(d), "STATION LOCATION LANGUAGE COUNTRY GROUP SEASON MODE");
    // Fields[4] is STATION and Fields[1] is FREQ.
    EXPECT_EQ(d.Fields[4].Width, 36);
    EXPECT_EQ(d.Fields[1].Required, 1);
    EXPECT_EQ(rolesOf(d), "FREQ:0/1 MODE:1/-1 START:2/1 STOP:3/1 LOCATION:4/-1 LATITUDE:5/0 LONGITUDE:6/0 POWER:7/0 AZIMUTH:8/-1 DAYS:9/-1");
    // Mode slot i holds code i + 1 for twelve modes, and slot 12 is empty. That is why code 13
    // below counts as no mode.
    EXPECT_EQ(d.Modes[0].Name, "AM");
    EXPECT_EQ(d.Modes[0].ModeCode, 1);
    EXPECT_EQ(d.Modes[11].Name, "WFM");
    EXPECT_EQ(d.Modes[11].ModeCode, 12);
    EXPECT_EQ(d.Modes[12].Name, "");
}

// Reads the last table row to confirm that the third station of an older-layout file arrives.
TEST_F(DA3Test, OlderLayoutImports)
{
    const TImportResult result = import(da3File({radio(1), radio(2), radio(3)}, true));
    ASSERT_TRUE(result.completed) << result.error.toStdString();
    EXPECT_EQ(result.rowsWritten, 3);
    kivo::kdb::Table table;
    table.open(target(), kivo::kdb::OpenMode::ReadOnly);
    table.last();
    EXPECT_EQ(table.fieldByName("STATION").asString(), "Radio 3");
}

// Damaged files: refused with a message, or imported as far as they hold with a report.
TEST_F(DA3Test, DamagedFilesAreRefusedOrImportedInPart)
{
    // A count beyond 2000 is held to the layout's 2000 slots. The 1999 zero records after the one
    // station are then imported as rows as well.
    QByteArray huge = da3File({radio(1)}, false, std::numeric_limits<qint32>::max());
    QByteArray negative = da3File({radio(1)}, false, -5);
    // The count claims 10 records, but the cut keeps the head, slot 0 and slots 1 to 3 whole, plus
    // 100 bytes of slot 4. Only the three stations are imported.
    QByteArray cut = da3File({radio(1), radio(2), radio(3)}, false, 10);
    cut.truncate(20 + 4 * 412 + 100);  // records 1 .. 3 whole, a part of record 4
    QByteArray longer = da3File({radio(1)});
    // Bytes past the 904464 of the layout are not read, and this is reported.
    longer.append(QByteArray(5000, '\x55'));
    struct Case {
        const char* name;
        QByteArray bytes;
        bool refused;
        int rows;
        const char* report;
    };
    const Case cases[] = {
        {"empty", QByteArray(), true, 0, "no DA3 file"},
        {"head only", QByteArray(100, '\0'), true, 0, "no DA3 file"},
        {"count beyond the records", huge, false, 2000, "more than its 2000 records"},
        {"negative count", negative, false, 0, "no station was read"},
        {"cut inside the records", cut, false, 3, "holds 3 whole"},
        {"longer than the layout", longer, false, 1, "the rest was not read"},
        {"all bytes 0xff", QByteArray(904464, '\xff'), false, 0, "station count of -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TImportResult result = import(c.bytes);
        if (c.refused) {
            EXPECT_FALSE(result.completed);
            EXPECT_TRUE(result.error.contains(c.report)) << result.error.toStdString();
            EXPECT_EQ(filesLeft(), QStringList());
            continue;
        }
        ASSERT_TRUE(result.completed) << result.error.toStdString();
        EXPECT_EQ(result.rowsWritten, c.rows);
        EXPECT_TRUE(result.skipped.join('\n').contains(c.report)) << result.skipped.join('\n').toStdString();
        kivo::kdb::Table table;
        table.open(target(), kivo::kdb::OpenMode::ReadOnly);
        EXPECT_EQ(table.recordCount(), c.rows);
    }
}

// Values that cannot be right are cut or left empty, reported, and the station is kept.
TEST_F(DA3Test, BadValuesAreCutOrLeftEmptyAndReported)
{
    Station longLength = radio(1);
    // The length byte claims 200 bytes. Only the field's 31 are used for the name, and the
    // overlong length is reported.
    longLength.stationLengthByte = 200;  // spills into LANGUAGE's place
    longLength.station = "Radio One";
    Station badMode = radio(2);
    badMode.mode = 13;
    Station undefinedByte = radio(3);
    // Byte 0x81 has no character in Windows-1252, so it is read as U+FFFD and counted in the
    // report.
    undefinedByte.country = "Swe\x81" "den";
    Station longLocation = radio(4);
    // The file's field holds all 27 bytes, but the table's LOCATION keeps 25, so the last two are
    // cut and reported.
    longLocation.location = "Abcdefghijklmnopqrstuvwxyz!";  // 27 characters, the field holds 25
    Station noTime = radio(5);
    noTime.start = std::numeric_limits<double>::infinity();

    const TImportResult result = import(da3File({longLength, badMode, undefinedByte, longLocation, noTime}));
    ASSERT_TRUE(result.completed) << result.error.toStdString();
    EXPECT_EQ(result.rowsWritten, 5);
    EXPECT_EQ(result.rowsSkipped, 0);
    const QString report = result.skipped.join('\n');
    for (const char* expected : {"Station 1: the length byte of STATION (200) exceeds its 31 characters",
                                 "Station 2: mode code 13 is no mode; MODE left empty",
                                 "Station 3: 1 characters are not defined in code page CP1252",
                                 "Station 4: LOCATION \"Abcdefghijklmnopqrstuvwxyz!\" cut to 25 characters",
                                 "Station 5: START is no time; left empty"})
        EXPECT_TRUE(report.contains(QString::fromUtf8(expected))) << expected << "\n" << report.toStdString();

    kivo::kdb::Table table;
    table.open(target(), kivo::kdb::OpenMode::ReadOnly);
    QStringList rows;
    // left(10) keeps only the start of STATION, so the check for the first station covers just its
    // name.
    for (table.first(); !table.eof(); table.next())
        rows << table.fieldByName("STATION").asString().left(10) + "|" + table.fieldByName("MODE").asString() + "|" +
                    table.fieldByName("COUNTRY").asString() + "|" + table.fieldByName("LOCATION").asString() + "|" +
                    table.fieldByName("START").asString();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].section('|', 0, 1), "Radio One|AM");
    EXPECT_EQ(rows[1].section('|', 1, 1), "");
    EXPECT_EQ(rows[2].section('|', 2, 2), QString::fromUtf8("Swe\uFFFDden"));
    EXPECT_EQ(rows[3].section('|', 3, 3), "Abcdefghijklmnopqrstuvwxy");
    EXPECT_EQ(rows[4].section('|', 4, 4), "");
}

TEST_F(DA3Test, CancelOrFailureLeavesNothingBehind)
{
    QList<Station> many;
    for (int i = 1; i <= 300; ++i)
        many << radio(i);
    writeFile(source(), da3File(many));
    // What a database of that name left beside it stays as it was until an import completes.
    writeFile(SideFileName(target(), kViewStateExt), "old view");
    const QStringList before = filesLeft();

    TSilentImportProgress cancelling;
    // The cancel flag is set before the import starts, so the result must say cancelled and not
    // completed.
    cancelling.cancel = true;
    const TImportResult cancelled = ImportDA3({source(), target()}, cancelling);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(cancelled.completed);
    EXPECT_EQ(filesLeft(), before);

    TSilentImportProgress progress;
    // The target's folder does not exist, so writing fails after the source has been read.
    const TImportResult failed = ImportDA3({source(), dir.filePath("no/such/folder/Kivo3.db")}, progress);
    EXPECT_FALSE(failed.completed);
    EXPECT_FALSE(failed.error.isEmpty());
    EXPECT_EQ(filesLeft(), before);

    // A missing source must fail with a read message and create nothing.
    const TImportResult missing = ImportDA3({dir.filePath("MISSING.DA3"), target()}, progress);
    EXPECT_TRUE(missing.error.contains("Cannot read the DA3 file")) << missing.error.toStdString();
    EXPECT_EQ(filesLeft(), before);
}

} // namespace
