// A new listener's road to a station's path, on a fresh computer: a database made from the
// Standard definition as File > New makes it, a row typed with its place and coordinates and
// tuned by a double click on its frequency, and a click on the map. Both roads end at the map,
// which draws the path to the station, and at the propagation window, which charts it.

#include "database/window/db_child.h"
#include "database/window/db_commands.h"
#include "database/window/db_grid.h"
#include "database/window/db_panels.h"
#include "database/window/db_table_model.h"
#include "datawizard/core/database_creation.h"
#include "datawizard/core/definition_editor.h"
#include "propagation/forecast/forecast_commands.h"
#include "propagation/forecast/kivo_prop.h"
#include "propagation/forecast/prop_chart.h"
#include "propagation/forecast/prop_display.h"
#include "propagation/geo/map_projection.h"
#include "propagation/map/kivo_map.h"
#include "propagation/map/map_command.h"
#include "propagation/map/map_renderer.h"
#include "shell/main/k4_main.h"
#include "shell/propagation/k4_main_propagation.h"
#include "tests/support/kivo_test_support.h"
#include "tests/support/small_places.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMouseEvent>
#include <QTest>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QLineSeries>

#include <memory>

using namespace kivo::propagation;
using kivo::test::waitUntil;

namespace {

// The red of the home and away markers and of the path.
bool isPathRed(QRgb c)
{
    return qRed(c) == 255 && qGreen(c) == 0 && qBlue(c) == 0;
}

// Red pixels of the map picture near the great circle's middle between two places: the path,
// away from both markers.
int redNearMiddle(const QImage& picture, GeoPoint a, GeoPoint b)
{
    const QPointF pa = PlateToPixel(a, QSizeF(picture.size()));
    const QPointF pb = PlateToPixel(b, QSizeF(picture.size()));
    // The plate map's great circle bends, so the whole box between the ends is searched, less
    // a margin round each marker.
    const QRect box = QRectF(pa, pb).normalized().toRect().adjusted(-40, -40, 40, 40) & picture.rect();
    int red = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QPointF p(x, y);
            if (QLineF(p, pa).length() < 8 || QLineF(p, pb).length() < 8)
                continue;
            red += isPathRed(picture.pixel(x, y)) ? 1 : 0;
        }
    return red;
}

class StationPath : public testing::Test {
protected:
    void SetUp() override
    {
        // A fresh computer: the shipped places list, read when first needed.
        kivo::test::useShippedPlaces();
        main = std::make_unique<TKIVO4MF>(QStringList{});
        InstallMapCommand(*main);
        InstallForecastCommands(*main);
        kivo::database::InstallDatabaseCommands(*main);
        ASSERT_TRUE(waitUntil([this] { return main->startupCompleted(); }));
        main->resize(1200, 800);
        main->show();
    }
    void TearDown() override
    {
        if (main)
            main->close();
        main.reset();
    }

    // The database File > New makes with the Standard definition.
    QString newStandardDatabase()
    {
        const QString path = kivo::test::homeFolder() + QStringLiteral("/Stations.db");
        kivo::dsi::TDefinitionEditor editor;
        editor.startFromStandard();
        kivo::database::TDBDefinition d = editor.definition();
        kivo::dsi::CreateDatabaseTable(d, path);
        return path;
    }

    TKivoMap* openMap()
    {
        main->ToolCommand(TKIVO4MF::slotMap);
        TKivoMap* map = OpenMap(*main);
        if (map)
            waitUntil([map] { return !map->preparing(); });
        return map;
    }

    TKivoProp* openProp()
    {
        main->ToolCommand(TKIVO4MF::slotProp);
        return OpenProp(*main);
    }

    // A double click on the cell of `field` in the current row, as the listener tunes.
    static void doubleClick(TDBChild& w, const QString& field)
    {
        const int column = w.model()->columnOfField(field);
        ASSERT_GE(column, 0) << field.toStdString();
        kivo::database::TFixedDBGrid* grid = w.grid();
        const QModelIndex index = w.model()->index(grid->currentIndex().isValid() ? grid->currentIndex().row() : 0, column);
        grid->scrollTo(index);
        const QPoint at = grid->visualRect(index).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }

    static int filledPoints(TKivoProp& prop)
    {
        int points = 0;
        for (int s = 0; s < kPropSeriesCount; ++s)
            points += int(prop.chart->series(s)->upperSeries()->points().size());
        return points;
    }

    std::unique_ptr<TKIVO4MF> main;
};

} // namespace

