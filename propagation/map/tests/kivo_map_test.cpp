// The map window with the main window: the Map command opens it with home, the target and the
// saved options; a click picks the nearest place of the places table through the main window;
// the main window's away point moves the map; the menu's changes are saved; the backgrounds
// come from a worker thread while the window goes on.

#include "propagation/geo/map_data.h"
#include "propagation/geo/map_projection.h"
#include "propagation/map/kivo_map.h"
#include "propagation/map/map_background_store.h"
#include "propagation/map/map_cache.h"
#include "propagation/map/map_colors.h"
#include "propagation/map/map_command.h"
#include "propagation/map/map_renderer.h"
#include "shell/main/k4_main.h"
#include "shell/propagation/k4_main_propagation.h"
#include "shell/propagation/k4_space_weather.h"
#include "shell/bases/k4_station_select.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>

#include <functional>

using namespace kivo::propagation;
using kivo::test::waitUntil;

namespace {

class MapWindow : public testing::Test {
protected:
    void SetUp() override
    {
        main = std::make_unique<TKIVO4MF>(QStringList{});
        ASSERT_TRUE(waitUntil([this] { return main->startupCompleted(); }));
        table.Append(QStringLiteral("Tokyo"), QStringLiteral("Japan"), 36, 140);
        table.Append(QStringLiteral("Sackville"), QStringLiteral("Canada"), 46, -64);
        main->setPlaceFinder(&finder);
        kivo::shell::TMainConfigRec config = main->config();
        config.HomeLat = 52;
        config.HomeLon = -1;
        config.HomeName = QStringLiteral("Home");
        config.TargetLat = -999;
        config.TargetLon = -999;
        config.MapShowHome = true;
        config.MapShowAway = true;
        config.MapPathDisplay = 1;
        config.MapProjection = 0;
        config.DistanceUnit = 1;
        main->setConfig(config);
        InstallMapCommand(*main);
    }
    void TearDown() override
    {
        if (main)
            main->close();
        main.reset();
    }

    TKivoMap* open()
    {
        main->ToolCommand(TKIVO4MF::slotMap);
        TKivoMap* map = OpenMap(*main);
        if (map)
            waitUntil([map] { return !map->preparing(); });
        return map;
    }

