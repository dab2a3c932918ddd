// The propagation window with the main window: a station picked in a generated frequency
// database is charted from the model's values while the window is open, and only at 3 MHz and
// above; the views, the path and the details; the window comes back after a restart with its
// view.

#include "propagation/forecast/kivo_prop.h"
#include "propagation/forecast/prop_chart.h"
#include "propagation/forecast/prop_texts.h"
#include "propagation/forecast/tests/forecast_windows_support.h"

#include "core/kivo4_common.h"
#include "core/kivo4_settings.h"
#include "shell/bases/k4_station_select.h"
#include "tools/dbgen/db_generator.h"
#include "platform/kdb/kdb_table.h"

#include <QtCharts/QAreaSeries>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <cmath>
#include <algorithm>

using namespace kivo::propagation;
using kivo::shell::TTuneRec;
using kivo::test::waitUntil;

namespace {

// The stations of a generated database as its window hands them to the main window: the
// frequency in Hz, the transmitter site with its coordinates, the hours on the air.
std::vector<TTuneRec> generatedStations(int rows)
{
    const QString path = kivo::test::homeFolder() + QStringLiteral("/Broadcast.db");
    kivo::tools::TGeneratorOptions options;
    options.rows = rows;
    options.seed = 11;
    kivo::tools::GenerateFrequencyDatabase(path, options);
    kivo::kdb::Table table;
    table.open(path, kivo::kdb::OpenMode::ReadOnly);
    const auto field = [&table](const char* name) { return table.fieldIndex(QLatin1String(name)); };
    std::vector<TTuneRec> stations;
    for (const kivo::kdb::Row& row : table.rows(1, rows)) {
        TTuneRec rec;
        rec.Frequency = static_cast<std::int32_t>(std::lround(row.asFloat(field("FREQ")) * 1000));
        rec.Location = row.asString(field("LOCATION"));
        rec.LocationValid = !row.isNull(field("LAT")) && !row.isNull(field("LON"));
        rec.Lat = static_cast<std::int32_t>(std::lround(row.asFloat(field("LAT"))));
        rec.Lon = static_cast<std::int32_t>(std::lround(row.asFloat(field("LON"))));
        rec.Start = kivo::ParseTimeHHMM(row.asString(field("START")), 0);
        rec.Stop = kivo::ParseTimeHHMM(row.asString(field("STOP")), 0);
        stations.push_back(rec);
    }
    return stations;
}

// The points of one series of a chart.
QList<QPointF> pointsOf(TPropChart* chart, int series)
{
    return chart->series(series)->upperSeries()->points();
}

class PropagationWindow : public kivo::propagation::test::ForecastWindows {
protected:
    TKivoProp* openProp()
    {
        if (!OpenProp(*main))
            main->ToolCommand(TKIVO4MF::slotProp);
        return OpenProp(*main);
    }
};

} // namespace

