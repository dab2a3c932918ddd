#pragma once

// The prediction requests of the main window: for a station chosen in a database window, for
// the path from home to the target, and for the places forecast. Each builder fills a
// TPropInputRec from the settings record, the space-weather values and the clock, checks every
// input that came from outside (places, flux, K index, frequency) and says where the flux and
// the K index came from, so that the propagation window can tell a prediction from the
// companion's fresh values from one on the settings' values. Pure: the main window runs the
// model on what they build (k4_main_propagation.h).

#include "shell/config/k4_places.h"
#include "shell/propagation/k4_space_weather.h"
#include "shell/bases/k4_station_select.h"
#include "propagation/model/path_prediction.h"
#include "platform/records/date_time.h"

#include <optional>

namespace kivo::shell {

struct TMainConfigRec;

// The shortwave range the model predicts for: below 3 MHz the model refuses, and the places
// forecast offers no more than 30 MHz.
constexpr std::int32_t kMinPredictionHz = 3000000;
constexpr std::int32_t kMaxPredictionHz = 30000000;
// A station without a power of its own is taken as a 100 kW transmitter; no request goes out
// with less than 100 W.
constexpr float kStationDefaultPower = 100000.0f;
constexpr float kMinRequestPower = 100.0f;

enum class TPropRequestProblem {
    None,
    FrequencyBelowMinimum, // below 3 MHz: no prediction, and nothing said
    FrequencyAboveMaximum, // above 30 MHz: no prediction either
    BadHome,               // the home place is not a place on earth
    NoTarget,              // the station names no place, or the target is not a place on earth
    UnknownFlux,           // no solar flux in its range to predict from
    Refused,               // the model refuses the request (its own checks)
};

// A request with where its space-weather values came from.
struct TPropRequest {
    propagation::TPropInputRec Input;
    // The flux (never Unknown in a request that is predicted) and the K index (Unknown: the
    // request's KIndex is propagation::kKIndexUnknown, the MUF has no K-index factor).
    TSpaceWeatherValue Flux;
    TSpaceWeatherValue KIndex;
    // Both came from the companion within the last three hours.
    bool Fresh = false;
};

struct TPropRequestResult {
    TPropRequest Request;
    TPropRequestProblem Problem = TPropRequestProblem::None;
    bool ok() const { return Problem == TPropRequestProblem::None; }
};

// What the builders read of the main window.
struct TPropRequestContext {
    const TMainConfigRec& Config;
    const TSpaceWeather& Weather;
    records::SystemTime Utc; // the main window's clock record, UTC
    double UtcNow = 0;       // the same as a day count
    bool LongPath = false;   // the main window's long-path flag
};

// A station picked in a database window: its place (PlaceOfTuneRec, nothing when it names
// none) is the target, its frequency, power, location and on-air times go into the request.
TPropRequestResult StationRequest(const TTuneRec& station, const std::optional<TPlaceRec>& place,
                                  const TPropRequestContext& context);
// From home to the settings record's target on the current station frequency.
TPropRequestResult HomeToTargetRequest(const TPropRequestContext& context);
// The places forecast's own date, hour, flux, K index, frequency and transmitter.
TPropRequestResult PlacesForecastRequest(const TPropRequestContext& context);

// A short English text for the activity log ("" for None).
QString PropRequestProblemText(TPropRequestProblem problem);

} // namespace kivo::shell