    void click(TKivoMap* map, QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent press(QEvent::MouseButtonPress, at, map->image()->mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(map->image(), &press);
    }

    std::unique_ptr<TKIVO4MF> main;
    kivo::shell::TPlacesTable table;
    kivo::shell::TPlacesTableFinder finder{table};
};

} // namespace

TEST_F(MapWindow, TheMapCommandOpensTheMapWithHomeTargetAndOptionsAndClosesIt)
{
    TKivoMap* map = open();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(main->map(), map);
    EXPECT_TRUE(MapAction(*main)->isChecked());
    EXPECT_TRUE(map->active());
    EXPECT_EQ(map->objectName(), QStringLiteral("frmMap"));
    // No target yet: London.
    EXPECT_EQ(map->renderer().away().Name, QStringLiteral("London"));
    EXPECT_EQ(map->renderer().away().Lat, 51.0f);
    EXPECT_EQ(map->renderer().home().Name, QStringLiteral("Home"));
    EXPECT_EQ(map->renderer().flags(), mfInitial | mfHome | mfAway | mfPath);
    EXPECT_EQ(map->renderer().distanceUnit(), 1);
    EXPECT_TRUE(map->popPathShort->isChecked());
    EXPECT_FALSE(map->image()->picture().isNull()) << "drawn at once, the sea until the backgrounds come";

    main->ToolCommand(TKIVO4MF::slotMap);
    EXPECT_EQ(OpenMap(*main), nullptr);
    EXPECT_EQ(main->map(), nullptr);
    EXPECT_FALSE(MapAction(*main)->isChecked());
}

TEST_F(MapWindow, AClickPicksTheNearestPlaceThroughTheMainWindow)
{
    TKivoMap* map = open();
    ASSERT_NE(map, nullptr);
    const QSizeF size = map->image()->size();
    // A click a degree beside Tokyo.
    click(map, PlateToPixel({37.2, 139.1}, size));
    EXPECT_EQ(main->config().TargetName, QStringLiteral("Tokyo"));
    EXPECT_EQ(main->config().TargetLat, 36);
    EXPECT_EQ(map->renderer().away().Name, QStringLiteral("Tokyo"));
    EXPECT_EQ(map->renderer().away().Lon, 140.0f);

    // Only the left button picks, and not while the map shows a forecast.
    click(map, PlateToPixel({46, -64}, size), Qt::RightButton);
    EXPECT_EQ(main->config().TargetName, QStringLiteral("Tokyo"));
    map->SetForecastMode(true);
    click(map, PlateToPixel({46, -64}, size));
    EXPECT_EQ(main->config().TargetName, QStringLiteral("Tokyo"));
    map->SetForecastMode(false);
    click(map, PlateToPixel({46, -64}, size));
    EXPECT_EQ(main->config().TargetName, QStringLiteral("Sackville"));

    // On the azimuthal map too: the inverse projection around home.
    map->popProjectionAzim->trigger();
    const QPointF tokyo = AzimuthalProjection({52, -1}).toPixel({36, 140}, QSizeF(map->image()->size()));
    click(map, tokyo);
    EXPECT_EQ(main->config().TargetName, QStringLiteral("Tokyo"));
}

TEST_F(MapWindow, TheAwayPointFollowsTheMainWindowAndLeavesTheForecast)
{
    TKivoMap* map = open();
    ASSERT_NE(map, nullptr);
    map->SetForecastMode(true);
    kivo::shell::TPlaceRec place{QStringLiteral("Sackville"), 46, -64, QStringLiteral("Canada")};
    main->SetAway(place, 270, false);
    EXPECT_FALSE(map->ForecastMode());
    EXPECT_EQ(map->renderer().away().Name, QStringLiteral("Sackville"));
    EXPECT_EQ(map->renderer().away().Azimuth, 270.0f);
    main->SetAway(place, 400, false);
    EXPECT_FALSE(map->renderer().away().hasAzimuth()) << "outside 0 .. 360: no beam";
}

TEST_F(MapWindow, TheOpenMapShowsEachNewKIndex)
{
    TKivoMap* map = open();
    ASSERT_NE(map, nullptr);
    map->popAuroraNorth->trigger();
    const int opened = map->renderer().kIndex();
    // The companion's values, then the user's in the settings record (the Properties dialog).
    struct Case {
        const char* source;
        std::function<void()> apply;
        int expected;
    };
    const Case cases[] = {
        {"companion", [&] { main->propagation().ApplyPropagation(kivo::shell::TCompanionValues::fromProp(150, 140, opened == 7 ? 6 : 7)); },
         opened == 7 ? 6 : 7},
        {"settings",
         [&] {
             kivo::shell::TMainConfigRec config = main->config();
             config.KIndex = 2;
             main->setConfig(config);
             main->propagation().ValuesEdited();
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const QImage before = map->image()->picture();
        c.apply();
        EXPECT_EQ(map->renderer().kIndex(), c.expected);
        EXPECT_NE(map->image()->picture(), before) << "the oval and \"K = n\" are drawn anew";
    }
}

TEST_F(MapWindow, TheMenuChangesAreSavedInTheSettings)
{
    TKivoMap* map = open();
    ASSERT_NE(map, nullptr);
    map->popDisplayDistance->trigger();
    map->popAuroraNorth->trigger();
    map->popDisplayHome->trigger();
    EXPECT_TRUE(main->config().MapShowDistance);
    EXPECT_TRUE(main->config().MapAuroraNorth);
    EXPECT_FALSE(main->config().MapShowHome);
    EXPECT_EQ(map->renderer().flags() & (mfDistance | mfNorthOval | mfHome), mfDistance | mfNorthOval);

    map->popPathBoth->trigger();
    EXPECT_EQ(main->config().MapPathDisplay, 3);
    map->popPathNone->trigger();
    EXPECT_EQ(main->config().MapPathDisplay, 0);
    EXPECT_FALSE(map->renderer().flags() & mfPath);

    map->popProjectionAzim->trigger();
    EXPECT_EQ(main->config().MapProjection, 1);
    EXPECT_EQ(map->renderer().projection(), TMapProjection::Azimuthal);
    EXPECT_FALSE(map->popPathLong->isEnabled());
    EXPECT_FALSE(map->popPathBoth->isEnabled());
    map->popProjectionMerc->trigger();
    EXPECT_TRUE(map->popPathLong->isEnabled());

    // A map opened again starts from what was saved.
    main->ToolCommand(TKIVO4MF::slotMap);
    map = open();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->popDisplayDistance->isChecked());
    EXPECT_FALSE(map->popDisplayHome->isChecked());
    EXPECT_TRUE(map->popPathNone->isChecked());
}

TEST_F(MapWindow, BackgroundsComeFromAWorkerAndAreCached)
{
    TKivoMap* map = open();
    ASSERT_NE(map, nullptr);
    const QString folder = kivo::test::homeFolder() + QStringLiteral("/map");
    QDir().mkpath(folder);
    const QString coast = folder + QStringLiteral("/MAPDATA.BIN");
    {
        QFile f(coast);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(TMapData::toBytes({{{45, 35}, {55, 35}, {55, 45}, {45, 45}, {45, 35}}}));
    }
    const QString merc = folder + QStringLiteral("/MERC.BMP");
    const QString azeq = folder + QStringLiteral("/AZEQ.BMP");
    map->SetFileNames(coast, merc, azeq);
    int arrived = 0;
    map->OnBackgroundReady = [&arrived](TMapProjection, const TBackgroundResult& r) { arrived += r.drawn ? 1 : 0; };
    map->PrepareMaps();
    EXPECT_TRUE(map->preparing()) << "PrepareMaps does not wait for the drawing";
    ASSERT_TRUE(waitUntil([map] { return !map->preparing(); }));
    EXPECT_EQ(arrived, 2);
    EXPECT_TRUE(QFile::exists(merc));
    EXPECT_TRUE(QFile::exists(azeq));
    // The land at 50 N 40 E is on the map as drawn now.
    const QImage& shown = map->image()->picture();
    const QPointF land = PlateToPixel({50, 40}, shown.size());
    const QRgb pixel = shown.pixel(land.toPoint()) & 0xFFFFFF;
    EXPECT_TRUE(pixel == (kMapLand & 0xFFFFFF) || pixel == (kMapLand & kMapNight & 0xFFFFFF)) << std::hex << pixel;

    // A new home makes the azimuthal cache stale: it is drawn again for the new home.
    TMapPlaceRec home;
    home.Lat = 40;
    home.Lon = -74;
    home.Name = QStringLiteral("New York");
    arrived = 0;
    map->SetHome(home);
    ASSERT_TRUE(waitUntil([map] { return !map->preparing(); }));
    EXPECT_EQ(arrived, 1);
    TBackgroundRequest request{TMapProjection::Azimuthal, coast, azeq, {40, -74}};
    EXPECT_EQ(LoadMapCache(azeq, BackgroundKey(request)).state, TMapCacheState::Valid);

    // The picture shows the shipped coastline, not the test's square of land.
    const QString shots = qEnvironmentVariable("KIVO_MAP_SCREENSHOTS");
    if (!shots.isEmpty()) {
        map->SetFileNames(kivo::test::sourceFolder() + QStringLiteral("/data/MAPDATA.BIN"), merc, azeq);
        map->PrepareMaps();
        ASSERT_TRUE(waitUntil([map] { return !map->preparing(); }));
        ASSERT_TRUE(map->grab().save(shots + QStringLiteral("/map_window.png")));
    }
}
