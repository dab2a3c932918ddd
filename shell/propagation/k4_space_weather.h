#pragma once

// The space-weather values every propagation request uses: the solar flux and the K index of
// the settings record, and where each came from. The network companion's values are taken
// by ApplyPropagation; a value the companion could not read is carried as unknown and never
// stored, so a request built from it says so instead of predicting from a made-up number.
// A value the companion gave is fresh for three hours (the interval of the update check);
// a value from the settings (the companion not asked yet in this run, or the user's own)
// never is.

#include "core/kivo4_settings.h"

#include <optional>

namespace kivo::shell {

struct TMainConfigRec;

// The solar flux (10.7 cm, in solar flux units) a request may use: a quiet sun stays above 60
// and no flux measured so far reached 500, the Properties dialog's upper limit.
constexpr int kMinSolarFlux = 50;
constexpr int kMaxSolarFlux = 500;
constexpr int kMinKIndex = 0;
constexpr int kMaxKIndex = 9;

// The value, or nothing outside its range (the missing value -999, and the companion's 0
// for "no report read yet", among them).
std::optional<int> SolarFluxValue(int flux);
std::optional<int> KIndexValue(int kIndex);

// The companion's three values; a value it could not read is nothing.
struct TCompanionValues {
    std::optional<int> Flux;
    std::optional<int> AverageFlux;
    std::optional<int> KIndex;

    // From the numbers GetProp answers, each range-checked.
    static TCompanionValues fromProp(int flux, int averageFlux, int kIndex);
    friend bool operator==(const TCompanionValues&, const TCompanionValues&) = default;
};

enum class TSpaceWeatherOrigin {
    Unknown,   // not a value a prediction may use
    Settings,  // the settings record's: the user's, or the companion's from an earlier run
    Companion, // the companion gave it in this run
};

// One value as a request uses it.
struct TSpaceWeatherValue {
    std::optional<int> Value;
    TSpaceWeatherOrigin Origin = TSpaceWeatherOrigin::Unknown;
    double FetchedUtc = 0; // when the companion gave it (UTC day count); 0 for the others

    friend bool operator==(const TSpaceWeatherValue&, const TSpaceWeatherValue&) = default;
};

// What ApplyPropagation stored.
struct TAppliedSpaceWeather {
    bool Flux = false;
    bool KIndex = false;
    bool any() const { return Flux || KIndex; }
};

// Remembers which values of the settings record the companion gave, and when. The values
// themselves stay in the settings record, which the Properties dialog also changes: a value
// that no longer equals the companion's counts as the user's.
class TSpaceWeather {
public:
    // How long the companion's values count as fresh (day count): 3 hours.
    static constexpr double kFreshFor = 0.125;

    // ApplyPropagation's arithmetic: with `useAverageFlux` the mean flux takes the flux's
    // place; a known flux goes into the settings record with its sunspot number, a known K
    // index too; an unknown value leaves the record's value as it was. `nowUtc` is the time
    // of the companion's answer (UTC day count).
    TAppliedSpaceWeather Apply(const TCompanionValues& values, bool useAverageFlux, double nowUtc,
                               TMainConfigRec& config);

    TSpaceWeatherValue Flux(const TMainConfigRec& config) const;
    TSpaceWeatherValue KIndex(const TMainConfigRec& config) const;
    // Both came from the companion no longer than kFreshFor before `nowUtc`.
    bool Fresh(const TMainConfigRec& config, double nowUtc) const;

private:
    std::optional<int> companionFlux_;
    double fluxFetched_ = 0;
    std::optional<int> companionKIndex_;
    double kIndexFetched_ = 0;
};

// The six propagation values of the registry, from the settings record.
TPropagationSettings PropagationSettingsOf(const TMainConfigRec& config);

} // namespace kivo::shell
