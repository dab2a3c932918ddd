// The background scan over generated tables: every row reaches the lists and the index, an
// error ends the scan with what was read, the owner goes on posting and refreshing its own
// lists and index while the worker builds its private ones, and a scan can be cut short.

#include "database/definition/db_side_files.h"
#include "database/index/preset_scan.h"
#include "core/kivo4_common.h"
#include "tests/support/kivo_test_support.h"
#include "tools/dbgen/testing/test_tables.h"

#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QThread>

#include <optional>

#include <gtest/gtest.h>

using namespace kivo::database;

namespace {

const TTimeConversions kConversions{&kivo::ParseTimeHHMM, &kivo::FreqToHz};

QString generate(const QString& name, int rows)
{
    return kivo::tools::testing::GenerateTestTable(name, rows, 11);
}

QStringList fieldNamesOf(const QString& path)
{
    kivo::kdb::Table table;
    table.open(path, kivo::kdb::OpenMode::ReadOnly);
    QStringList names;
    for (const kivo::kdb::FieldDef& f : table.fieldDefs())
        names << f.name;
    return names;
}

struct Scanned {
    TDBScanResult result;
    QList<QPair<int, int>> progress;
    int finished = 0;
};

Scanned scan(const QString& path, const TDBDefinition& definition, const QStringList& fieldNames)
{
    const TDBScanLayout layout = ScanLayoutOf(definition, fieldNames, kConversions);
    TDBPresetScan scan(path, layout, PickListsOf(definition));
    Scanned s;
    QObject::connect(&scan, &TDBPresetScan::progress, [&](int done, int total) { s.progress.append({done, total}); });
    QObject::connect(&scan, &TDBPresetScan::finished, [&] { ++s.finished; });
    scan.start();
    EXPECT_TRUE(scan.isRunning());
    EXPECT_TRUE(kivo::test::waitUntil([&] { return s.finished > 0; }, 60000));
    s.result = scan.takeResult();
    return s;
}

} // namespace

TEST(PresetScan, EveryRowReachesTheListsAndTheIndex)
{
    const QString path = generate("Scan.db", 3000);
    TDBDefinition definition = kivo::tools::GeneratedDefinition();
    definition.Modes[15].Name = "SSTV"; // a mode of the definition that no row uses

    const Scanned s = scan(path, definition, fieldNamesOf(path));
    const TDBScanResult& r = s.result;
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.rowsRead, 3000);
    EXPECT_EQ(s.finished, 1);
    ASSERT_FALSE(s.progress.isEmpty());
    EXPECT_EQ(s.progress.first(), qMakePair(0, 3000));
    EXPECT_EQ(s.progress.last(), qMakePair(3000, 3000));

    // What the table holds, read here on a connection of the test's own.
    kivo::kdb::Table table;
    table.open(path, kivo::kdb::OpenMode::ReadOnly);
    const QStringList pickFields{"MODE", "STATION", "COUNTRY", "LOCATION", "LANGUAGE"};
    QMap<QString, QSet<QString>> distinct;
    ASSERT_EQ(r.timeIndex.Count(), 3001);
    int position = 1;
    for (table.first(); !table.eof(); table.next(), ++position) {
        for (const QString& f : pickFields)
            distinct[f].insert(table.fieldByName(f).asString());
        const TTimeObject& o = r.timeIndex.At(position);
        EXPECT_EQ(o.Key, table.bookmark());
        const int start = kivo::ParseTimeHHMM(table.fieldByName("START").asString(), 0);
        const int stop = kivo::ParseTimeHHMM(table.fieldByName("STOP").asString(), 0);
        EXPECT_EQ(o.Start, start);
        EXPECT_EQ(o.Stop, stop);
        EXPECT_EQ(o.Days, WeekdayBits(table.fieldByName("DAYSOFWEEK").asString()));
        EXPECT_EQ(o.Frequency, kivo::FreqToHz(1, float(table.fieldByName("FREQ").asFloat())));
    }

    ASSERT_EQ(r.pickLists.Count(), pickFields.size());
    for (int i = 0; i < pickFields.size(); ++i) {
        EXPECT_EQ(r.pickLists.FieldName(i), pickFields[i]);
        QSet<QString> listed(r.pickLists.Values(i).begin(), r.pickLists.Values(i).end());
        QSet<QString> expected = distinct[pickFields[i]];
        expected.remove(QString());
        if (pickFields[i] == "MODE") {
            for (const TDBModeEntry& m : definition.Modes) {
                if (!m.Name.isEmpty())
                    expected.insert(m.Name);
            }
        }
        EXPECT_EQ(listed, expected) << pickFields[i].toStdString();
    }
    EXPECT_TRUE(r.pickLists.Values(r.pickLists.IndexOfField("MODE")).contains("SSTV"));
}

