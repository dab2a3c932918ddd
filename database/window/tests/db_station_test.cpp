// A row of a generated database as the main window's station: the frequency in Hz, tuned only
// for a click on the frequency, the place with its coordinates or by name only, the air times;
// and a click in the grid reaching the main window, whose target becomes the row's place.

#include "database/window/db_child.h"
#include "database/window/db_commands.h"
#include "database/window/db_station.h"
#include "core/kivo4_common.h"
#include "shell/main/k4_main.h"
#include "tests/support/kivo_test_support.h"
#include "tools/dbgen/testing/test_tables.h"

#include <QTableView>

#include <gtest/gtest.h>

using namespace kivo::database;
using kivo::shell::kUnknownValue;
using kivo::shell::TTuneRec;

namespace {

struct Generated {
    TDBDefinition definition;
    QStringList fieldNames;
    std::vector<kivo::kdb::Row> rows;
};

// The rows of a generated table with its definition, read through a database window; `sql`
// changes the table first.
Generated generated(int count, const QString& sql = QString())
{
    const QString path = kivo::tools::testing::GenerateTestTable("Broadcast.db", count, 13);
    if (!sql.isEmpty())
        kivo::tools::testing::RunSqlite(path, sql);
    TDBChild window;
    EXPECT_TRUE(window.OpenData(kivo::test::homeFolder() + u'/', "Broadcast.db"));
    Generated g;
    g.definition = window.definition();
    for (const kivo::kdb::FieldDef& f : window.table().fieldDefs())
        g.fieldNames << f.name;
    g.rows = window.table().rows(1, count);
    window.CloseData();
    return g;
}

} // namespace

TEST(StationOfRow, EveryGeneratedRowBecomesItsStation)
{
    const Generated g = generated(60);
    ASSERT_EQ(g.rows.size(), 60u);
    const auto at = [&](const char* name) { return int(g.fieldNames.indexOf(QLatin1String(name))); };
    for (const kivo::kdb::Row& row : g.rows) {
        const TTuneRec onFrequency = StationOfRow(g.definition, g.fieldNames, row, "FREQ", 2);
        const TTuneRec onName = StationOfRow(g.definition, g.fieldNames, row, "STATION", 2);
        const int hz = kivo::FreqToHz(g.definition.roleFormat(frFrequency), float(row.asFloat(at("FREQ"))));
        EXPECT_EQ(onFrequency.Frequency, hz);
        EXPECT_TRUE(onFrequency.Tune);
        EXPECT_FALSE(onName.Tune); // a click elsewhere moves the map only
        EXPECT_EQ(onFrequency.Radio, 2);
        EXPECT_EQ(onFrequency.Mode, kivo::ModeCodeOf(row.asString(at("MODE")), g.definition.Modes));
        EXPECT_TRUE(onFrequency.LocationValid);
        EXPECT_FALSE(onFrequency.LookupLatLon);
        EXPECT_EQ(onFrequency.Location, row.asString(at("LOCATION")).left(40));
        EXPECT_EQ(onFrequency.Lat, int(row.asFloat(at("LAT"))));
        EXPECT_EQ(onFrequency.Lon, int(row.asFloat(at("LON"))));
        EXPECT_EQ(onFrequency.Start, kivo::ParseTimeHHMM(row.asString(at("START")), g.definition.roleFormat(frStart)));
        EXPECT_EQ(onFrequency.Stop, kivo::ParseTimeHHMM(row.asString(at("STOP")), g.definition.roleFormat(frStop)));
    }
}

TEST(StationOfRow, PlacesByNameMissingFieldsAndUnreadableValues)
{
    const Generated g = generated(5);
    const kivo::kdb::Row& row = g.rows.front();

    // A table that looks its places up sends the name only.
    TDBDefinition lookup = g.definition;
    lookup.LookupLocation = 1;
    const TTuneRec byName = StationOfRow(lookup, g.fieldNames, row, "FREQ", 1);
    EXPECT_TRUE(byName.LocationValid);
    EXPECT_TRUE(byName.LookupLatLon);
    EXPECT_EQ(byName.Lat, 0);
    EXPECT_EQ(byName.Lon, 0);

    // Without the Frequency field nothing is tuned; without Start and Stop the times are unknown.
    QStringList renamed = g.fieldNames;
    for (const char* name : {"FREQ", "START", "STOP", "POWER", "AZIMUTH"}) {
        const int i = int(renamed.indexOf(QLatin1String(name)));
        if (i >= 0)
            renamed[i] = QStringLiteral("OTHER%1").arg(i);
    }
    const TTuneRec bare = StationOfRow(g.definition, renamed, row, "FREQ", 1);
    EXPECT_FALSE(bare.Tune);
    EXPECT_EQ(bare.Frequency, 0);
    EXPECT_EQ(bare.Start, kUnknownValue);
    EXPECT_EQ(bare.Stop, kUnknownValue);
    EXPECT_EQ(bare.Power, kUnknownValue);
    EXPECT_EQ(bare.Azimuth, kUnknownValue);

    // Coordinates that cannot be read leave the place unusable.
    TDBDefinition lettered = g.definition;
    lettered.RoleFormat[frLatitude] = 2; // "45N30" expected, a plain number stored
    EXPECT_FALSE(StationOfRow(lettered, g.fieldNames, row, "FREQ", 1).LocationValid);
}

TEST(StationOfRow, CoordinatesOfZeroAndZeroAreNoPlace)
{
    const Generated g = generated(3, "UPDATE data SET LAT=0, LON=0 WHERE \"UNIQUE\"=1;"
                                     "UPDATE data SET LAT=0, LON=32 WHERE \"UNIQUE\"=2;"
                                     "UPDATE data SET LAT=52, LON=0 WHERE \"UNIQUE\"=3;");
    ASSERT_EQ(g.rows.size(), 3u);
    const bool expected[] = {false, true, true}; // on the equator or the prime meridian is a place
    for (int i = 0; i < 3; ++i) {
        const TTuneRec rec = StationOfRow(g.definition, g.fieldNames, g.rows[std::size_t(i)], "FREQ", 1);
        EXPECT_EQ(rec.LocationValid, expected[i]) << i;
        EXPECT_FALSE(rec.LookupLatLon);
    }
}

TEST(StationOfRow, AClickInTheGridMakesTheRowsPlaceTheMainWindowsTarget)
{
    const QString path = kivo::tools::testing::GenerateTestTable("Broadcast.db", 40, 13);
    TKIVO4MF main(QStringList{});
    InstallDatabaseCommands(main);
    kivo::shell::TDatabaseEntryRec entry;
    entry.Path = path;
    TDBChild* w = OpenDatabaseWindow(main, entry);
    ASSERT_TRUE(w);
    const int location = w->model()->columnOfField("LOCATION");
    ASSERT_GE(location, 0);
    for (int r : {3, 17}) {
        w->grid()->setCurrentIndex(w->model()->index(r, location));
        const QString place = w->table().currentRow().asString(w->table().fieldIndex("LOCATION"));
        w->gridCellClick(location);
        EXPECT_EQ(main.config().TargetName, place.left(kivo::shell::kTargetNameChars)) << r;
    }
    // With several rows selectable, a click sends nothing.
    const QString before = main.config().TargetName;
    w->acEnableMultiExecute(true);
    w->grid()->setCurrentIndex(w->model()->index(30, location));
    w->gridCellClick(location);
    EXPECT_EQ(main.config().TargetName, before);
}
