#include "shell/propagation/k4_prop_request.h"

#include "shell/config/k4_mainconfig.h"
#include "core/kivo4_common.h"

#include <QDateTime>

namespace kivo::shell {

namespace {

using propagation::TPropInputRec;

bool isPlace(std::int32_t lat, std::int32_t lon)
{
    return lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180;
}

// The parts every request shares: date, hours, home, target, long path, receiver; the space
// weather from `flux` and `kIndex`. Returns the first problem.
TPropRequestProblem fill(TPropRequest& r, const TPropRequestContext& c, const records::SystemTime& date,
                         std::int32_t targetLat, std::int32_t targetLon, const TSpaceWeatherValue& flux,
                         const TSpaceWeatherValue& kIndex)
{
    TPropInputRec& in = r.Input;
    in.Date = date;
    in.FirstHour = 0;
    in.LastHour = 23;
    in.HomeLat = static_cast<float>(c.Config.HomeLat);
    in.HomeLon = static_cast<float>(c.Config.HomeLon);
    in.TargetLat = static_cast<float>(targetLat);
    in.TargetLon = static_cast<float>(targetLon);
    in.LongPath = c.LongPath ? 1 : 0;
    in.RxGain = static_cast<float>(c.Config.RxGain);
    r.Flux = flux;
    r.KIndex = kIndex;
    if (flux.Value) {
        in.Flux = static_cast<float>(*flux.Value);
        in.SunspotNumber = static_cast<float>(SunspotNumberFromFlux(*flux.Value));
    }
    in.KIndex = kIndex.Value ? *kIndex.Value : propagation::kKIndexUnknown;
    if (!isPlace(c.Config.HomeLat, c.Config.HomeLon))
        return TPropRequestProblem::BadHome;
    if (!isPlace(targetLat, targetLon))
        return TPropRequestProblem::NoTarget;
    if (!flux.Value)
        return TPropRequestProblem::UnknownFlux;
    return TPropRequestProblem::None;
}

// The checks after filling: power, frequency range (on the whole Hz, which a float does not
// hold exactly up there), the model's own.
TPropRequestResult finish(TPropRequest r, TPropRequestProblem problem, std::int32_t hz)
{
    TPropInputRec& in = r.Input;
    in.Frequency = static_cast<float>(hz);
    if (!(in.Power >= kMinRequestPower))
        in.Power = kMinRequestPower;
    if (hz < kMinPredictionHz)
        problem = TPropRequestProblem::FrequencyBelowMinimum;
    else if (hz > kMaxPredictionHz)
        problem = TPropRequestProblem::FrequencyAboveMaximum;
    else if (problem == TPropRequestProblem::None && propagation::CheckPropInput(in) != propagation::PropInputProblem::None)
        problem = TPropRequestProblem::Refused;
    return {std::move(r), problem};
}

// A frequency below the range raised to its bottom.
std::int32_t raised(std::int32_t hz)
{
    return hz < kMinPredictionHz ? kMinPredictionHz : hz;
}

QString locationOf(const QString& name)
{
    return name.left(TPropInputRec::kLocationMaxLength);
}

} // namespace

TPropRequestResult StationRequest(const TTuneRec& station, const std::optional<TPlaceRec>& place,
                                  const TPropRequestContext& c)
{
    TPropRequest r;
    const TMainConfigRec& config = c.Config;
    TPropRequestProblem problem =
        fill(r, c, c.Utc, place ? place->Lat : kMissing, place ? place->Lon : kMissing, c.Weather.Flux(config),
             c.Weather.KIndex(config));
    if (!place && problem == TPropRequestProblem::None)
        problem = TPropRequestProblem::NoTarget;
    r.Fresh = c.Weather.Fresh(config, c.UtcNow);
    TPropInputRec& in = r.Input;
    in.NoiseClass = config.NoiseClass;
    in.TxGain = static_cast<float>(config.TxGain);
    // A station without a power of its own (or with none worth the name) is a broadcaster.
    in.Power = station.Power >= 1 ? static_cast<float>(station.Power) : kStationDefaultPower;
    in.Location = locationOf(station.Location);
    in.Start = station.Start;
    in.Stop = station.Stop;
    return finish(std::move(r), problem, station.Frequency);
}

TPropRequestResult HomeToTargetRequest(const TPropRequestContext& c)
{
    TPropRequest r;
    const TMainConfigRec& config = c.Config;
    const TPropRequestProblem problem = fill(r, c, c.Utc, config.TargetLat, config.TargetLon,
                                             c.Weather.Flux(config), c.Weather.KIndex(config));
    r.Fresh = c.Weather.Fresh(config, c.UtcNow);
    TPropInputRec& in = r.Input;
    in.NoiseClass = config.NoiseClass;
    in.TxGain = static_cast<float>(config.TxGain);
    in.Power = static_cast<float>(config.Power);
    in.Location = locationOf(config.TargetName);
    in.Start = TPropInputRec::kNoTime;
    in.Stop = TPropInputRec::kNoTime;
    return finish(std::move(r), problem, raised(config.StationFrequency));
}

TPropRequestResult PlacesForecastRequest(const TPropRequestContext& c)
{
    TPropRequest r;
    const TMainConfigRec& config = c.Config;
    // The forecast's date at its hour, minutes 0.
    const QDate day = records::fromDayCount(config.PlacesDate, Qt::UTC).date();
    const bool validTime = day.isValid() && config.PlacesHour >= 0 && config.PlacesHour <= 23;
    const records::SystemTime date =
        validTime ? records::SystemTime::fromDateTime(QDateTime(day, QTime(config.PlacesHour, 0), Qt::UTC))
                  : records::SystemTime{};
    // The forecast's flux and K index are the user's choice, never the companion's.
    const auto chosen = [](std::optional<int> v) {
        return v ? TSpaceWeatherValue{v, TSpaceWeatherOrigin::Settings, 0} : TSpaceWeatherValue{};
    };
    const TPropRequestProblem problem = fill(r, c, date, config.TargetLat, config.TargetLon,
                                             chosen(SolarFluxValue(config.PlacesFlux)),
                                             chosen(KIndexValue(config.PlacesKIndex)));
    r.Fresh = false;
    TPropInputRec& in = r.Input;
    in.NoiseClass = config.PlacesNoiseClass;
    in.TxGain = static_cast<float>(config.PlacesTxGain);
    in.Power = static_cast<float>(config.PlacesPower);
    in.Location = locationOf(config.TargetName);
    in.Start = 0;
    in.Stop = 23;
    return finish(std::move(r), problem == TPropRequestProblem::None && !validTime ? TPropRequestProblem::Refused : problem,
                  raised(config.PlacesFrequency));
}

QString PropRequestProblemText(TPropRequestProblem problem)
{
    switch (problem) {
    case TPropRequestProblem::None:
        return {};
    case TPropRequestProblem::FrequencyBelowMinimum:
        return QStringLiteral("the frequency is below 3 MHz");
    case TPropRequestProblem::FrequencyAboveMaximum:
        return QStringLiteral("the frequency is above 30 MHz");
    case TPropRequestProblem::BadHome:
        return QStringLiteral("the home place is not a place on earth");
    case TPropRequestProblem::NoTarget:
        return QStringLiteral("the target has no place on earth");
    case TPropRequestProblem::UnknownFlux:
        return QStringLiteral("the solar flux is not known");
    case TPropRequestProblem::Refused:
        return QStringLiteral("the prediction model refuses the request");
    }
    return {};
}

} // namespace kivo::shell
