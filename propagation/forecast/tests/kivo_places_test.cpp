// The places forecast window with the main window: its lists from the places table, the
// country filter, the setting lines and their editors, the forecast for a few places shown
// in the propagation window, and its settings after a restart.

#include "propagation/forecast/kivo_places.h"
#include "propagation/forecast/kivo_prop.h"
#include "propagation/forecast/prop_chart.h"
#include "propagation/forecast/tests/forecast_windows_support.h"
#include "platform/records/date_time.h"

#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QApplication>
#include <QtCharts/QChart>

using namespace kivo::propagation;
using kivo::test::waitUntil;

namespace {

// A fixture with six places: two in Japan, and two named Springfield in different countries, the
// USA one first in the table. Together they exercise the sorting, the duplicate names and the
// country filter.
class PlacesWindow : public kivo::propagation::test::ForecastWindows {
protected:
    void SetUp() override
    {
        ForecastWindows::SetUp();
        kivo::shell::TPlacesTable& places = main->places();
        // Emptying the table first keeps places from start-up from mixing with these six.
        places.Clear();
        places.Append("Tokyo", "Japan", 36, 140);
        places.Append("Paris", "France", 49, 2);
        places.Append("Springfield", "USA", 40, -90);
        places.Append("Osaka", "Japan", 35, 135);
        places.Append("Springfield", "Australia", -35, 149);
        places.Append("Sydney", "Australia", -34, 151);
    }

    // Runs the Forecast command, then returns the places window that the main window holds.
    TKivoPlaces* openPlaces()
    {
        main->ToolCommand(TKIVO4MF::slotPlaces);
        return OpenPlaces(*main);
    }

    // Collects the item texts in order, so a whole list can be compared at once.
    static QStringList items(const QComboBox* box)
    {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }
    static QStringList lines(const QListWidget* list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }
    // sendEvent delivers the key synchronously, so it is handled before the next check reads the
    // settings.
    static void key(QWidget* w, Qt::Key k)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }
};

} // namespace

TEST_F(PlacesWindow, ListsThePlacesAndFiltersThemByCountry)
{
    TKivoPlaces* places = openPlaces();
    ASSERT_NE(places, nullptr);
    EXPECT_EQ(places->windowTitle(), "Forecast");
    // The countries are sorted and come after the "All Countries" entry.
    EXPECT_EQ(items(places->cbCountry), QStringList({"All Countries", "Australia", "France", "Japan", "USA"}));
    EXPECT_EQ(places->cbCountry->currentText(), "All Countries");
    // Both places called Springfield are listed.
    EXPECT_EQ(items(places->cbLocation), QStringList({"Osaka", "Paris", "Springfield", "Springfield", "Sydney", "Tokyo"}));

    // Changing the country refills the locations, selects the first one and writes both choices to
    // the settings.
    places->cbCountry->setCurrentText("Japan");
    EXPECT_EQ(items(places->cbLocation), QStringList({"Osaka", "Tokyo"}));
    EXPECT_EQ(places->cbLocation->currentText(), "Osaka");
    EXPECT_EQ(main->config().PlacesCountry, "Japan");
    EXPECT_EQ(main->config().PlacesLocation, "Osaka");
    places->cbLocation->setCurrentText("Tokyo");
    EXPECT_EQ(main->config().PlacesLocation, "Tokyo");
    places->cbCountry->setCurrentText("All Countries");
    // Back at all countries, all six places are listed again.
    EXPECT_EQ(places->cbLocation->count(), 6);
}

