// The prediction requests of the main window, built from a table of places and settings:
// a station from a database row, home to target, the places forecast, the long path,
// unknown space-weather values and inputs out of range.

#include "shell/propagation/k4_prop_request.h"
#include "shell/config/k4_mainconfig.h"
#include "core/kivo4_common.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace kivo::shell;
using kivo::propagation::TPropInputRec;
using Problem = TPropRequestProblem;

namespace {

// kNow and kNowDays are the same instant in two forms. Requests copy kNow into Input.Date, while
// the context's day count decides freshness: TheRequestSaysWhetherItsValuesAreFresh changes only
// the day count, and Fresh changes with it.
const kivo::records::SystemTime kNow =
    kivo::records::SystemTime::fromDateTime(QDateTime(QDate(2026, 3, 21), QTime(14, 30), Qt::UTC));
const double kNowDays = kivo::records::toDayCount(QDate(2026, 3, 21), QTime(14, 30));

// Washington, with London as the target; flux 150 and K 3 from the settings.
TMainConfigRec settings()
{
    TMainConfigRec c;
    // Defaults come first so the fields not set below keep them. PlacesForecast depends on that:
    // its expected 10 MHz, 100000 W and 1 June 2000 at 12:00 come from these defaults.
    SetConfigDefaults(c);
    c.HomeLat = 38;
    c.HomeLon = -77;
    c.HomeName = QStringLiteral("Washington");
    c.TargetLat = 51;
    c.TargetLon = 0;
    c.TargetName = QStringLiteral("London");
    c.Flux = 150;
    // The sunspot number comes from the flux through the same helper the expectations call, so a
    // request's SunspotNumber can be compared exactly.
    c.SunspotNumber = kivo::SunspotNumberFromFlux(150);
    c.KIndex = 3;
    c.RxGain = 2;
    c.TxGain = 5;
    c.NoiseClass = 2;
    c.Power = 500;
    // 9.5 MHz, given in Hz, lies inside the 3 to 30 MHz band that requests accept, so the plain
    // home-to-target case has no problem.
    c.StationFrequency = 9500000;
    return c;
}

// Each case builds its own Fixture, so a settings change made for one case never reaches the next.
// context() hands the settings, weather, fixed clock and long-path flag to the request builders.
struct Fixture {
    TMainConfigRec config = settings();
    TSpaceWeather weather;
    bool longPath = false;
    TPropRequestContext context() const { return {config, weather, kNow, kNowDays, longPath}; }
};

// A database row with a valid location and a 1300 to 1500 schedule. The station tests check that
// Start and Stop arrive in the request unchanged.
TTuneRec station(std::int32_t hz, std::int32_t power, const QString& location = QStringLiteral("Sydney"))
{
    TTuneRec r;
    r.LocationValid = true;
    r.Frequency = hz;
    r.Power = power;
    r.Location = location;
    r.Start = 1300;
    r.Stop = 1500;
    return r;
}

// The name matches station()'s default location, and -999 in Lat and Lon stands for a place
// without coordinates.
TPlaceRec place(std::int32_t lat, std::int32_t lon)
{
    TPlaceRec p;
    p.Location = QStringLiteral("Sydney");
    p.Lat = lat;
    p.Lon = lon;
    return p;
}

// A change to the settings and the request it gives.
struct SettingsCase {
    const char* what;
    // Applied to the fixture's settings before the request is built. The expected frequency and
    // power hold even when a problem is reported: the 98 MHz case still expects 98000000 in Input.
    std::function<void(TMainConfigRec&)> change;
    Problem problem;
    float frequency;
    float power;
};

// What every request carries from the settings and the clock.
void expectCommon(const TPropInputRec& in, const Fixture& f)
{
    // Every request covers hours 0 to 23 from the home at 38, -77 with receive gain 2. LongPath is
    // an integer, 1 or 0, that follows the fixture's flag.
    EXPECT_EQ(in.FirstHour, 0);
    EXPECT_EQ(in.LastHour, 23);
    EXPECT_EQ(in.HomeLat, 38.0f);
    EXPECT_EQ(in.HomeLon, -77.0f);
    EXPECT_EQ(in.RxGain, 2.0f);
    EXPECT_EQ(in.LongPath, f.longPath ? 1 : 0);
}

// A power of -999 or 0 becomes 100000, and 50 is raised to 100. Both band edges, 3000000 and
// 30000000, are accepted, and a frequency of -999 counts as below the minimum. Frequency is judged
// before the target: a 1 MHz station without a place reports FrequencyBelowMinimum, not NoTarget.
// Coordinate limits include their ends, so -90, -180 passes while 91 or 181 gives NoTarget.
TEST(PropRequest, AStationFromADatabaseRow)
{
    struct Case {
        const char* what;
        TTuneRec rec;
        std::optional<TPlaceRec> place;
        Problem problem;
        float power;
    };
    const Case cases[] = {
        {"a station with its power", station(9500000, 250000), place(-34, 151), Problem::None, 250000},
        {"no power: a broadcaster", station(9500000, -999), place(-34, 151), Problem::None, 100000},
        {"a power of 0", station(9500000, 0), place(-34, 151), Problem::None, 100000},
        {"50 W becomes 100 W", station(9500000, 50), place(-34, 151), Problem::None, 100},
        {"the lowest frequency", station(3000000, 1000), place(-34, 151), Problem::None, 1000},
        {"the highest frequency", station(30000000, 1000), place(-34, 151), Problem::None, 1000},
        {"below 3 MHz", station(2999999, 1000), place(-34, 151), Problem::FrequencyBelowMinimum, 1000},
        {"a medium-wave station without a place", station(1000000, 1000), std::nullopt,
         Problem::FrequencyBelowMinimum, 1000},
        {"above 30 MHz", station(30000001, 1000), place(-34, 151), Problem::FrequencyAboveMaximum, 1000},
        {"no frequency", station(-999, 1000), place(-34, 151), Problem::FrequencyBelowMinimum, 1000},
        {"no place", station(9500000, 1000), std::nullopt, Problem::NoTarget, 1000},
        {"a place without coordinates", station(9500000, 1000), place(-999, -999), Problem::NoTarget, 1000},
        {"a latitude beyond the pole", station(9500000, 1000), place(91, 0), Problem::NoTarget, 1000},
        {"a longitude beyond the date line", station(9500000, 1000), place(0, 181), Problem::NoTarget, 1000},
        {"the poles and the date line", station(9500000, 1000), place(-90, -180), Problem::None, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // The request's Input is filled even when a problem is reported, so the checks below run
        // for every case.
        const TPropRequestResult r = StationRequest(c.rec, c.place, f.context());
        EXPECT_EQ(r.Problem, c.problem);
        const TPropInputRec& in = r.Request.Input;
        expectCommon(in, f);
        EXPECT_EQ(in.Date, kNow);
        EXPECT_EQ(in.Frequency, static_cast<float>(c.rec.Frequency));
        EXPECT_EQ(in.Power, c.power);
        EXPECT_EQ(in.TxGain, 5.0f);
        EXPECT_EQ(in.NoiseClass, 2);
        EXPECT_EQ(in.Location, QStringLiteral("Sydney"));
        EXPECT_EQ(in.Start, 1300);
        EXPECT_EQ(in.Stop, 1500);
        // Target coordinates are compared only when a place was given and the request is good,
        // since a refused place leaves them unspecified here.
        if (c.place && r.ok()) {
            EXPECT_EQ(in.TargetLat, static_cast<float>(c.place->Lat));
            EXPECT_EQ(in.TargetLon, static_cast<float>(c.place->Lon));
        }
        // Station requests take flux 150, K 3, transmit gain 5 and noise class 2 from the
        // settings, not from the row.
        EXPECT_EQ(in.Flux, 150.0f);
        EXPECT_EQ(in.SunspotNumber, static_cast<float>(kivo::SunspotNumberFromFlux(150)));
        EXPECT_EQ(in.KIndex, 3);
    }
}

TEST(PropRequest, ALongLocationIsCutTo64Characters)
{
    Fixture f;
    // Seventy characters go in and the request keeps only the first 64.
    const QString name(70, QLatin1Char('x'));
    const TPropRequestResult r = StationRequest(station(9500000, 1000, name), place(-34, 151), f.context());
    EXPECT_EQ(r.Request.Input.Location, name.left(64));
}

// Unlike a station row, a home frequency below 3 MHz, including 0 for not yet set, is raised to
// 3000000 rather than refused. A frequency above 30 MHz is kept and reported, and power 0 becomes
// 100. A zero-length path and the antipode are both accepted, a target at -999 gives NoTarget, and
// home latitude 100 gives BadHome.
TEST(PropRequest, HomeToTarget)
{
    const SettingsCase cases[] = {
        {"Washington to London", [](TMainConfigRec&) {}, Problem::None, 9500000, 500},
        {"a station frequency below 3 MHz is raised", [](TMainConfigRec& c) { c.StationFrequency = 1000000; },
         Problem::None, 3000000, 500},
        {"no station frequency yet", [](TMainConfigRec& c) { c.StationFrequency = 0; }, Problem::None, 3000000, 500},
        {"a VHF station frequency", [](TMainConfigRec& c) { c.StationFrequency = 98000000; },
         Problem::FrequencyAboveMaximum, 98000000, 500},
        {"no power set", [](TMainConfigRec& c) { c.Power = 0; }, Problem::None, 9500000, 100},
        {"the same place (a zero-length path)", [](TMainConfigRec& c) { c.TargetLat = 38, c.TargetLon = -77; },
         Problem::None, 9500000, 500},
        {"the antipode", [](TMainConfigRec& c) { c.TargetLat = -38, c.TargetLon = 103; }, Problem::None, 9500000,
         500},
        {"a target without coordinates", [](TMainConfigRec& c) { c.TargetLat = c.TargetLon = -999; },
         Problem::NoTarget, 9500000, 500},
        {"a home beyond the pole", [](TMainConfigRec& c) { c.HomeLat = 100; }, Problem::BadHome, 9500000, 500},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        c.change(f.config);
        const TPropRequestResult r = HomeToTargetRequest(f.context());
        EXPECT_EQ(r.Problem, c.problem);
        const TPropInputRec& in = r.Request.Input;
        EXPECT_EQ(in.Date, kNow);
        EXPECT_EQ(in.Frequency, c.frequency);
        EXPECT_EQ(in.Power, c.power);
        EXPECT_EQ(in.Location, f.config.TargetName);
        // A home-to-target request has no schedule, so Start and Stop hold -999, and its location
        // is the target's name.
        EXPECT_EQ(in.Start, -999);
        EXPECT_EQ(in.Stop, -999);
        // The common fields are checked only for good requests, because the BadHome case changes
        // HomeLat.
        if (r.ok()) {
            expectCommon(in, f);
            EXPECT_EQ(in.TargetLat, static_cast<float>(f.config.TargetLat));
            EXPECT_EQ(in.TargetLon, static_cast<float>(f.config.TargetLon));
        }
    }
}

TEST(PropRequest, TheLongPathFlagGoesIntoEveryRequest)
{
    Fixture f;
    f.longPath = true;
    // All three builders copy the context's long-path flag into Input.LongPath.
    EXPECT_EQ(HomeToTargetRequest(f.context()).Request.Input.LongPath, 1);
    EXPECT_EQ(StationRequest(station(9500000, 1), place(-34, 151), f.context()).Request.Input.LongPath, 1);
    EXPECT_EQ(PlacesForecastRequest(f.context()).Request.Input.LongPath, 1);
}

TEST(PropRequest, UnknownSpaceWeatherValues)
{
    // No flux to predict from: no prediction, never one from 0 or 100.
    for (int flux : {0, -999, 49, 501}) {
        Fixture f;
        f.config.Flux = flux;
        const TPropRequestResult r = HomeToTargetRequest(f.context());
        EXPECT_EQ(r.Problem, Problem::UnknownFlux) << flux;
        EXPECT_EQ(r.Request.Flux.Origin, TSpaceWeatherOrigin::Unknown);
    }
    // An unknown K index goes as unknown: the MUF without the K-index factor, and the request
    // says so.
    for (int k : {-999, -1, 10}) {
        Fixture f;
        f.config.KIndex = k;
        const TPropRequestResult r = HomeToTargetRequest(f.context());
        EXPECT_TRUE(r.ok()) << k;
        EXPECT_EQ(r.Request.Input.KIndex, kivo::propagation::kKIndexUnknown);
        EXPECT_EQ(r.Request.KIndex, TSpaceWeatherValue{});
    }
}

TEST(PropRequest, TheRequestSaysWhetherItsValuesAreFresh)
{
    Fixture f;
    // Until the companion answers, the values are the settings'.
    TPropRequestResult r = HomeToTargetRequest(f.context());
    EXPECT_FALSE(r.Request.Fresh);
    // Values from the settings carry origin Settings and time 0.
    EXPECT_EQ(r.Request.Flux, (TSpaceWeatherValue{150, TSpaceWeatherOrigin::Settings, 0}));

    const double answered = kNowDays - 0.1;
    // After Apply with the companion's answer, the request carries flux 170 and K 2 with origin
    // Companion, stamped with the answer's day count. The sunspot number is recomputed from 170.
    f.weather.Apply({170, 160, 2}, false, answered, f.config);
    r = HomeToTargetRequest(f.context());
    EXPECT_TRUE(r.Request.Fresh);
    EXPECT_EQ(r.Request.Flux, (TSpaceWeatherValue{170, TSpaceWeatherOrigin::Companion, answered}));
    EXPECT_EQ(r.Request.KIndex, (TSpaceWeatherValue{2, TSpaceWeatherOrigin::Companion, answered}));
    EXPECT_EQ(r.Request.Input.SunspotNumber, static_cast<float>(kivo::SunspotNumberFromFlux(170)));

    // Four hours after the answer they are the same values, no longer fresh.
    Fixture later;
    later.config = f.config;
    later.weather = f.weather;
    // This context is built by hand so that its day count is the answer plus four hours while Date
    // stays kNow. Fresh turning false therefore comes from the day count alone.
    const TPropRequestContext c{later.config, later.weather, kNow, answered + 4.0 / 24, false};
    EXPECT_FALSE(HomeToTargetRequest(c).Request.Fresh);
}

// The forecast reads only the Places settings. A frequency of 50000 is raised to 3000000, 31 MHz
// is reported as above the range, and power 50 becomes 100. PlacesFlux 0 gives UnknownFlux, and
// hour 24 or a date of 1e12 gives Refused. Start and Stop are always 0 and 23, the location is the
// target's name, and the values are never fresh.
TEST(PropRequest, PlacesForecast)
{
    const SettingsCase cases[] = {
        {"the defaults", [](TMainConfigRec&) {}, Problem::None, 10000000, 100000},
        {"a low frequency is raised", [](TMainConfigRec& c) { c.PlacesFrequency = 50000; }, Problem::None, 3000000,
         100000},
        {"a frequency above the range", [](TMainConfigRec& c) { c.PlacesFrequency = 31000000; },
         Problem::FrequencyAboveMaximum, 31000000, 100000},
        {"a small power", [](TMainConfigRec& c) { c.PlacesPower = 50; }, Problem::None, 10000000, 100},
        {"a flux of 0", [](TMainConfigRec& c) { c.PlacesFlux = 0; }, Problem::UnknownFlux, 10000000, 100000},
        {"an hour beyond the day", [](TMainConfigRec& c) { c.PlacesHour = 24; }, Problem::Refused, 10000000,
         100000},
        {"no date", [](TMainConfigRec& c) { c.PlacesDate = 1e12; }, Problem::Refused, 10000000, 100000},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // These Places values differ from the home ones (flux 90 against 150, K 5 against 3,
        // transmit gain 3 against 5, noise 3 against 2). That way the expectations show which
        // settings the forecast reads.
        f.config.PlacesFlux = 90;
        f.config.PlacesKIndex = 5;
        f.config.PlacesTxGain = 3;
        f.config.PlacesNoiseClass = 3;
        c.change(f.config);
        const TPropRequestResult r = PlacesForecastRequest(f.context());
        EXPECT_EQ(r.Problem, c.problem);
        const TPropInputRec& in = r.Request.Input;
        EXPECT_EQ(in.Frequency, c.frequency);
        EXPECT_EQ(in.Power, c.power);
        EXPECT_EQ(in.Start, 0);
        EXPECT_EQ(in.Stop, 23);
        EXPECT_EQ(in.Location, QStringLiteral("London"));
        EXPECT_FALSE(r.Request.Fresh);
        if (r.ok()) {
            expectCommon(in, f);
            // The forecast's date (1 June 2000 by default) at its hour.
            EXPECT_EQ(in.Date, kivo::records::SystemTime::fromDateTime(
                                   QDateTime(QDate(2000, 6, 1), QTime(12, 0), Qt::UTC)));
            EXPECT_EQ(in.Flux, 90.0f);
            EXPECT_EQ(in.SunspotNumber, static_cast<float>(kivo::SunspotNumberFromFlux(90)));
            EXPECT_EQ(in.KIndex, 5);
            EXPECT_EQ(in.TxGain, 3.0f);
            EXPECT_EQ(in.NoiseClass, 3);
            EXPECT_EQ(in.TargetLat, 51.0f);
        }
    }
}

} // namespace