TEST(PresetScan, AnErrorEndsTheScanWithWhatWasRead)
{
    const QString path = generate("Damaged.db", 200);
    // Row 50's frequency becomes a text that is no number.
    kivo::tools::testing::RunSqlite(path, "UPDATE data SET FREQ='abc' WHERE \"UNIQUE\"=50");
    const QStringList fields = fieldNamesOf(path);
    const Scanned s = scan(path, kivo::tools::GeneratedDefinition(), fields);
    EXPECT_EQ(s.finished, 1);
    EXPECT_FALSE(s.result.error.isEmpty());
    EXPECT_EQ(s.result.rowsRead, 49);
    EXPECT_EQ(s.result.timeIndex.Count(), 50); // rows 1 .. 49
    EXPECT_FALSE(s.result.pickLists.Values(0).isEmpty());

    // A table that is not there: an error and nothing read, and the end still comes.
    const Scanned missing = scan(kivo::test::homeFolder() + "/Missing.db", kivo::tools::GeneratedDefinition(), fields);
    EXPECT_EQ(missing.finished, 1);
    EXPECT_FALSE(missing.result.error.isEmpty());
    EXPECT_EQ(missing.result.rowsRead, 0);
    EXPECT_EQ(missing.result.timeIndex.Count(), 1);
}

TEST(PresetScan, TheOwnerPostsAndRefreshesItsOwnIndexWhileTheWorkerBuildsItsOwn)
{
    const QString path = generate("Busy.db", 20000);
    const TDBDefinition definition = kivo::tools::GeneratedDefinition();
    const TDBScanLayout layout = ScanLayoutOf(definition, fieldNamesOf(path), kConversions);

    // The window's own lists and index, in use on this thread while the worker runs.
    TPickLists lists = PickListsOf(definition);
    TTimeIndex index;
    kivo::kdb::Table table;
    table.open(path);

    TDBPresetScan worker(path, layout, lists.EmptyCopy());
    bool ended = false;
    QObject::connect(&worker, &TDBPresetScan::finished, [&] { ended = true; });
    worker.start();
    kivo::records::SystemTime now;
    now.hour = 12;
    int posts = 0;
    while (!ended) {
        table.append();
        table.fieldByName("FREQ").setFloat(9000 + posts);
        table.fieldByName("MODE").setString("AM");
        table.fieldByName("STATION").setString(QStringLiteral("Posted %1").arg(posts));
        table.fieldByName("START").setString("11.00");
        table.fieldByName("STOP").setString("13.00");
        table.post();
        const kivo::kdb::Row row = table.currentRow();
        AddRowToPickLists(lists, layout, row);
        PutRowInTimeIndex(index, layout, row, false);
        index.RefreshOnAirFlags(now);
        ++posts;
        QCoreApplication::processEvents();
    }
    const TDBScanResult r = worker.takeResult();
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_GE(r.rowsRead, 20000);
    EXPECT_LE(r.rowsRead, 20000 + posts);
    // Keys ascend and none is read twice.
    for (int i = 2; i < r.timeIndex.Count(); ++i)
        ASSERT_LT(r.timeIndex.At(i - 1).Key, r.timeIndex.At(i).Key);
    EXPECT_EQ(index.Count(), posts + 1);
    EXPECT_EQ(index.OnAirByPosition(1), 1);
    EXPECT_EQ(lists.Values(lists.IndexOfField("STATION")).size(), posts);
}