TEST_F(PropagationWindow, AStationPickedInAGeneratedDatabaseIsCharted)
{
    const std::vector<TTuneRec> stations = generatedStations(60);
    const auto shortwave = std::find_if(stations.begin(), stations.end(), [](const TTuneRec& r) {
        return r.LocationValid && r.Frequency >= 3000000 && r.Start != r.Stop;
    });
    ASSERT_NE(shortwave, stations.end());

    // While the window is closed nothing is predicted.
    main->StationSelected(*shortwave);
    EXPECT_EQ(runs, 0);

    TKivoProp* prop = openProp();
    ASSERT_NE(prop, nullptr);
    EXPECT_TRUE(PropAction(*main)->isChecked());
    EXPECT_FALSE(prop->hasPrediction());
    EXPECT_FALSE(prop->chart->isVisible()); // no chart before the first prediction
    main->StationSelected(*shortwave);
    ASSERT_EQ(runs, 1);
    ASSERT_TRUE(prop->hasPrediction());

    // The chart holds the model's values, hour 0 again at 24.
    for (TPropChart* chart : {prop->chart, prop->chart2}) {
        for (int s = 0; s < kPropSeriesCount; ++s) {
            const QList<QPointF> points = pointsOf(chart, s);
            ASSERT_EQ(points.size(), 25);
            for (int h = 0; h < 24; ++h)
                EXPECT_FLOAT_EQ(points[h].y(), PropSeriesValue(lastOutput, s, h)) << s << " " << h;
            EXPECT_EQ(points[24].y(), points[0].y());
        }
    }
    EXPECT_TRUE(prop->chart->isVisible());
    EXPECT_EQ(prop->input().Location, shortwave->Location);
    EXPECT_FLOAT_EQ(prop->input().TargetLat, shortwave->Lat);
    EXPECT_FLOAT_EQ(prop->input().Frequency, shortwave->Frequency);
    EXPECT_EQ(prop->chart->chart()->title(), PropChartTitle(TPropView::Muf, prop->input(), lastOutput));
    EXPECT_TRUE(prop->chart->chart()->title().startsWith("MUF " + shortwave->Location));
    EXPECT_EQ(prop->lblDetailSmall->text(), PropSmallLabel(prop->input(), lastOutput));
    // The marks: the operating frequency, the hours on the air, the present hour.
    const TPropChart::Overlay& marks = prop->chart->overlay();
    EXPECT_DOUBLE_EQ(marks.referenceLevel, shortwave->Frequency / 1e6);
    EXPECT_EQ(marks.onAir, OnAirSpans(shortwave->Start, shortwave->Stop));
    EXPECT_FALSE(marks.onAir.isEmpty());
    EXPECT_DOUBLE_EQ(marks.presentHour, PresentHour(prop->input().Date));
    // Axes: the hour in UTC along the bottom, MHz up the side, from 0 to at least 30.
    EXPECT_EQ(prop->chart->hourAxis()->titleText(), "Hour (UTC)");
    EXPECT_EQ(prop->chart->valueAxis()->titleText(), "MHz");
    EXPECT_EQ(prop->chart->valueAxis()->min(), 0);
    EXPECT_GE(prop->chart->valueAxis()->max(), 30);
    for (int s = 0; s < kPropSeriesCount; ++s)
        EXPECT_EQ(prop->chart->series(s)->isVisible(), s <= psLuf) << s;

    // A burst of stations: the chart follows the last one.
    std::vector<TTuneRec> burst;
    for (const TTuneRec& r : stations)
        if (r.LocationValid && r.Frequency >= 3000000 && burst.size() < 10)
            burst.push_back(r);
    for (const TTuneRec& r : burst)
        main->StationSelected(r);
    EXPECT_EQ(prop->input().Location, burst.back().Location);
    EXPECT_FLOAT_EQ(pointsOf(prop->chart, psMuf)[12].y(), lastOutput.Hours[12].MUF);

    prop->resize(640, 400);
    waitUntil([prop] { return prop->chart->isVisible(); });
    screenshot(*prop, QStringLiteral("propagation-muf.png"));
    prop->popPropMufClick(TPropView::FieldStrength);
    screenshot(*prop, QStringLiteral("propagation-fs.png"));
    prop->SetDisplayLarge(false);
    screenshot(*prop, QStringLiteral("propagation-small.png"));
}

TEST_F(PropagationWindow, BelowThreeMegahertzNothingIsPredicted)
{
    const std::vector<TTuneRec> stations = generatedStations(120);
    const auto shortwave = std::find_if(stations.begin(), stations.end(),
                                        [](const TTuneRec& r) { return r.LocationValid && r.Frequency >= 3000000; });
    const auto tropical = std::find_if(stations.begin(), stations.end(),
                                       [](const TTuneRec& r) { return r.LocationValid && r.Frequency < 3000000; });
    ASSERT_NE(shortwave, stations.end());
    ASSERT_NE(tropical, stations.end()) << "the generated database has a station of the 120 m band";

    TKivoProp* prop = openProp();
    main->StationSelected(*shortwave);
    ASSERT_EQ(runs, 1);
    const TPropInputRec shown = prop->input();
    const QList<QPointF> muf = pointsOf(prop->chart, psMuf);

    // The 2.3 MHz station reaches the main window (its place becomes the target) but not the
    // model: the chart keeps the last prediction.
    main->StationSelected(*tropical);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(main->config().TargetName, tropical->Location.left(32));
    EXPECT_EQ(prop->input().Location, shown.Location);
    EXPECT_EQ(pointsOf(prop->chart, psMuf), muf);
}

