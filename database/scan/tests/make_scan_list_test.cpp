// Scan lists made from a database's rows: a generated table refilled with the sqlite3 tool,
// read through the table layer in the order and with the filter a window gives it, and the
// ".K61" written read back through the scan's own file reader.

#include "database/scan/k4scan_container.h"
#include "database/scan/make_scan_list.h"
#include "database/scan/tests/scan_test_doubles.h"
#include "platform/rtl/kivo_exceptions.h"
#include "core/kivo4_common.h"
#include "tests/support/kivo_test_support.h"
#include "tools/dbgen/testing/test_tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <tuple>

using namespace kivo::scan;
using kivo::kdb::Table;

namespace {

// The suite's own conversions, so the frequencies and mode codes the tests expect are the ones the
// program computes.
const TScanListConversions kConversions{&kivo::FreqToHz, &kivo::ModeCodeOf};

// Mode codes of the generated table's mode names.
constexpr int kAM = 1, kUSB = 5, kLSB = 6;

// Eight stations in key order: two frequencies twice, a frequency beyond what a channel can
// hold (as no frequency), a mode the database does not know, a row without a station name.
const char* kStations = "DELETE FROM data;"
                        "INSERT INTO data (FREQ, MODE, STATION) VALUES"
                        " (9410, 'AM', 'BBC'),"
                        " (6070.5, 'USB', 'CFRX'),"
                        " (9410, 'AM', 'BBC relay'),"
                        " (5000000, 'AM', 'Nowhere'),"
                        " (15000, 'XYZ', 'Time signal'),"
                        " (5000, 'LSB', ''),"
                        " (6070.5, 'LSB', 'CFRX 2'),"
                        " (11000.0004, 'AM', 'Fine tuned');";

// What a written channel is compared on; the stream operator lets a failed EXPECT_EQ print
// frequency/mode/name.
struct Channel {
    std::int32_t frequency;
    int mode;
    QString name;
    friend bool operator==(const Channel&, const Channel&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Channel& c)
    {
        return os << c.frequency << '/' << c.mode << '/' << c.name.toStdString();
    }
};

// Each call regenerates the table and replaces its rows with kStations, so every test starts from
// the same eight rows.
QString stationsTable()
{
    const QString path = kivo::tools::testing::GenerateTestTable("Stations.db", 3, 5);
    kivo::tools::testing::RunSqlite(path, kStations);
    return path;
}

// Builds the layout from the table's own field names in table order, as a window would.
TScanListLayout layoutOf(const Table& table)
{
    QStringList names;
    for (const kivo::kdb::FieldDef& def : table.fieldDefs())
        names << def.name;
    return TScanListLayout::of(kivo::tools::GeneratedDefinition(), names, kConversions);
}

// What the scan's own reader gives for the file: the channels, all of them enabled.
QList<Channel> loadChannels(const QString& path, TK4ScanContainer* into = nullptr)
{
    // A container built here is used unless the caller passes `into` to inspect the loaded scan's
    // settings afterwards.
    kivo::scan::testing::FakeTiming timing;
    TK4ScanContainer own(timing);
    TK4ScanContainer& scan = into ? *into : own;
    // Cleared first so nothing already in a container passed in stays beside the file's channels.
    scan.Clear();
    scan.SetFileName(path);
    scan.LoadFromFile(path);
    QList<Channel> channels;
    for (int i = 0; i < scan.Count(); ++i) {
        EXPECT_TRUE(scan.Enabled(i)) << i;
        channels << Channel{scan.Frequency(i), scan.Mode(i), scan.Name(i)};
    }
    return channels;
}

// An unreadable file gives an empty array, so a comparison fails instead of throwing.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(MakeScanList, TheRowsShownBecomeChannelsInTheirOrderEachFrequencyOnceWhenAsked)
{
    const QString path = stationsTable();
    struct Case {
        const char* what;
        QString index;            // "" the key order
        kivo::kdb::Filter filter; // none: every row
        bool oddRowsOnly;         // a record filter (as What's on Now sets one) on every other row
        bool removeDuplicates;
        QList<Channel> expected;
    };
    // Expected channels traced through the rows: 9410 kHz gives 9410000 Hz and 6070.5 gives
    // 6070500; mode XYZ is unknown, so Time signal gets mode 0; 11000.0004 kHz lands on 11000000
    // Hz. Nowhere, at 5000000 kHz, is 5e9 Hz, beyond an int32 channel, so it counts as having no
    // frequency and appears in no case.
    const Channel bbc{9410000, kAM, "BBC"}, cfrx{6070500, kUSB, "CFRX"}, relay{9410000, kAM, "BBC relay"},
        time{15000000, 0, "Time signal"}, lsb{5000000, kLSB, ""}, cfrx2{6070500, kLSB, "CFRX 2"},
        fine{11000000, kAM, "Fine tuned"};
    // With duplicates removed, BBC relay and CFRX 2 drop out because BBC and CFRX gave their
    // frequencies first; only the frequency counts, not the mode. From 6 MHz in FREQ order the
    // rows are 6070.5 twice, 9410 twice, 11000.0004, 15000 and Nowhere, which leaves cfrx, bbc,
    // fine, time. Every other row keeps rows 1, 3, 5 and 7 (BBC, BBC relay, Time signal, CFRX 2);
    // CFRX 2 stays because the row with CFRX is not shown.
    const QList<Case> cases{
        {"key order, duplicates removed", "", {}, false, true, {bbc, cfrx, time, lsb, fine}},
        {"key order, duplicates kept", "", {}, false, false, {bbc, cfrx, relay, time, lsb, cfrx2, fine}},
        {"frequency order from 6 MHz", "FREQ", {{"FREQ", kivo::kdb::CompareOp::GreaterOrEqual, 6000}}, false, true,
         {cfrx, bbc, fine, time}},
        {"every other row, duplicates removed", "", {}, true, true, {bbc, time, cfrx2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table table;
        table.open(path);
        if (!c.index.isEmpty())
            table.setIndexName(c.index);
        if (!c.filter.isEmpty()) {
            table.setFilter(c.filter);
            table.setFiltered(true);
        }
        if (c.oddRowsOnly) {
            QSet<kivo::kdb::Bookmark> keys;
            // Keys are collected before any filter is set, while recordCount still counts all
            // eight rows.
            for (int recNo = 1; recNo <= table.recordCount(); recNo += 2)
                keys.insert(table.rows(recNo, 1).front().key());
            table.setRecordFilter([keys](kivo::kdb::Bookmark key) { return keys.contains(key); });
            table.setFiltered(true);
        }
        // One file name for every case, so each run has to replace the list the previous case
        // left.
        const QString file = QDir(kivo::test::homeFolder()).filePath("Made.K61");
        const TMakeScanListResult result
            = MakeScanList(table, layoutOf(table), {file, "Evening broadcasts", c.removeDuplicates});
        EXPECT_EQ(loadChannels(file), c.expected);
        EXPECT_EQ(result.channels, c.expected.size());
        // rows counts the rows the table shows, so under a filter it matches the filtered
        // recordCount, and each such row is a channel or one of the two left-out counts.
        EXPECT_EQ(result.rows, table.recordCount());
        EXPECT_EQ(result.rows, result.channels + result.noFrequency + result.duplicates);
    }
}

TEST(MakeScanList, TheFileIsAScanListWithTheDescriptionCutTo32Characters)
{
    const QString path = stationsTable();
    Table table;
    table.open(path);
    const QString file = QDir(kivo::test::homeFolder()).filePath("Long.K61");
    MakeScanList(table, layoutOf(table), {file, "A description far longer than thirty-two characters", true});

    kivo::scan::testing::FakeTiming timing;
    TK4ScanContainer scan(timing);
    loadChannels(file, &scan);
    EXPECT_EQ(scan.Kind(), TK4ScanContainer::skScanList);
    // The first 32 characters, the limit kScanListDescriptionChars sets.
    EXPECT_EQ(scan.Description(), "A description far longer than th");
    EXPECT_EQ(scan.ScanName(), "Long");
    EXPECT_TRUE(scan.Active());
    // The settings a new scan has.
    EXPECT_TRUE(scan.Repeat());
    // The settings of a new scan reach the file unchanged, as the loaded threshold and interval
    // show.
    EXPECT_EQ(scan.Threshold(), 50);
    EXPECT_EQ(scan.Interval(), TK4ScanContainer::kDefaultInterval);
}

TEST(MakeScanList, TheFileIsWrittenOnceAtTheEndAndTheTableStaysOnItsRow)
{
    // 200 rows: the progress comes every 21 rows, and all that time the old file is whole.
    const QString path = kivo::tools::testing::GenerateTestTable("Many.db", 200, 9);
    const QString file = QDir(kivo::test::homeFolder()).filePath("Many.K61");
    {
        // An older file of the target name, which must stay whole until the new list replaces it
        // at the end.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older list");
    }
    Table table;
    table.open(path);
    // A current row away from the first, to show that reading every row does not move it.
    table.setRecNo(57);
    const kivo::kdb::Bookmark current = table.bookmark();
    QList<int> seen;
    MakeScanList(table, layoutOf(table), {file, "", false}, [&](int done, int total) {
        seen << done;
        EXPECT_EQ(total, 200);
        // Every callback still finds the old contents, so nothing reaches the target before the
        // final replacement.
        EXPECT_EQ(bytesOf(file), "an older list") << "written before the end, at row " << done;
    });
    // 200 is not a multiple of 21: calls come at 21, 42 and so on up to 189, then one more at 200,
    // so the last report covers every row.
    EXPECT_EQ(seen.first(), 21);
    EXPECT_EQ(seen.last(), 200);
    EXPECT_EQ(loadChannels(file).size(), 200);
    EXPECT_EQ(table.bookmark(), current);
    // Nothing was left beside the file.
    EXPECT_EQ(QDir(kivo::test::homeFolder()).entryList({"Many.K61*"}, QDir::Files), QStringList{"Many.K61"});
}

TEST(MakeScanList, AFileThatCannotBeWrittenRaisesAndLeavesNothingBehind)
{
    const QString path = stationsTable();
    const QDir home(kivo::test::homeFolder());
    // A folder under the target's name, so the file cannot be written there.
    ASSERT_TRUE(home.mkdir("Taken.K61"));
    const QList<std::tuple<const char*, QString>> cases{
        {"no file name", ""},
        {"a blank file name", "   "},
        {"a folder of that name", home.filePath("Taken.K61")},
        {"a folder that does not exist", home.filePath("Missing/List.K61")},
    };
    Table table;
    table.open(path);
    // Taken before any call, to show that a failed run leaves no partial or temporary file beside
    // the target.
    const QStringList before = home.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const auto& [what, file] : cases) {
        SCOPED_TRACE(what);
        EXPECT_THROW(MakeScanList(table, layoutOf(table), {file, "x", true}), kivo::InOutError);
        EXPECT_EQ(home.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        // The folder in the way is not replaced.
        EXPECT_TRUE(QFileInfo(home.filePath("Taken.K61")).isDir());
    }
}

TEST(MakeScanList, ADatabaseWithoutAFrequencyFieldGivesAnEmptyList)
{
    const QString path = stationsTable();
    Table table;
    table.open(path);
    kivo::database::TDBDefinition definition = kivo::tools::GeneratedDefinition();
    // With no Frequency role the layout has no frequency field, so all eight rows count as having
    // no frequency; the file is still written, with no channels.
    definition.RoleField[kivo::database::frFrequency] = -1;
    QStringList names;
    for (const kivo::kdb::FieldDef& def : table.fieldDefs())
        names << def.name;
    const QString file = QDir(kivo::test::homeFolder()).filePath("Empty.K61");
    const TMakeScanListResult result
        = MakeScanList(table, TScanListLayout::of(definition, names, kConversions), {file, "", true});
    EXPECT_EQ(result.channels, 0);
    EXPECT_EQ(result.noFrequency, 8);
    EXPECT_TRUE(loadChannels(file).isEmpty());
}

TEST(MakeScanList, NamesOutsideLatin1AreWrittenWithTheirMarksDropped)
{
    const QString path = kivo::tools::testing::GenerateTestTable("Names.db", 3, 5);
    kivo::tools::testing::RunSqlite(path, "DELETE FROM data;"
                                          "INSERT INTO data (FREQ, MODE, STATION) VALUES"
                                          " (4885, 'AM', 'Rādio Clube do Parā'),"
                                          " (4915, 'AM', 'Rádio Difusora'),"
                                          " (6000, 'AM', 'Łódź Radio');");
    Table table;
    table.open(path);
    const QString file = QDir(kivo::test::homeFolder()).filePath("Names.K61");
    MakeScanList(table, layoutOf(table), {file, "", true});
    QStringList names;
    for (const Channel& c : loadChannels(file))
        names << c.name;
    // Letters Latin-1 holds keep their form ("Rádio", "ó"); the others lose only their marks.
    EXPECT_EQ(names, (QStringList{"Radio Clube do Para", "Rádio Difusora", "Lódz Radio"}));
}

TEST(MakeScanList, NamesInCyrillicOrGreekAreWrittenInLatinLetters)
{
    const QString path = kivo::tools::testing::GenerateTestTable("Scripts.db", 3, 5);
    kivo::tools::testing::RunSqlite(path, "DELETE FROM data;"
                                          "INSERT INTO data (FREQ, MODE, STATION) VALUES"
                                          " (5945, 'AM', 'Радио Маяк'),"
                                          " (7475, 'AM', 'Φωνή της Ελλάδας'),"
                                          " (9665, 'AM', 'Voz de Россия');");
    Table table;
    table.open(path);
    const QString file = QDir(kivo::test::homeFolder()).filePath("Scripts.K61");
    MakeScanList(table, layoutOf(table), {file, "", true});
    QStringList names;
    for (const Channel& c : loadChannels(file))
        names << c.name;
    // A name that mixes scripts has only its non-Latin part respelled.
    EXPECT_EQ(names, (QStringList{"Radio Maak", "Phone tes Elladas", "Voz de Rossia"}));
}