TEST(PresetScan, AScanDestroyedWhileRunningStopsAtOnce)
{
    const QString path = generate("Large.db", 5000);
    const TDBDefinition definition = kivo::tools::GeneratedDefinition();
    const TDBScanLayout layout = ScanLayoutOf(definition, fieldNamesOf(path), kConversions);
    int finished = 0;
    {
        TDBPresetScan worker(path, layout, PickListsOf(definition));
        QObject::connect(&worker, &TDBPresetScan::finished, [&] { ++finished; });
        worker.start();
        QThread::msleep(5); // under way, its end not yet handled
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 0) << "no end is sent for a scan that no longer exists";

    // Cancelled and waited for: the end comes once, and says so.
    TDBPresetScan worker(path, layout, PickListsOf(definition));
    QObject::connect(&worker, &TDBPresetScan::finished, [&] { ++finished; });
    worker.start();
    worker.cancel();
    worker.wait();
    EXPECT_EQ(finished, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(worker.isRunning());
    const TDBScanResult r = worker.takeResult();
    EXPECT_TRUE(r.cancelled || r.rowsRead == 5000);
}

// The air times come first and whole: the owner takes the time index and the keys when they
// are read, before the scan's end, which then brings the pick lists alone; read by one thread
// or by several, each a range of keys, they are the same. Waiting for the worker hands them
// over in the same order. A table whose air times cannot all be read sends no times; its
// result holds the rows before the one that failed, whichever range it lies in.
TEST(PresetScan, TheAirTimesComeWholeBeforeThePickLists)
{
    const QString path = generate("Scan.db", 3000);
    const TDBDefinition definition = kivo::tools::GeneratedDefinition();
    const QStringList fields = fieldNamesOf(path);
    const TDBScanLayout layout = ScanLayoutOf(definition, fields, kConversions);
    // What a scan whose times nobody takes gives (they stay in its result).
    const TDBScanResult whole = scan(path, definition, fields).result;
    ASSERT_EQ(whole.timeIndex.Count(), 3001);

    for (const bool waited : {false, true})
    for (const int rowsPerReader : {TDBPresetScan::kRowsPerReader, 700}) {
        SCOPED_TRACE(waited ? "waited for" : "by events");
        SCOPED_TRACE(rowsPerReader);
        TDBPresetScan worker(path, layout, PickListsOf(definition));
        worker.setRowsPerReader(rowsPerReader);
        QStringList order;
        std::optional<TDBScanTimes> times;
        QObject::connect(&worker, &TDBPresetScan::timesRead, [&] {
            order << "times";
            times = worker.takeTimes();
            EXPECT_FALSE(worker.takeTimes()) << "once";
        });
        QObject::connect(&worker, &TDBPresetScan::finished, [&] { order << "end"; });
        EXPECT_FALSE(worker.takeTimes()) << "nothing before they are read";
        worker.start();
        if (waited)
            worker.wait();
        else
            ASSERT_TRUE(kivo::test::waitUntil([&] { return order.contains("end"); }, 60000));
        EXPECT_EQ(order, (QStringList{"times", "end"}));
        ASSERT_TRUE(times.has_value());
        ASSERT_EQ(times->timeIndex.Count(), whole.timeIndex.Count());
        for (int i = 1; i < whole.timeIndex.Count(); ++i) {
            const TTimeObject& a = times->timeIndex.At(i);
            const TTimeObject& b = whole.timeIndex.At(i);
            ASSERT_EQ(a.Key, b.Key);
            ASSERT_EQ(a.Start, b.Start);
            ASSERT_EQ(a.Stop, b.Stop);
            ASSERT_EQ(a.Days, b.Days);
            ASSERT_EQ(a.Frequency, b.Frequency);
        }
        EXPECT_EQ(times->keys, whole.keys);
        const TDBScanResult r = worker.takeResult();
        EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        EXPECT_EQ(r.rowsRead, 3000);
        EXPECT_EQ(r.timeIndex.Count(), 1) << "taken already";
        EXPECT_TRUE(r.keys.empty());
        for (int i = 0; i < whole.pickLists.Count(); ++i)
            EXPECT_EQ(r.pickLists.Values(i), whole.pickLists.Values(i)) << i;
    }

    // A frequency that is no number: no times, the end as before.
    for (const int failing : {50, 2000})
    for (const int rowsPerReader : {TDBPresetScan::kRowsPerReader, 700}) {
        SCOPED_TRACE(failing);
        SCOPED_TRACE(rowsPerReader);
        generate("Scan.db", 3000);
        kivo::tools::testing::RunSqlite(path, QStringLiteral("UPDATE data SET FREQ='abc' WHERE \"UNIQUE\"=%1").arg(failing));
        TDBPresetScan damaged(path, layout, PickListsOf(definition));
        damaged.setRowsPerReader(rowsPerReader);
        int timesRead = 0;
        QObject::connect(&damaged, &TDBPresetScan::timesRead, [&] { ++timesRead; });
        damaged.start();
        damaged.wait();
        EXPECT_EQ(timesRead, 0);
        const TDBScanResult r = damaged.takeResult();
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(r.rowsRead, failing - 1);
        ASSERT_EQ(r.timeIndex.Count(), failing);
        EXPECT_EQ(r.timeIndex.At(failing - 1).Key, failing - 1);
        EXPECT_FALSE(r.pickLists.Values(0).isEmpty());
    }
}

// The rows on the air read from the file are those the scan's index has on the air, at every
// hour of every weekday and at the minutes around midnight: for rows that pass midnight, have
// days of the week (digits among other letters too), blank or unreadable times, times beyond
// the day or a start equal to the stop; read by one connection, and by several threads over a
// key range made wide by a far key.
TEST(PresetScan, TheRowsOnTheAirReadFromTheFileAreThoseOfTheIndex)
{
    const QString path = generate("OnAir.db", 3000);
    kivo::tools::testing::RunSqlite(path, QStringLiteral(
        "UPDATE data SET START='22.00', STOP='02.00', DAYSOFWEEK=NULL WHERE \"UNIQUE\"=1;"
        "UPDATE data SET START='23.30', STOP='00.30', DAYSOFWEEK='7' WHERE \"UNIQUE\"=2;"
        "UPDATE data SET START='06.00', STOP='09.00', DAYSOFWEEK='Mo 1, We 3' WHERE \"UNIQUE\"=3;"
        "UPDATE data SET START=NULL, STOP=NULL WHERE \"UNIQUE\"=4;"
        "UPDATE data SET START='xx', STOP='09.00' WHERE \"UNIQUE\"=5;"
        "UPDATE data SET START='25.00', STOP='26.00' WHERE \"UNIQUE\"=6;"
        "UPDATE data SET START='10.00', STOP='10.00' WHERE \"UNIQUE\"=7;"
        "UPDATE data SET START='00.00', STOP='24.00', DAYSOFWEEK='' WHERE \"UNIQUE\"=8;"
        "UPDATE data SET START='0', STOP='24.00' WHERE \"UNIQUE\"=9;"));
    const TDBDefinition definition = kivo::tools::GeneratedDefinition();
    const TDBScanLayout layout = ScanLayoutOf(definition, fieldNamesOf(path), kConversions);
    ASSERT_TRUE(layout.timeIndexEnabled());
    ASSERT_TRUE(layout.hasDaysOfWeek());

    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "several threads" : "one connection");
        if (wide)
            kivo::tools::testing::RunSqlite(path, QStringLiteral(
                "INSERT INTO data (\"UNIQUE\", FREQ, MODE, STATION, START, STOP) VALUES (400000, 6000, 'AM', 'Far', '00.00', '23.59')"));
        const TDBScanResult scanned = scan(path, definition, fieldNamesOf(path)).result;
        ASSERT_TRUE(scanned.error.isEmpty()) << scanned.error.toStdString();
        kivo::kdb::Table table;
        table.open(path);
        for (int weekday = 0; weekday < 7; ++weekday)
        for (const int now : {0, 1, 29, 30, 100, 159, 200, 600, 859, 900, 1000, 1200, 2159, 2200, 2329, 2330, 2359}) {
            SCOPED_TRACE(testing::Message() << "weekday " << weekday << " at " << now);
            const TOnAirMoment at{now, weekday};
            std::vector<kivo::kdb::Bookmark> expected;
            for (int p = 1; p < scanned.timeIndex.Count(); ++p) {
                const TTimeObject& o = scanned.timeIndex.At(p);
                if (IsOnAir(o.Start, o.Stop, o.Days, at.now, at.weekday))
                    expected.push_back(o.Key);
            }
            ASSERT_FALSE(expected.empty());
            ASSERT_EQ(ReadOnAirKeys(table, layout, at), expected);
        }
    }
}