TEST_F(PlacesWindow, SavedSettingsAreNormalisedAndEditedLineByLine)
{
    kivo::shell::TMainConfigRec c = main->config();
    c.PlacesPower = 12345;
    c.PlacesFrequency = 50000;
    c.PlacesFlux = 120;
    c.PlacesHour = 7;
    c.PlacesNoiseClass = 2;
    // These settings are in place before the window opens, so the window reads and normalises them
    // when it starts.
    main->setConfig(c);
    TKivoPlaces* places = openPlaces();
    const QStringList shown = lines(places->lbxPlaces);
    ASSERT_EQ(shown.size(), 8);
    EXPECT_EQ(shown[plFlux], "Flux 120");
    EXPECT_EQ(shown[plTime], "Time 07 Z");
    // 50000 Hz lies outside the editor's 3000 .. 30000 kHz range and is expected back as 10,000
    // kHz.
    EXPECT_EQ(shown[plFrequency], "Freq 10,000 kHz");
    // The power is expected rounded down to a multiple of 100, so 12345 becomes 12300, in the
    // settings as well.
    EXPECT_EQ(shown[plPower], "Power 12,300 watts");
    EXPECT_EQ(shown[plNoise], "Noise Rural");
    EXPECT_EQ(main->config().PlacesPower, 12300);
    EXPECT_FALSE(places->spinPlaces->isVisible());

    // The frequency in kHz, 3000 to 30000 in steps of 100, Page Up a step of 1000.
    places->lbxPlacesClick(plFrequency);
    EXPECT_TRUE(places->spinPlaces->isVisible());
    EXPECT_EQ(places->spinPlaces->minimum(), 3000);
    EXPECT_EQ(places->spinPlaces->maximum(), 30000);
    EXPECT_EQ(places->spinPlaces->singleStep(), 100);
    EXPECT_EQ(places->spinPlaces->value(), 10000);
    EXPECT_EQ(main->config().PlacesFrequency, 10000000); // setting the editor up changes nothing
    // One step is 100 kHz, so 10,000,000 Hz becomes 10,100,000.
    places->spinPlaces->stepBy(1);
    EXPECT_EQ(main->config().PlacesFrequency, 10100000);
    // Page Up adds 1000 kHz, so 10,100 kHz becomes 11,100.
    key(places->spinPlaces, Qt::Key_PageUp);
    EXPECT_EQ(main->config().PlacesFrequency, 11100000);
    EXPECT_EQ(places->lbxPlaces->item(plFrequency)->text(), "Freq 11,100 kHz");

    // The power: Page Down a step of 10000 W, never below 100 W.
    places->lbxPlacesClick(plPower);
    EXPECT_EQ(places->spinPlaces->value(), 12300);
    // 12300 less 10000 is 2300; the next Page Down would go below 100 W, so it stops at 100.
    key(places->spinPlaces, Qt::Key_PageDown);
    EXPECT_EQ(main->config().PlacesPower, 2300);
    key(places->spinPlaces, Qt::Key_PageDown);
    EXPECT_EQ(main->config().PlacesPower, 100);
    EXPECT_EQ(places->lbxPlaces->item(plPower)->text(), "Power 100 watts");

    // The noise class in its list; the date in its picker.
    places->lbxPlacesClick(plNoise);
    EXPECT_FALSE(places->spinPlaces->isVisible());
    EXPECT_TRUE(places->cbPlaces->isVisible());
    EXPECT_EQ(places->cbPlaces->currentText(), "Rural");
    places->cbPlaces->setCurrentText("Urban");
    // The settings keep the class as its code, and Urban is 0.
    EXPECT_EQ(main->config().PlacesNoiseClass, 0);
    EXPECT_EQ(places->lbxPlaces->item(plNoise)->text(), "Noise Urban");
    places->lbxPlacesClick(plDate);
    EXPECT_TRUE(places->dtPlaces->isVisible());
    places->dtPlaces->setDate(QDate(2026, 12, 24));
    EXPECT_EQ(PlacesDate(main->config()), QDate(2026, 12, 24));

    screenshot(*places, QStringLiteral("places-forecast.png"));
}

