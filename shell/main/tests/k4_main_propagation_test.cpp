// The main window's propagation service: predictions on the model, the long path, new
// space-weather values, and the update from a stand-in network companion on the test's own
// session bus.

#include "shell/propagation/k4_main_propagation.h"
#include "shell/config/k4_mainconfig.h"
#include "shell/main/tests/fake_net_companion.h"
#include "shell/main/tests/private_session_bus.h"
#include "core/kivo4_common.h"
#include "core/kivo4_settings.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTest>

#include <cmath>

using namespace kivo::shell;
using kivo::propagation::TPropOutputRec;
using kivo::test::waitUntil;

namespace {

class MainPropagation : public testing::Test {
protected:
    void SetUp() override
    {
        SetConfigDefaults(config);
        config.HomeLat = 38;
        config.HomeLon = -77;
        config.TargetLat = 51;
        config.TargetLon = 0;
        config.TargetName = QStringLiteral("London");
        config.StationFrequency = 9500000;
        kivo::FillTimeRec(clock, QDateTime(QDate(2026, 3, 21), QTime(14, 30), Qt::UTC));
        prop = std::make_unique<TMainPropagation>(config, clock);
        QObject::connect(prop.get(), &TMainPropagation::predicted,
                         [this](const TPropRequest& r, const TPropOutputRec& out) { shown.push_back({r, out}); });
        QObject::connect(prop.get(), &TMainPropagation::spaceWeatherChanged, [this] { ++weatherChanges; });
    }

    TTuneRec station(std::int32_t hz, std::int32_t power)
    {
        TTuneRec r;
        r.LocationValid = true;
        r.Frequency = hz;
        r.Power = power;
        r.Location = QStringLiteral("Sydney");
        return r;
    }
    TPlaceRec sydney() { return {QStringLiteral("Sydney"), -34, 151, QStringLiteral("Australia")}; }

