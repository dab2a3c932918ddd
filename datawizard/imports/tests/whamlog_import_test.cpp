// WHAMLOG.DAT: the position converters, the columns of a line, the import of files written
// from the column layout read back by the sqlite3 tool, hostile lines, the bar on a long
// file, a cancel and a file of 50,000 stations.

#include "database/definition/db_definition.h"
#include "datawizard/core/database_creation.h"
#include "datawizard/imports/tests/import_test_tools.h"
#include "datawizard/imports/tests/list_fixtures.h"
#include "datawizard/imports/whamlog_import.h"
#include "platform/kdb/kdb.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo::dsi;
using namespace kivo::dsi::fixtures;
using namespace kivo::database;

namespace {

// The sqlite3 tool's answer, as a text GoogleTest shows in full when it differs.
std::string whamlogSqlite(const QString& file, const QString& command)
{
    return kivo::dsi::test::sqliteTool(file, command).toStdString();
}

// Each test gets its own temporary folder holding the source WHAMLOG.DAT and the target wham.db.
// The folder and its contents go away with the object, and left() lists every file still there,
// hidden ones included, so a test can check what an import leaves behind.
struct WhamlogFiles {
    QTemporaryDir dir;
    QString source() const { return dir.filePath("WHAMLOG.DAT"); }
    QString target() const { return dir.filePath("wham.db"); }
    TImportRequest request() const { return {source(), target()}; }
    QStringList left() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

// These are a full station's values, read back by the Columns test as freq, station, city, state,
// country, power, hours, latitude and longitude. Tests copy it and change one value to build a bad
// line.
const WhamValues kWabc{"770", "WABC", "New York", "NY", "US", "50000", "U", "N40 52", "W074 04"};

TEST(WhamPositions, Converters)
{
    // The latitude cases: "N40 42" rounds up to 41 and "S33 52" gives -34. A lowercase or unknown
    // letter, or missing or non-numeric degrees, give -999. Bad minutes ("N40 xx") only skip the
    // rounding, "N95 00" is capped at 90, "N-5 00" becomes 0 and "N00 30" rounds up to 1.
    const std::pair<const char*, int> latitudes[]{
        {"N40 42", 41}, {"N40 29", 40}, {"S33 52", -34}, {"", -999}, {"X40 42", -999}, {"n40 42", -999},
        {"N4x 00", -999}, {"N40 xx", 40}, {"N90 45", 90}, {"N95 00", 90}, {"N-5 00", 0}, {"N", -999},
        {"N00 30", 1}};
    for (const auto& [text, degrees] : latitudes)
        EXPECT_EQ(WhamLatitude(text), degrees) << text;
    // Longitudes take three degree digits. "W179 59" rounds to 180 and gives -180, "E200 00" is
    // capped at 180, "N040 00" has a latitude letter and gives -999, and "W07" has no minutes, so
    // it stays -7.
    const std::pair<const char*, int> longitudes[]{
        {"W074 00", -74}, {"E013 30", 14}, {"W179 59", -180}, {"E200 00", 180}, {"N040 00", -999},
        {"W07", -7}, {"", -999}};
    for (const auto& [text, degrees] : longitudes)
        EXPECT_EQ(WhamLongitude(text), degrees) << text;
}

TEST(WhamLines, Columns)
{
    // A whole line is parsed first, and every column must land in its field. The 42 minutes of
    // "N40 52" are over 30, so the latitude rounds to 41, while the 04 minutes of "W074 04" leave
    // -74.
    const TWhamLine full = ParseWhamLine(QString::fromLatin1(WhamLine(kWabc)));
    ASSERT_TRUE(full.row);
    EXPECT_DOUBLE_EQ(full.row->freq, 770);
    EXPECT_EQ(full.row->station, "WABC");
    EXPECT_EQ(full.row->city, "New York");
    EXPECT_EQ(full.row->state, "NY");
    EXPECT_EQ(full.row->country, "US");
    EXPECT_EQ(full.row->power, QVariant(50000));
    EXPECT_EQ(full.row->hours, "U");
    EXPECT_EQ(full.row->latitude, 41);
    EXPECT_EQ(full.row->longitude, -74);

    // Each case holds the raw line, whether a row comes out, a text the skip reason must contain
    // (empty meaning no reason at all) and a text the note must contain.
    struct Case {
        QByteArray line;
        bool row;
        const char* reason;
        const char* note;
    };
    WhamValues noStation = kWabc;
    noStation.station = "";
    WhamValues badPower = kWabc;
    badPower.power = "50kW";
    WhamValues badFreq = kWabc;
    badFreq.freq = "77O";
    // Blank lines give neither a row nor a reason. "ab" is just the two dropped delimiters.
    // "|770|" keeps only the frequency, so the station falls back to "na". A bad power still gives
    // a row but adds a note, and blank first columns mean no frequency.
    const Case cases[]{
        {"", false, "", ""},
        {"  ", false, "", ""},
        {"ab", false, "too short", ""},
        {"|770|", true, "", ""},                    // cut after the frequency
        {WhamLine(kWabc).left(30), true, "", ""},   // cut inside the city
        {WhamLine(badFreq), false, "\"77O\" is not a number", ""},
        {"\"    WXYZ\"", false, "no frequency", ""},
        {WhamLine(badPower), true, "", "\"50kW\""},
        {WhamLine(noStation), true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const TWhamLine parsed = ParseWhamLine(QString::fromLatin1(c.line));
        EXPECT_EQ(bool(parsed.row), c.row);
        // Contains with an empty text always holds, so the next check separately demands that the
        // reason is empty exactly when none is expected.
        EXPECT_TRUE(parsed.skipReason.contains(c.reason)) << parsed.skipReason.toStdString();
        EXPECT_EQ(parsed.skipReason.isEmpty(), QByteArray(c.reason).isEmpty());
        EXPECT_TRUE(parsed.note.contains(c.note)) << parsed.note.toStdString();
    }
    EXPECT_EQ(ParseWhamLine(QString::fromLatin1(WhamLine(noStation))).row->station, "na");
    // A line cut at 30 characters also loses its last character, which leaves 28. The city column
    // still reads "New York", but the latitude and power columns are empty, so the latitude is
    // -999 and the power is null.
    const TWhamLine cut = ParseWhamLine(QString::fromLatin1(WhamLine(kWabc).left(30)));
    EXPECT_EQ(cut.row->city, "New York");
    EXPECT_EQ(cut.row->latitude, -999);
    EXPECT_TRUE(cut.row->power.isNull());
}

TEST(Sqlite3Tool, WhamlogFileBecomesDatabase)
{
    WhamlogFiles files;
    // The stations are written in the file order WCBS, WABC, CBL, KDKA, but the expected output
    // numbers them 1..4 by frequency. The positions show the rounding: CBL's N43 30 becomes 44 and
    // W079 38 becomes -80.
    const WhamValues wcbs{"880", "WCBS", "New York", "NY", "US", "50000", "U", "N40 51", "W073 47"};
    const WhamValues cbl{"740", "CBL", "Toronto", "ON", "CA", "50000", "U", "N43 30", "W079 38"};
    const WhamValues kdka{"1020", "KDKA", "Pittsburgh", "PA", "US", "50000", "U", "N40 33", "W079 57"};
    QByteArray text;
    for (const WhamValues& v : {wcbs, kWabc, cbl, kdka})
        text += WhamLine(v) + "\r\n";
    ASSERT_TRUE(WriteFile(files.source(), text));

    TSilentImportProgress progress;
    const TImportResult result = ImportWHAMLog(files.request(), progress);
    ASSERT_TRUE(result.completed) << result.error.toStdString();
    EXPECT_EQ(result.rowsWritten, 4);
    EXPECT_EQ(result.rowsSkipped, 0);
    for (const char* line : {"Building a Working Copy of WHAMLog Database...", "Restructuring Database ... ",
                             "Building Indices ... Last Step"})
        EXPECT_TRUE(progress.lines.contains(line)) << line;

    // MODE is "A" on every row, and FREQ is stored as a float, hence "740.0".
    EXPECT_EQ(whamlogSqlite(files.target(), "SELECT \"UNIQUE\", FREQ, STATION, CITY, STATE, COUNTRY, HOURS, POWER, "
                                         "MODE, LATITUDE, LONGITUDE FROM data ORDER BY \"UNIQUE\""),
        "1|740.0|CBL|Toronto|ON|CA|U|50000|A|44|-80\n"
        "2|770.0|WABC|New York|NY|US|U|50000|A|41|-74\n"
        "3|880.0|WCBS|New York|NY|US|U|50000|A|41|-74\n"
        "4|1020.0|KDKA|Pittsburgh|PA|US|U|50000|A|41|-80");

    kivo::kdb::Table table;
    table.open(files.target(), kivo::kdb::OpenMode::ReadOnly);
    // There is one index for each entry of kWhamIndices, named after its first field, and the CITY
    // index keeps its four fields in their given order.
    EXPECT_EQ(table.indexNames(), (QStringList{"FREQ", "STATION", "CITY", "STATE", "COUNTRY", "HOURS", "POWER"}));
    EXPECT_EQ(table.indexDef("CITY").fields, (QStringList{"CITY", "STATION", "STATE", "FREQ"}));
    table.close();

    TDBDefinition definition;
    ASSERT_TRUE(ReadDefinition(DefinitionFileOf(files.target()), definition));
    EXPECT_EQ(definition.LookupLocation, 0);
    EXPECT_EQ(definition.ReadOnly, 1);
    // 11 is the number of fields the import declares, all of them selected.
    EXPECT_EQ(definition.SelectedCount, 11);
    QStringList hidden, picked;
    for (const TDBFieldDef& f : definition.Fields) {
        // A field that is selected but not displayed is one the definition step hid.
        if (f.Selected && !f.Displayed)
            hidden << f.Name;
        if (f.PickList)
            picked << f.Name;
    }
    EXPECT_EQ(hidden, (QStringList{"MODE", "LATITUDE", "LONGITUDE"}));
    // These are the fields passed as the last argument of run.execute.
    EXPECT_EQ(picked, (QStringList{"STATION", "CITY", "STATE", "COUNTRY"}));
    EXPECT_EQ(definition.roleFieldName(frLocation), "CITY");
    EXPECT_EQ(definition.roleFieldName(frLatitude), "LATITUDE");
    EXPECT_EQ(definition.roleFieldName(frStart), "");
    // There is a single mode, "A", with code 1, and the next entry is empty.
    EXPECT_EQ(definition.Modes[0].Name, "A");
    EXPECT_EQ(definition.Modes[0].ModeCode, 1);
    EXPECT_EQ(definition.Modes[1].Name, "");
}

// Hostile lines are skipped or imported partly, each with its line number; good lines around
// them are kept.
TEST(WhamlogImport, HostileLinesAreListed)
{
    WhamlogFiles files;
    WhamValues badFreq = kWabc;
    badFreq.freq = "x";
    WhamValues odd = kWabc;
    odd.city = "Montr\x81" "al";     // a byte Windows-1252 does not define
    WhamValues utf8 = kWabc;
    utf8.city = "Montr\xc3\xa9" "al";  // UTF-8: two bytes, read as two characters
    QByteArray text;
    text += WhamLine(kWabc) + "\n";              // 1
    text += WhamLine(badFreq) + "\n";            // 2: skipped
    text += "ab\n";                              // 3: skipped
    text += "\n";                                // 4: nothing
    text += WhamLine(kWabc).left(20) + "\n";     // 5: cut, kept
    text += WhamLine(odd) + "\n";                // 6: kept with a note
    text += WhamLine(utf8) + "\n";               // 7: kept
    text += WhamLine(kWabc) + QByteArray(100000, 'z') + "\n";  // 8: a very long line, kept
    text += QByteArray("\0\0\0\0\0\0", 6) + "\n";  // 9: NUL bytes: no frequency
    text += WhamLine(kWabc);                     // 10: no line end
    ASSERT_TRUE(WriteFile(files.source(), text));

    TSilentImportProgress progress;
    const TImportResult result = ImportWHAMLog(files.request(), progress);
    ASSERT_TRUE(result.completed) << result.error.toStdString();
    EXPECT_EQ(result.rowsWritten, 6);
    EXPECT_EQ(result.rowsSkipped, 3);
    const QString report = result.skipped.join('\n');
    // The note about an undefined byte appears in the skipped list as well, with its line number.
    for (const char* part : {"Line 2: the frequency \"x\"", "Line 3: too short", "Line 6: 1 characters", "Line 9:"})
        EXPECT_TRUE(report.contains(part)) << part << "\n" << report.toStdString();
    // char(65533) is U+FFFD, the character that replaces the byte 0x81.
    EXPECT_EQ(whamlogSqlite(files.target(), "SELECT count(*) FROM data WHERE CITY = 'Montr' || char(65533) || 'al'"), "1");
    // The two UTF-8 bytes are decoded as two CP1252 characters, and the city is stored with both
    // of them.
    EXPECT_EQ(whamlogSqlite(files.target(), "SELECT count(*) FROM data WHERE CITY = 'MontrÃ©al'"), "1");
}

TEST(WhamlogImport, EmptyAndMissingFiles)
{
    WhamlogFiles files;
    // An empty file completes with no rows and a note rather than an error.
    ASSERT_TRUE(WriteFile(files.source(), {}));
    TSilentImportProgress progress;
    const TImportResult empty = ImportWHAMLog(files.request(), progress);
    EXPECT_TRUE(empty.completed) << empty.error.toStdString();
    EXPECT_EQ(empty.rowsWritten, 0);
    EXPECT_TRUE(empty.skipped.join('\n').contains("holds no station lines"));

    // A missing source fails before the target is created, and the error names the file.
    const TImportResult missing = ImportWHAMLog({files.dir.filePath("NONE.DAT"), files.dir.filePath("none.db")}, progress);
    EXPECT_FALSE(missing.completed);
    EXPECT_TRUE(missing.error.contains("NONE.DAT")) << missing.error.toStdString();
    EXPECT_FALSE(QFile::exists(files.dir.filePath("none.db")));
}

// Records what the bar is told while the rows are copied (the steps after it set their own
// ranges).
class BarRecorder : public TSilentImportProgress {
public:
    // Only the first range call is recorded, since it comes before the copy. Any later call marks
    // the copy as over, so the positions of later steps are not checked.
    void range(qint64 minimum, qint64 maximum) override
    {
        if (ranges.isEmpty())
            ranges << std::pair{minimum, maximum};
        else
            copying = false;
    }
    // This counts copy positions outside the recorded range and raises the inherited cancel flag
    // once a position reaches cancelAt.
    void position(qint64 value) override
    {
        if (copying && (value < ranges[0].first || value > ranges[0].second))
            ++outside;
        if (cancelAt > 0 && value >= cancelAt)
            cancel = true;
    }
    QList<std::pair<qint64, qint64>> ranges;
    bool copying = true;
    int outside = 0;
    // A value of 0 means never cancel.
    qint64 cancelAt = 0;
};

// This builds count distinct station lines. The frequencies step down from 1700 and wrap every
// 1170 lines (i = 0 gives 1700, i = 1169 gives 531, i = 1170 gives 1700 again), so many stations
// share a frequency and the ordering must fall back to station. The reserve allows about 75 bytes
// per line.
QByteArray stations(int count)
{
    QByteArray text;
    text.reserve(count * 75);
    for (int i = 0; i < count; ++i) {
        WhamValues v = kWabc;
        v.freq = QByteArray::number(1700 - i % 1170);
        v.station = "W" + QByteArray::number(i);
        text += WhamLine(v) + "\n";
    }
    return text;
}

TEST(WhamlogImport, BarFollowsALongFile)
{
    WhamlogFiles files;
    ASSERT_TRUE(WriteFile(files.source(), stations(5000)));
    BarRecorder progress;
    ASSERT_TRUE(ImportWHAMLog(files.request(), progress).completed);
    ASSERT_FALSE(progress.ranges.isEmpty());
    // The bar starts at the first number written, 20001, and for 5000 lines its end is max(23500,
    // 25001) = 25001.
    EXPECT_EQ(progress.ranges[0].first, 20001);
    EXPECT_GE(progress.ranges[0].second, 20001 + 5000);
    // Positions are reported for the multiples of ten from 20010 to 25000, all of them inside the
    // range.
    EXPECT_EQ(progress.outside, 0);
}

TEST(WhamlogImport, CancelLeavesNoTable)
{
    WhamlogFiles files;
    ASSERT_TRUE(WriteFile(files.source(), stations(2000)));
    BarRecorder progress;
    progress.cancelAt = 20500;
    const TImportResult result = ImportWHAMLog(files.request(), progress);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.completed);
    // Only the source is left: no database, no definition and no working file.
    EXPECT_EQ(files.left(), QStringList{"WHAMLOG.DAT"});
}

// 50,000 stations: numbered 1 .. 50,000 in frequency, station and hours order.
TEST(Sqlite3Tool, WhamlogFiftyThousandStations)
{
    WhamlogFiles files;
    ASSERT_TRUE(WriteFile(files.source(), stations(50000)));
    TSilentImportProgress progress;
    const TImportResult result = ImportWHAMLog(files.request(), progress);
    ASSERT_TRUE(result.completed) << result.error.toStdString();
    EXPECT_EQ(result.rowsWritten, 50000);
    // Every UNIQUE value from 1 to 50000 is used exactly once.
    EXPECT_EQ(whamlogSqlite(files.target(), "SELECT count(*), count(DISTINCT \"UNIQUE\"), min(\"UNIQUE\"), max(\"UNIQUE\") FROM data"),
        "50000|50000|1|50000");
    // This ranks the rows by frequency, station and hours, ignoring case in the text fields, and
    // counts the rows whose UNIQUE differs from their rank.
    EXPECT_EQ(whamlogSqlite(files.target(),
                  "SELECT count(*) FROM (SELECT \"UNIQUE\" AS u, row_number() OVER (ORDER BY FREQ, STATION COLLATE NOCASE, "
                  "HOURS COLLATE NOCASE) AS n FROM data) WHERE u <> n"),
        "0");
}

} // namespace
