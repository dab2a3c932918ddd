// The places forecast without a window: the setting lines, the normalising of saved values,
// the editors' ranges and the stored values, and the country and location lists.

#include "propagation/forecast/places_forecast.h"

#include "platform/records/date_time.h"

#include <gtest/gtest.h>

using namespace kivo::propagation;
using kivo::shell::TMainConfigRec;

// Power is kept within 100..1,000,000 watts and brought down to a multiple of 100, so 150 gives
// 100, 12345 gives 12300, and -5 or 50 give 100. A frequency outside 100 kHz..30 MHz is not
// clamped but replaced by 10 MHz, and both ends of that band are kept as they are.
TEST(PlacesForecast, SavedPowerAndFrequencyAreNormalised)
{
    const struct {
        std::int32_t power, frequency;
        std::int32_t normalPower, normalFrequency;
    } cases[] = {
        {150, 5000000, 100, 5000000},
        {2000000, 100000, 1000000, 100000},
        {12345, 30000000, 12300, 30000000},
        {50, 50000, 100, 10000000},          // below 100 kHz
        {100000, 30000001, 100000, 10000000}, // above 30 MHz
        {-5, 0, 100, 10000000},
    };
    // Each case starts from a fresh record, so no value left by an earlier case can hide the one
    // under test.
    for (const auto& c : cases) {
        TMainConfigRec config;
        config.PlacesPower = c.power;
        config.PlacesFrequency = c.frequency;
        NormalisePlacesSettings(config);
        EXPECT_EQ(config.PlacesPower, c.normalPower) << c.power;
        EXPECT_EQ(config.PlacesFrequency, c.normalFrequency) << c.frequency;
    }
}

TEST(PlacesForecast, TheSettingLines)
{
    TMainConfigRec c;
    c.PlacesFlux = 120;
    c.PlacesKIndex = 4;
    // The date is held as a day count, so the test converts it from a QDate; the line shows it day
    // first, 01/06/2000.
    c.PlacesDate = kivo::records::toDayCount(QDate(2000, 6, 1));
    c.PlacesHour = 5;
    c.PlacesFrequency = 10000000;
    c.PlacesPower = 1000000;
    c.PlacesTxGain = -3;
    c.PlacesNoiseClass = 3;
    // Frequency is stored in hertz but shown in kilohertz with thousands separators, so 10,000,000
    // Hz gives "10,000 kHz". Noise class 3 reads as Quiet, the fourth of PlacesNoiseNames.
    const QStringList expected{"Flux 120", "K Index 4", "Date 01/06/2000", "Time 05 Z", "Freq 10,000 kHz",
                               "Power 1,000,000 watts", "TxGain -3 dB", "Noise Quiet"};
    // Line numbers 0 to kPlacesLineCount - 1 each map to one setting, in the order of the expected
    // list.
    for (int line = 0; line < kPlacesLineCount; ++line)
        EXPECT_EQ(PlacesLineText(line, c), expected[line]) << line;
    EXPECT_EQ(PlacesInitialLines().size(), kPlacesLineCount);
    EXPECT_EQ(PlacesNoiseNames(), QStringList({"Urban", "Residential", "Rural", "Quiet"}));
}

