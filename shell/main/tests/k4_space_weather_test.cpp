// The space-weather values of the propagation requests: range checks, what ApplyPropagation
// stores, and where each value came from.

#include "shell/propagation/k4_space_weather.h"
#include "shell/config/k4_mainconfig.h"
#include "core/kivo4_common.h"

#include <gtest/gtest.h>

using namespace kivo::shell;

namespace {

TEST(SpaceWeather, ValuesOutsideTheirRangesAreUnknown)
{
    struct Case {
        int flux, average, k;
        TCompanionValues want;
    };
    const Case cases[] = {
        {150, 145, 3, {150, 145, 3}},
        {kMinSolarFlux, kMaxSolarFlux, 9, {kMinSolarFlux, kMaxSolarFlux, 9}},
        // The companion's "no report read yet".
        {0, 0, 0, {std::nullopt, std::nullopt, 0}},
        // The missing value, and numbers no sun gives.
        {-999, 49, -999, {std::nullopt, std::nullopt, std::nullopt}},
        {501, 100000, 10, {std::nullopt, std::nullopt, std::nullopt}},
        {120, -1, -1, {120, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TCompanionValues::fromProp(c.flux, c.average, c.k), c.want) << c.flux << " " << c.average << " " << c.k;
}

TEST(SpaceWeather, ApplyStoresTheFluxOrItsMeanWithTheSunspotNumber)
{
    struct Case {
        bool useAverage;
        TCompanionValues values;
        int flux, ssn, k; // the settings record afterwards
        bool fluxApplied, kApplied;
    };
    const Case cases[] = {
        {false, {150, 120, 3}, 150, kivo::SunspotNumberFromFlux(150), 3, true, true},
        {true, {150, 120, 3}, 120, kivo::SunspotNumberFromFlux(120), 3, true, true},
        // An unknown value keeps the stored one: never 0 or 100 as if measured.
        {true, {150, std::nullopt, 3}, 90, 33, 3, false, true},
        {false, {150, std::nullopt, std::nullopt}, 150, kivo::SunspotNumberFromFlux(150), 2, true, false},
        {false, {}, 90, 33, 2, false, false},
    };
    for (const Case& c : cases) {
        TMainConfigRec config;
        config.Flux = 90;
        config.SunspotNumber = 33;
        config.KIndex = 2;
        TSpaceWeather weather;
        const TAppliedSpaceWeather applied = weather.Apply(c.values, c.useAverage, 1000.0, config);
        EXPECT_EQ(config.Flux, c.flux);
        EXPECT_EQ(config.SunspotNumber, c.ssn);
        EXPECT_EQ(config.KIndex, c.k);
        EXPECT_EQ(applied.Flux, c.fluxApplied);
        EXPECT_EQ(applied.KIndex, c.kApplied);
    }
}

TEST(SpaceWeather, TheCompanionsValuesAreFreshForThreeHours)
{
    TMainConfigRec config;
    config.Flux = 100;
    config.KIndex = 1;
    TSpaceWeather weather;
    const double t = 46000.0;
    // At start the values are the settings record's.
    EXPECT_EQ(weather.Flux(config), (TSpaceWeatherValue{100, TSpaceWeatherOrigin::Settings, 0}));
    EXPECT_EQ(weather.KIndex(config), (TSpaceWeatherValue{1, TSpaceWeatherOrigin::Settings, 0}));
    EXPECT_FALSE(weather.Fresh(config, t));

    weather.Apply({160, 150, 4}, false, t, config);
    EXPECT_EQ(weather.Flux(config), (TSpaceWeatherValue{160, TSpaceWeatherOrigin::Companion, t}));
    EXPECT_TRUE(weather.Fresh(config, t));
    EXPECT_TRUE(weather.Fresh(config, t + TSpaceWeather::kFreshFor));
    EXPECT_FALSE(weather.Fresh(config, t + TSpaceWeather::kFreshFor + 0.001));

    // The user types a K index of their own in the Properties dialog.
    config.KIndex = 5;
    EXPECT_EQ(weather.KIndex(config).Origin, TSpaceWeatherOrigin::Settings);
    EXPECT_FALSE(weather.Fresh(config, t));

    // A settings record with a value out of range (a damaged file, a flux of 0 typed).
    config.Flux = 0;
    EXPECT_EQ(weather.Flux(config), TSpaceWeatherValue{});
}

TEST(SpaceWeather, TheRegistryValuesComeFromTheSettingsRecord)
{
    TMainConfigRec config;
    config.Flux = 123;
    config.KIndex = 4;
    config.RxGain = -3;
    config.NoiseClass = 2;
    config.Power = 5000;
    config.TxGain = 7;
    const kivo::TPropagationSettings s = PropagationSettingsOf(config);
    EXPECT_EQ(s, (kivo::TPropagationSettings{123, 4, -3, 2, 5000, 7}));
}

} // namespace
