/*
 * Range-checks the companion's flux and K index, writes the known ones into the settings record
 * and remembers each value it wrote and when. Flux and KIndex later compare the record's current
 * value with the remembered one, so the origin follows the record: an out-of-range value is
 * Unknown, one equal to the remembered value is Companion with its fetch time, and any other is
 * Settings, as after the Properties dialog changed it. Fresh builds on both, so a value counts as
 * Companion only after an Apply that stored it.
 */
#include "shell/propagation/k4_space_weather.h"

#include "shell/config/k4_mainconfig.h"
#include "core/kivo4_common.h"

namespace kivo::shell {

std::optional<int> SolarFluxValue(int flux)
{
    if (flux < kMinSolarFlux || flux > kMaxSolarFlux)
        return std::nullopt;
    return flux;
}

std::optional<int> KIndexValue(int kIndex)
{
    if (kIndex < kMinKIndex || kIndex > kMaxKIndex)
        return std::nullopt;
    return kIndex;
}

TCompanionValues TCompanionValues::fromProp(int flux, int averageFlux, int kIndex)
{
    return {SolarFluxValue(flux), SolarFluxValue(averageFlux), KIndexValue(kIndex)};
}

TAppliedSpaceWeather TSpaceWeather::Apply(const TCompanionValues& values, bool useAverageFlux, double nowUtc,
                                          TMainConfigRec& config)
{
    TAppliedSpaceWeather applied;
    // The chosen flux alone decides: with `useAverageFlux` and an unknown mean, a known current
    // flux is not used, and the record's flux, sunspot number and remembered flux all stay as they
    // were.
    if (const std::optional<int> flux = useAverageFlux ? values.AverageFlux : values.Flux) {
        config.Flux = *flux;
        config.SunspotNumber = SunspotNumberFromFlux(*flux);
        companionFlux_ = flux;
        fluxFetched_ = nowUtc;
        applied.Flux = true;
    }
    if (values.KIndex) {
        config.KIndex = *values.KIndex;
        companionKIndex_ = values.KIndex;
        kIndexFetched_ = nowUtc;
        applied.KIndex = true;
    }
    return applied;
}

namespace {

TSpaceWeatherValue valueOf(std::optional<int> value, const std::optional<int>& companion, double fetched)
{
    if (!value)
        return {};
    // Compares optionals: before any Apply the remembered value is empty and never equals a known
    // one. If the companion gave 120 and the user then set 130, the result is Settings with
    // FetchedUtc 0.
    if (companion == value)
        return {value, TSpaceWeatherOrigin::Companion, fetched};
    return {value, TSpaceWeatherOrigin::Settings, 0};
}

} // namespace

TSpaceWeatherValue TSpaceWeather::Flux(const TMainConfigRec& config) const
{
    return valueOf(SolarFluxValue(config.Flux), companionFlux_, fluxFetched_);
}

TSpaceWeatherValue TSpaceWeather::KIndex(const TMainConfigRec& config) const
{
    return valueOf(KIndexValue(config.KIndex), companionKIndex_, kIndexFetched_);
}

bool TSpaceWeather::Fresh(const TMainConfigRec& config, double nowUtc) const
{
    const auto fresh = [nowUtc](const TSpaceWeatherValue& v) {
        // The first test keeps a clock that went back from counting as fresh. Fetched at 100.0: at
        // 100.1 the gap 0.1 ≤ 0.125 is fresh, but at 100.2 it is not.
        return v.Origin == TSpaceWeatherOrigin::Companion && nowUtc >= v.FetchedUtc &&
               nowUtc - v.FetchedUtc <= kFreshFor;
    };
    return fresh(Flux(config)) && fresh(KIndex(config));
}

TPropagationSettings PropagationSettingsOf(const TMainConfigRec& config)
{
    TPropagationSettings s;
    s.Flux = config.Flux;
    s.K = config.KIndex;
    s.Gain = config.RxGain;
    s.Noise = config.NoiseClass;
    s.Power = config.Power;
    s.TxGain = config.TxGain;
    return s;
}

} // namespace kivo::shell