TEST(PlacesForecast, EditorsTheirRangesAndTheValuesTheyStore)
{
    const struct {
        int line;
        TPlacesEditor editor;
        int min, max, step, largeStep;
    } specs[] = {
        {plFlux, TPlacesEditor::Spin, 0, 300, 1, 10},
        {plKIndex, TPlacesEditor::Spin, 0, 9, 1, 1},
        {plDate, TPlacesEditor::Date, 0, 0, 1, 1},
        {plTime, TPlacesEditor::Spin, 0, 23, 1, 1},
        {plFrequency, TPlacesEditor::Spin, 3000, 30000, 100, 1000},
        {plPower, TPlacesEditor::Spin, 100, 1000000, 100, 10000},
        {plTxGain, TPlacesEditor::Spin, -10, 20, 1, 1},
        {plNoise, TPlacesEditor::Noise, 0, 3, 1, 1},
    };
    for (const auto& s : specs) {
        const TPlacesEditorSpec spec = PlacesEditorSpec(s.line);
        EXPECT_EQ(spec.Editor, s.editor) << s.line;
        // A date editor carries no numeric range, so only its kind is checked.
        if (s.editor == TPlacesEditor::Date)
            continue;
        EXPECT_EQ(spec.Min, s.min) << s.line;
        EXPECT_EQ(spec.Max, s.max) << s.line;
        EXPECT_EQ(spec.Step, s.step) << s.line;
        EXPECT_EQ(spec.LargeStep, s.largeStep) << s.line;
    }

    TMainConfigRec c;
    c.PlacesFrequency = 9500000;
    // The frequency editor works in kHz, so 9,500,000 Hz reads as 9500, inside its 3000..30000
    // range.
    EXPECT_EQ(PlacesSpinValue(plFrequency, c), 9500);
    StorePlacesSpinValue(plFrequency, 15100, c);
    EXPECT_EQ(c.PlacesFrequency, 15100000); // kHz * 1000
    StorePlacesSpinValue(plFrequency, 45000, c);
    EXPECT_EQ(c.PlacesFrequency, 30000000); // kept within the editor's range
    StorePlacesSpinValue(plFlux, 180, c);
    EXPECT_EQ(c.PlacesFlux, 180);
    // Storing the flux is also expected to leave a positive sunspot number.
    EXPECT_GT(c.PlacesSunspotNumber, 0);
    StorePlacesSpinValue(plNoise, 0, c);
    EXPECT_EQ(c.PlacesNoiseClass, 0);
    StorePlacesDate(QDate(2026, 12, 24), c);
    EXPECT_EQ(PlacesDate(c), QDate(2026, 12, 24));
    StorePlacesDate(QDate(), c); // no date: the stored one stays
    EXPECT_EQ(PlacesDate(c), QDate(2026, 12, 24));
    StorePlacesCountry(QString(50, QLatin1Char('C')), c);
    StorePlacesLocation(QString(50, QLatin1Char('L')), c);
    // Country names are cut to 40 characters and locations to 30.
    EXPECT_EQ(c.PlacesCountry.size(), 40);
    EXPECT_EQ(c.PlacesLocation.size(), 30);
}

TEST(PlacesForecast, CountriesFilterTheLocations)
{
    // Two rows share the name Springfield in different countries, and Japan's two rows are
    // appended out of order.
    kivo::shell::TPlacesTable table;
    table.Append("Tokyo", "Japan", 36, 140);
    table.Append("Paris", "France", 49, 2);
    table.Append("Springfield", "USA", 40, -90);
    table.Append("Osaka", "Japan", 35, 135);
    table.Append("Springfield", "Australia", -35, 149);
    const TPlacesLists lists(table);

    // All Countries comes first, then each country once in alphabetical order; Japan is listed
    // once for its two rows.
    EXPECT_EQ(lists.countryItems(), QStringList({"All Countries", "Australia", "France", "Japan", "USA"}));
    // Every location, sorted, both places called Springfield among them.
    QStringList all;
    for (int i : lists.locationsOf(kAllCountries))
        all << lists.location(i).Location;
    EXPECT_EQ(all, QStringList({"Osaka", "Paris", "Springfield", "Springfield", "Tokyo"}));
    QStringList japan;
    for (int i : lists.locationsOf("Japan"))
        japan << lists.location(i).Location;
    EXPECT_EQ(japan, QStringList({"Osaka", "Tokyo"}));
    const QList<int> australia = lists.locationsOf("Australia");
    ASSERT_EQ(australia.size(), 1);
    // The index leads to the Australian Springfield, not to the American row of the same name.
    EXPECT_EQ(lists.location(australia[0]).Lat, -35);

    EXPECT_EQ(lists.countryToSelect("Japan"), "Japan");
    EXPECT_EQ(lists.countryToSelect("Germany"), kAllCountries);
    EXPECT_EQ(lists.countryToSelect(""), kAllCountries);
    // locationToSelect returns a position in the list it is given. Tokyo is second in (Osaka,
    // Tokyo), a name not in the list gives the first entry, and an empty list gives -1.
    EXPECT_EQ(lists.locationToSelect(lists.locationsOf("Japan"), "Tokyo"), 1);
    EXPECT_EQ(lists.locationToSelect(lists.locationsOf("Japan"), "Paris"), 0);
    EXPECT_EQ(lists.locationToSelect({}, "Paris"), -1);
}