TEST_F(StationPath, RowsTunedByTheirFrequencyAndClicksOnTheMapDrawThePathAndFillThePrediction)
{
    const QString path = newStandardDatabase();
    kivo::shell::TDatabaseEntryRec entry;
    entry.Path = path;
    TDBChild* w = kivo::database::OpenDatabaseWindow(*main, entry);
    ASSERT_NE(w, nullptr);
    // The row, typed as the listener types it.
    w->dbnavClick(kivo::database::TNavButton::Insert);
    kivo::database::TDBEditPanel& edit = *w->editPanel();
    edit.setEditorText("FREQ", "15355");
    edit.setEditorText("MODE", "AM");
    edit.setEditorText("STATION", "Radio Oman");
    edit.setEditorText("COUNTRY", "Oman");
    edit.setEditorText("LOCATION", "Seeb");
    edit.setEditorText("LAT", "23");
    edit.setEditorText("LON", "58");
    edit.setEditorText("START", "14.00");
    edit.setEditorText("STOP", "15.00");
    ASSERT_TRUE(w->postEdit());
    w->showPage(kivo::database::TDBPage::Grid);

    TKivoMap* map = openMap();
    ASSERT_NE(map, nullptr);
    TKivoProp* prop = openProp();
    ASSERT_NE(prop, nullptr);
    EXPECT_FALSE(prop->hasPrediction());
    const kivo::shell::TMainConfigRec& config = main->config();
    const GeoPoint home{double(config.HomeLat), double(config.HomeLon)};
    // The map as a new listener's settings show it: the away point and the short path.
    EXPECT_TRUE(map->renderer().flags() & mfAway);
    EXPECT_TRUE(map->renderer().flags() & mfPath);
    EXPECT_TRUE(map->popPathShort->isChecked());

    // Where a road ended: the target, the away point drawn with the path to it, the chart.
    const auto expectPathAndChart = [&](const QString& name, int lat, int lon, const QString& shot) {
        EXPECT_EQ(config.TargetName, name);
        EXPECT_EQ(config.TargetLat, lat);
        EXPECT_EQ(config.TargetLon, lon);
        EXPECT_EQ(map->renderer().away().Name, name);
        EXPECT_EQ(map->renderer().away().Lat, float(lat));
        EXPECT_EQ(map->renderer().away().Lon, float(lon));
        EXPECT_GT(redNearMiddle(map->image()->picture(), home, {double(lat), double(lon)}), 20)
            << "the path from home to " << name.toStdString() << " is drawn";
        ASSERT_TRUE(prop->hasPrediction());
        EXPECT_EQ(prop->input().Location, name);
        EXPECT_FLOAT_EQ(prop->input().TargetLat, float(lat));
        EXPECT_FLOAT_EQ(prop->input().TargetLon, float(lon));
        EXPECT_EQ(filledPoints(*prop), kPropSeriesCount * 25);
        EXPECT_TRUE(prop->chart->isVisible());
        kivo::test::screenshot(*map, QStringLiteral("station_path_map_") + shot);
        kivo::test::screenshot(*prop, QStringLiteral("station_path_prop_") + shot);
    };

    // The first road: the frequency tuned by a double click.
    doubleClick(*w, QStringLiteral("FREQ"));
    expectPathAndChart(QStringLiteral("Seeb"), 23, 58, QStringLiteral("row"));
    EXPECT_FLOAT_EQ(prop->input().Frequency, 15355000);

    // A row whose coordinates cannot be read (an earlier edit page stored "23.6" as 236)
    // reaches the map by its place's name in the places list.
    kivo::kdb::Table& table = w->table();
    table.append();
    table.fieldByName("FREQ").setFloat(13640);
    table.fieldByName("MODE").setString("AM");
    table.fieldByName("STATION").setString("Radio Oman");
    table.fieldByName("LOCATION").setString("Seeb");
    table.fieldByName("LAT").setFloat(236);
    table.fieldByName("LON").setFloat(583);
    table.post();
    w->dbnavClick(kivo::database::TNavButton::Refresh);
    w->dbnavClick(kivo::database::TNavButton::Last);
    ASSERT_EQ(w->table().currentRow().asString(w->table().fieldIndex("LAT")), "236");
    const kivo::shell::TPlaceRec seeb = main->places().Lookup("Seeb").has_value()
        ? kivo::shell::TPlaceRec{"Seeb", main->places().Lookup("Seeb")->Lat, main->places().Lookup("Seeb")->Lon, {}}
        : kivo::shell::TPlaceRec{};
    ASSERT_FALSE(seeb.Location.isEmpty()) << "the shipped places know Seeb";
    doubleClick(*w, QStringLiteral("FREQ"));
    expectPathAndChart(QStringLiteral("Seeb"), seeb.Lat, seeb.Lon, QStringLiteral("row_by_name"));
    EXPECT_FLOAT_EQ(prop->input().Frequency, 13640000);

    // The second road: a click on the map near Tokyo picks the nearest place of the shipped list.
    const auto click = [&](GeoPoint at) {
        const QPointF pixel = PlateToPixel(at, QSizeF(map->image()->size()));
        QMouseEvent press(QEvent::MouseButtonPress, pixel, map->image()->mapToGlobal(pixel), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(map->image(), &press);
    };
    click({35.7, 139.7});
    ASSERT_FALSE(config.TargetName.isEmpty());
    EXPECT_LE(std::abs(config.TargetLat - 36), 2);
    EXPECT_LE(std::abs(config.TargetLon - 140), 2);
    expectPathAndChart(config.TargetName.left(TMapPlaceRec::kNameCapacity), config.TargetLat, config.TargetLon,
                       QStringLiteral("click"));

    // A click on the open sea, far from every place, takes the point clicked.
    click({-50, -130});
    expectPathAndChart(QStringLiteral("50S 130W"), -50, -130, QStringLiteral("click_sea"));
}