    TMainConfigRec config;
    kivo::TTimeRec clock;
    std::unique_ptr<TMainPropagation> prop;
    std::vector<std::pair<TPropRequest, TPropOutputRec>> shown;
    int weatherChanges = 0;
};

TEST_F(MainPropagation, AStationIsPredictedAndItsRequestKept)
{
    EXPECT_TRUE(prop->PredictForStation(station(9500000, -999), sydney()));
    ASSERT_EQ(shown.size(), 1u);
    const TPropRequest& r = shown[0].first;
    EXPECT_EQ(r.Input.Power, 100000.0f);
    EXPECT_EQ(r.Input.TargetLat, -34.0f);
    EXPECT_FALSE(r.Fresh);
    for (const auto& hour : shown[0].second.Hours) {
        EXPECT_TRUE(std::isfinite(hour.MUF) && hour.MUF > 0);
        EXPECT_TRUE(std::isfinite(hour.SNR));
    }
    ASSERT_TRUE(prop->lastRequest());
    EXPECT_EQ(prop->lastRequest()->Input.Location, QStringLiteral("Sydney"));

    // 50 W goes as 100 W.
    EXPECT_TRUE(prop->PredictForStation(station(11000000, 50), sydney()));
    EXPECT_EQ(shown.back().first.Input.Power, 100.0f);
    EXPECT_EQ(config.StationFrequency, 11000000);

    // A medium-wave station: its frequency is kept, the chart stays as it was.
    EXPECT_FALSE(prop->PredictForStation(station(999000, 1000), sydney()));
    EXPECT_EQ(config.StationFrequency, 999000);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(prop->lastRequest()->Input.Frequency, 11000000.0f);
}

TEST_F(MainPropagation, PolarAntipodalAndZeroLengthPathsGiveNumbers)
{
    const std::pair<int, int> targets[] = {{90, 0}, {-90, 180}, {-38, 103}, {38, -77}};
    for (const auto& [lat, lon] : targets) {
        config.TargetLat = lat;
        config.TargetLon = lon;
        ASSERT_TRUE(prop->PredictHomeToTarget()) << lat << " " << lon;
        for (const auto& hour : shown.back().second.Hours)
            EXPECT_TRUE(std::isfinite(hour.MUF) && std::isfinite(hour.LUF) && std::isfinite(hour.FieldStrength) &&
                        std::isfinite(hour.SNR))
                << lat << " " << lon;
    }
}

TEST_F(MainPropagation, TheLongPathRepredictsTheLastRequest)
{
    // Before any prediction the flag changes and nothing is shown.
    prop->SetLongPath(true);
    EXPECT_TRUE(prop->longPath());
    EXPECT_TRUE(config.LongPath);
    EXPECT_TRUE(shown.empty());

    ASSERT_TRUE(prop->PredictHomeToTarget());
    EXPECT_EQ(shown.back().first.Input.LongPath, 1);
    prop->SetLongPath(false);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown.back().first.Input.LongPath, 0);
    EXPECT_EQ(prop->lastRequest()->Input.LongPath, 0);
    EXPECT_FALSE(config.LongPath);
    // The short and the long path are different paths.
    EXPECT_NE(shown[0].second, shown[1].second);
    // No change, no prediction.
    prop->SetLongPath(false);
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(MainPropagation, APlacesForecastShowsOnTheMap)
{
    config.PlacesCountry = QStringLiteral("United Kingdom");
    std::optional<kivo::records::SystemTime> mapTime;
    int mapDay = 0;
    TPlaceRec away;
    QObject::connect(prop.get(), &TMainPropagation::forecastStarted,
                     [&](const kivo::records::SystemTime& utc, int day, const TPlaceRec& place) {
                         mapTime = utc, mapDay = day, away = place;
                     });
    EXPECT_TRUE(prop->ForecastFromPlaces());
    ASSERT_TRUE(mapTime);
    EXPECT_EQ(mapTime->year, 2000);
    EXPECT_EQ(mapTime->hour, 12);
    EXPECT_EQ(mapDay, QDate(2000, 6, 1).dayOfYear());
    EXPECT_EQ(away, (TPlaceRec{QStringLiteral("London"), 51, 0, QStringLiteral("United Kingdom")}));
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(MainPropagation, NewValuesAreStoredWithTheirSunspotNumber)
{
    config.UseAverageFlux = true;
    prop->ApplyPropagation({150, 120, 3});
    EXPECT_EQ(config.Flux, 120);
    EXPECT_EQ(config.SunspotNumber, kivo::SunspotNumberFromFlux(120));
    EXPECT_EQ(config.KIndex, 3);
    EXPECT_EQ(weatherChanges, 1);
    kivo::TPropagationSettings stored;
    ASSERT_TRUE(kivo::GetPropagationSettings(stored));
    EXPECT_EQ(stored.Flux, 120);
    EXPECT_EQ(stored.K, 3);

    // Nothing known, nothing stored.
    prop->ApplyPropagation({});
    EXPECT_EQ(weatherChanges, 1);
    EXPECT_EQ(config.Flux, 120);
}

class MainPropagationUpdate : public MainPropagation {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(bus.start());
        MainPropagation::SetUp();
        QObject::connect(prop.get(), &TMainPropagation::updateFinished, [this] { ++finished; });
        config.Flux = 100;
        config.KIndex = 1;
    }
    PrivateSessionBus bus;
    int finished = 0;
};

TEST_F(MainPropagationUpdate, TwoCommandsInARowStartOneUpdate)
{
    FakeNetCompanion companion;
    ASSERT_TRUE(companion.install());
    companion.updateDelayMs = 200;
    EXPECT_TRUE(prop->PropUpdate());
    EXPECT_FALSE(prop->PropUpdate());
    EXPECT_TRUE(prop->updateRunning());
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    EXPECT_FALSE(prop->updateRunning());
    EXPECT_EQ(companion.updatePropCalls, 1);
    EXPECT_EQ(companion.getPropCalls, 1);
    EXPECT_EQ(config.Flux, 150);
    EXPECT_EQ(config.KIndex, 3);
    EXPECT_EQ(weatherChanges, 1);
    EXPECT_TRUE(prop->spaceWeather().Fresh(config, clock.UtcNow));
    // A request now says its values are fresh.
    ASSERT_TRUE(prop->PredictHomeToTarget());
    EXPECT_TRUE(shown.back().first.Fresh);
    // And the next command starts the next update.
    EXPECT_TRUE(prop->PropUpdate());
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
}

TEST_F(MainPropagationUpdate, NothingIsAppliedWhenTheUpdateFails)
{
    struct Case {
        const char* what;
        std::function<void(FakeNetCompanion&)> set;
        int getPropCalls;
    };
    const Case cases[] = {
        {"the bulletins were not fetched", [](FakeNetCompanion& c) { c.updateAnswer = {false}; }, 0},
        {"the update failed", [](FakeNetCompanion& c) { c.updateError = QStringLiteral("no network"); }, 0},
        {"a garbled answer", [](FakeNetCompanion& c) { c.updateAnswer = {QStringLiteral("yes")}; }, 0},
        {"no report read yet", [](FakeNetCompanion& c) { c.values = {0, 0, 0}; }, 1},
        {"no mean flux", [](FakeNetCompanion& c) { c.values = {150, -999, 3}; }, 1},
        {"garbled values", [](FakeNetCompanion& c) { c.values = {150, 145}; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeNetCompanion companion;
        ASSERT_TRUE(companion.install());
        c.set(companion);
        const int before = finished;
        EXPECT_TRUE(prop->PropUpdate());
        ASSERT_TRUE(waitUntil([&] { return finished == before + 1; }));
        EXPECT_FALSE(prop->updateRunning());
        EXPECT_EQ(companion.getPropCalls, c.getPropCalls);
        EXPECT_EQ(config.Flux, 100);
        EXPECT_EQ(config.KIndex, 1);
        EXPECT_EQ(weatherChanges, 0);
    }
}

TEST_F(MainPropagationUpdate, NoCompanionEndsTheUpdate)
{
    EXPECT_TRUE(prop->PropUpdate());
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    EXPECT_FALSE(prop->updateRunning());
    EXPECT_EQ(config.Flux, 100);
    // Until the companion answers, requests say their values are the settings'.
    ASSERT_TRUE(prop->PredictHomeToTarget());
    EXPECT_FALSE(shown.back().first.Fresh);
    EXPECT_EQ(shown.back().first.Flux.Origin, TSpaceWeatherOrigin::Settings);
}

TEST_F(MainPropagationUpdate, AnnouncementsAreFollowedOnlyWhenTheSettingsSaySo)
{
    FakeNetCompanion companion;
    ASSERT_TRUE(companion.install());
    ASSERT_TRUE(prop->ListenToCompanion());
    config.UseCompanionValues = false;
    companion.announce();
    QTest::qWait(300);
    EXPECT_EQ(companion.getPropCalls, 0);
    EXPECT_EQ(config.Flux, 100);

    config.UseCompanionValues = true;
    companion.values = {160, 140, 4};
    companion.announce();
    ASSERT_TRUE(waitUntil([&] { return config.Flux == 160; }));
    EXPECT_EQ(config.KIndex, 4);
    EXPECT_EQ(companion.getPropCalls, 1);
}

} // namespace
