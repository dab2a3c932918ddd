#include "shell/propagation/k4_main_propagation.h"

#include "shell/config/k4_mainconfig.h"
#include "platform/app/activity_log.h"
#include "shell/common/k4_handler_guard.h"
#include "core/kivo4_common.h"
#include "core/kivo4_settings.h"

#include <QDate>

namespace kivo::shell {

TMainPropagation::TMainPropagation(TMainConfigRec& config, const TTimeRec& clock, QObject* parent)
    : QObject(parent)
    , config_(config)
    , clock_(clock)
    , model_(&propagation::PredictPropagation)
    , net_(new TK4Net90(this))
{
    connect(net_, &TK4Net90::announced, this, &TMainPropagation::companionAnnounced);
}

TPropRequestContext TMainPropagation::context() const
{
    return {config_, weather_, clock_.Utc, clock_.UtcNow, longPath_};
}

bool TMainPropagation::run(const TPropRequestResult& result)
{
    // A station below 3 MHz (or above 30), or one without a place, keeps the window's chart
    // without a word; what else keeps a request from the model goes to the activity log.
    switch (result.Problem) {
    case TPropRequestProblem::None:
        break;
    case TPropRequestProblem::FrequencyBelowMinimum:
    case TPropRequestProblem::FrequencyAboveMaximum:
    case TPropRequestProblem::NoTarget:
        return false;
    default:
        LogText(QStringLiteral("No propagation prediction for %1: %2")
                    .arg(result.Request.Input.Location, PropRequestProblemText(result.Problem)));
        return false;
    }
    propagation::TPropOutputRec output;
    if (!model_ || !model_(result.Request.Input, output))
        return false;
    last_ = result.Request;
    emit predicted(*last_, output);
    return true;
}

bool TMainPropagation::PredictForStation(const TTuneRec& station, const std::optional<TPlaceRec>& place)
{
    config_.StationFrequency = station.Frequency;
    return run(StationRequest(station, place, context()));
}

bool TMainPropagation::PredictHomeToTarget()
{
    return run(HomeToTargetRequest(context()));
}

bool TMainPropagation::ForecastFromPlaces()
{
    const TPropRequestResult result = PlacesForecastRequest(context());
    const records::SystemTime& utc = result.Request.Input.Date;
    const QDate day(utc.year, utc.month, utc.day);
    TPlaceRec away;
    away.Location = config_.TargetName.left(TPlaceRec::kLocationFill);
    away.Lat = config_.TargetLat;
    away.Lon = config_.TargetLon;
    away.Country = config_.PlacesCountry.left(TPlaceRec::kCountryFill);
    if (day.isValid())
        emit forecastStarted(utc, day.dayOfYear(), away);
    return run(result);
}

void TMainPropagation::SetLongPath(bool longPath)
{
    const bool changed = longPath != longPath_;
    longPath_ = longPath;
    config_.LongPath = longPath;
    if (!changed || !last_)
        return;
    TPropRequestResult again{*last_, TPropRequestProblem::None};
    again.Request.Input.LongPath = longPath ? 1 : 0;
    run(again);
}

void TMainPropagation::ApplyPropagation(const TCompanionValues& values)
{
    if (!weather_.Apply(values, config_.UseAverageFlux, clock_.UtcNow, config_).any())
        return;
    SetPropagationSettings(PropagationSettingsOf(config_));
    emit spaceWeatherChanged();
}

bool TMainPropagation::PropUpdate()
{
    if (updateRunning_)
        return false;
    updateRunning_ = true;
    const auto failed = [this](const std::exception& e) {
        // The values stay unknown, so nothing is applied.
        LogError(e, QStringLiteral("Error In Propagation Update Thread"));
        UpdatePropDone({});
    };
    net_->UpdateProp(
        [this, failed](bool success) {
            if (!success) {
                UpdatePropDone({});
                return;
            }
            net_->GetProp([this](const TCompanionValues& values) { UpdatePropDone(values); }, failed);
        },
        failed);
    return true;
}

void TMainPropagation::UpdatePropDone(const TCompanionValues& kept)
{
    // Values are taken only when the companion could read both fluxes.
    RunGuarded(QStringLiteral("UpdatePropDone"), TErrorReport::Log, [&] {
        if (kept.Flux && kept.AverageFlux)
            ApplyPropagation(kept);
    });
    updateRunning_ = false;
    emit updateFinished();
}

bool TMainPropagation::ListenToCompanion()
{
    return net_->Listen();
}

void TMainPropagation::companionAnnounced()
{
    if (!config_.UseCompanionValues)
        return;
    net_->GetProp(
        [this](const TCompanionValues& values) {
            RunGuarded(QStringLiteral("KIVONETMessage1"), TErrorReport::Show, [&] { ApplyPropagation(values); });
        },
        [](const std::exception& e) { ReportCaughtError(e, QStringLiteral("KIVONETMessage1"), TErrorReport::Show); });
}

} // namespace kivo::shell

#include "moc_k4_main_propagation.cpp"