TEST_F(PlacesWindow, TheForecastForAFewPlaces)
{
    kivo::shell::TMainConfigRec c = main->config();
    c.PlacesFlux = 140;
    c.PlacesKIndex = 1;
    c.PlacesHour = 9;
    c.PlacesFrequency = 15000000;
    c.PlacesPower = 250000;
    // The date is kept as a day count.
    c.PlacesDate = kivo::records::toDayCount(QDate(2026, 6, 21));
    main->setConfig(c);
    // The propagation window opens first, so the forecast has a chart to show.
    main->ToolCommand(TKIVO4MF::slotProp);
    TKivoProp* prop = OpenProp(*main);
    TKivoPlaces* places = openPlaces();
    ASSERT_TRUE(prop && places);

    // The indexes count in the filtered list. In the full list the USA Springfield comes first, as
    // it does in the table, so index 3 is the Australian one.
    const struct {
        const char* country;
        int location; // position in the filtered list
        const char* name;
        int lat, lon;
    } cases[] = {
        {"Japan", 1, "Tokyo", 36, 140},
        {"France", 0, "Paris", 49, 2},
        {"Australia", 0, "Springfield", -35, 149}, // the Australian one, not the first of its name
        {"All Countries", 3, "Springfield", -35, 149},
    };
    for (const auto& p : cases) {
        places->cbCountry->setCurrentText(QLatin1String(p.country));
        places->cbLocation->setCurrentIndex(p.location);
        ASSERT_EQ(places->cbLocation->currentText(), p.name);
        const int before = runs;
        places->btnForecastLarge->click();
        // Each click runs the model exactly once, and the failure message names the place.
        ASSERT_EQ(runs, before + 1) << p.name;
        // The place is the target, the forecast's settings the request, the chart the model's.
        EXPECT_EQ(main->config().TargetName, p.name);
        EXPECT_EQ(main->config().TargetLat, p.lat) << p.name;
        EXPECT_EQ(main->config().TargetLon, p.lon) << p.name;
        const TPropInputRec& in = prop->input();
        EXPECT_EQ(in.Location, p.name);
        EXPECT_FLOAT_EQ(in.TargetLat, p.lat);
        EXPECT_FLOAT_EQ(in.Frequency, 15000000);
        EXPECT_FLOAT_EQ(in.Power, 250000);
        EXPECT_EQ(in.Date.hour, 9);
        EXPECT_EQ(in.Date.month, 6);
        // The expected output is predicted again from the window's own input and must equal what
        // the window shows.
        TPropOutputRec expected;
        ASSERT_TRUE(PredictPropagation(in, expected));
        EXPECT_EQ(prop->output(), expected) << p.name;
        // The title ends with the forecast's frequency, 15.0 MHz, and its hour, 09Z.
        EXPECT_TRUE(prop->chart->chart()->title().endsWith(" on 15.0 MHz at 09Z"))
            << prop->chart->chart()->title().toStdString();
    }
    // The other Springfield is a different path.
    places->cbCountry->setCurrentText("USA");
    // The USA filter leaves a single place, so it is chosen without setting an index.
    places->btnForecastLarge->click();
    EXPECT_EQ(main->config().TargetLat, 40);
    EXPECT_FLOAT_EQ(prop->input().TargetLon, -90);
}

TEST_F(PlacesWindow, AnEmptyPlacesTableForecastsNothing)
{
    main->places().Clear();
    TKivoPlaces* places = openPlaces();
    EXPECT_EQ(items(places->cbCountry), QStringList({"All Countries"}));
    EXPECT_EQ(places->cbLocation->count(), 0);
    // With no place to choose, the button must not reach the model.
    places->btnForecastLarge->click();
    EXPECT_EQ(runs, 0);
}

TEST_F(PlacesWindow, SettingsAndPlaceComeBackAfterARestart)
{
    TKivoPlaces* places = openPlaces();
    places->cbCountry->setCurrentText("Japan");
    places->cbLocation->setCurrentText("Tokyo");
    places->lbxPlacesClick(plFlux);
    // Setting the editor's value writes the flux to the settings at once.
    places->spinPlaces->setValue(211);
    // Closing the main window saves the layout and the settings, and start() reads them back.
    stop();

    start();
    // The window comes back with the layout, the places table (saved at the exit) with its
    // places, and the saved country and place are chosen again.
    ASSERT_TRUE(waitUntil([this] { return OpenPlaces(*main) != nullptr; }));
    // The restored window is a new object, so its pointer is fetched again.
    places = OpenPlaces(*main);
    EXPECT_EQ(main->config().PlacesFlux, 211);
    EXPECT_EQ(places->lbxPlaces->item(plFlux)->text(), "Flux 211");
    EXPECT_EQ(places->cbCountry->currentText(), "Japan");
    EXPECT_EQ(places->cbLocation->currentText(), "Tokyo");
    // chosenPlace gives Tokyo's whole record, including longitude 140, and not just its name.
    EXPECT_EQ(places->chosenPlace()->Lon, 140);
}