TEST_F(PropagationWindow, ViewsPathAndDetails)
{
    TKivoProp* prop = openProp();
    // Before the first prediction the views only change their checks, and Details is hidden.
    prop->popPropSNR->trigger();
    EXPECT_TRUE(prop->popPropSNR->isChecked());
    EXPECT_FALSE(prop->popPropMuf->isChecked());
    emit prop->popProp->aboutToShow();
    EXPECT_FALSE(prop->popPropDetails->isVisible());
    prop->popPropLong->trigger(); // the flag changes, nothing is shown
    EXPECT_TRUE(main->propagation().longPath());
    EXPECT_FALSE(prop->hasPrediction());
    prop->popPropShort->trigger();

    TTuneRec rec;
    rec.Frequency = 9500000;
    rec.LocationValid = true;
    rec.Location = QStringLiteral("Tokyo");
    rec.Lat = 36;
    rec.Lon = 140;
    rec.Start = 2200;
    rec.Stop = 200;
    main->StationSelected(rec);
    ASSERT_TRUE(prop->hasPrediction());
    EXPECT_TRUE(prop->popPropShort->isChecked());

    // The SNR view: its series alone, its axis up to 70 at least, the "Good Quality" line.
    EXPECT_TRUE(prop->chart->series(psSnr)->isVisible());
    EXPECT_FALSE(prop->chart->series(psMuf)->isVisible());
    EXPECT_GE(prop->chart->valueAxis()->max(), 70);
    EXPECT_EQ(prop->chart->overlay().referenceLabel, "Good Quality");
    EXPECT_EQ(prop->chart->overlay().onAir, (QList<THourSpan>{{22, 24}, {0, 2}}));
    EXPECT_TRUE(prop->chart->chart()->title().startsWith("SNR Tokyo"));
    prop->popPropFS->trigger();
    EXPECT_TRUE(prop->chart->series(psFs)->isVisible());
    EXPECT_GE(prop->chart->valueAxis()->max(), 60);
    EXPECT_EQ(prop->chart->overlay().referenceLevel, 32);
    EXPECT_EQ(prop->chart->overlay().referenceLabel, "S9 Level");
    EXPECT_EQ(prop->chart->valueAxis()->titleText(), "dBuV/m");

    // Long: the main window predicts the same station again on the long path.
    prop->popPropLong->trigger();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(prop->input().LongPath, 1);
    EXPECT_TRUE(prop->popPropLong->isChecked());
    EXPECT_TRUE(prop->chart->chart()->title().contains(" Long Path "));
    EXPECT_TRUE(prop->lblDetailSmall->text().endsWith(" Long Path"));

    // Details: the text viewer with the report of this prediction.
    emit prop->popProp->aboutToShow();
    EXPECT_TRUE(prop->popPropDetails->isVisible());
    QString caption, text;
    prop->OnShowText = [&](const QString& c, const QString& t) {
        caption = c;
        text = t;
    };
    prop->popPropDetails->trigger();
    EXPECT_EQ(caption, "Propagation Evaluation Details");
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 35);
    EXPECT_EQ(lines[0], "To Home  From Tokyo");
    EXPECT_TRUE(lines[1].endsWith(" Long Path")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(" Km at ")) << lines[1].toStdString();
    EXPECT_EQ(lines[4], "Signal Strength Calculated at 9.5 MHz");
}

TEST_F(PropagationWindow, TheSettingsColoursTheFieldStrengthAndSnr)
{
    kivo::SetFieldStrengthColor(kivo::clFuchsia);
    kivo::SetSNRColor(kivo::clRed);
    TKivoProp* prop = openProp();
    EXPECT_EQ(prop->fieldStrengthColor(), QColor(255, 0, 255));
    EXPECT_EQ(prop->snrColor(), QColor(255, 0, 0));
    EXPECT_EQ(prop->chart->series(psFs)->color(), QColor(255, 0, 255));
    EXPECT_EQ(prop->chart2->series(psSnr)->color(), QColor(255, 0, 0));
    EXPECT_EQ(prop->chart->series(psMuf)->color(), QColor(255, 255, 0));
}

TEST_F(PropagationWindow, TheWindowAndItsViewComeBackAfterARestart)
{
    TKivoProp* prop = openProp();
    prop->popPropFS->trigger();
    main->ToolCommand(TKIVO4MF::slotPlaces);
    ASSERT_NE(OpenPlaces(*main), nullptr);
    stop();

    start();
    ASSERT_TRUE(waitUntil([this] { return OpenProp(*main) && OpenPlaces(*main); }));
    prop = OpenProp(*main);
    EXPECT_EQ(prop->view(), TPropView::FieldStrength);
    EXPECT_TRUE(prop->popPropFS->isChecked());
    EXPECT_TRUE(PropAction(*main)->isChecked());
    EXPECT_TRUE(PlacesAction(*main)->isChecked());

    // Closed by its command, it stays closed at the next start.
    main->ToolCommand(TKIVO4MF::slotProp);
    EXPECT_EQ(OpenProp(*main), nullptr);
    EXPECT_FALSE(PropAction(*main)->isChecked());
    stop();
    start();
    EXPECT_TRUE(waitUntil([this] { return OpenPlaces(*main) != nullptr; }));
    EXPECT_EQ(OpenProp(*main), nullptr);
}

TEST_F(PropagationWindow, TheViewMenuOffersBothWindows)
{
    QMenu* view = main->findChild<QMenu*>(QStringLiteral("mnuView"));
    ASSERT_NE(view, nullptr);
    const QList<QAction*> items = view->actions();
    const qsizetype at = items.indexOf(PropAction(*main));
    ASSERT_GE(at, 0);
    EXPECT_EQ(items.indexOf(PlacesAction(*main)), at + 1);
    EXPECT_EQ(PropAction(*main)->text(), "Prop");
    EXPECT_EQ(PropAction(*main)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F5));
    EXPECT_EQ(PlacesAction(*main)->text(), "Forecast");
    EXPECT_EQ(PlacesAction(*main)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F6));

    PropAction(*main)->trigger();
    TKivoProp* prop = OpenProp(*main);
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->windowTitle(), "Propagation");
    EXPECT_EQ(prop->lblCaption->text(), "Prop");
    // The popup's Close runs the command.
    prop->popPropClose->trigger();
    EXPECT_EQ(OpenProp(*main), nullptr);
    EXPECT_FALSE(PropAction(*main)->isChecked());
}
