#pragma once

// The main window's propagation service: it builds the prediction requests (k4_prop_request.h)
// and runs the model on them, keeps the last accepted request for the long path, and keeps
// the space-weather values up to date from the network companion (k4_net_client.h): on the
// Propagation Update command (also started by the update check of the clock), and when the
// companion announces new values while the settings say to use them. The main window owns
// one and passes it its settings record and clock record; the propagation window, the status
// window and the map follow its signals.

#include "shell/propagation/k4_net_client.h"
#include "shell/propagation/k4_prop_request.h"
#include "shell/propagation/k4_space_weather.h"
#include "propagation/model/path_prediction.h"

#include <QObject>

#include <functional>
#include <optional>

namespace kivo {
struct TTimeRec;
}

namespace kivo::shell {

struct TMainConfigRec;

class TMainPropagation : public QObject {
    Q_OBJECT
public:
    using Model = std::function<bool(const propagation::TPropInputRec&, propagation::TPropOutputRec&)>;

    // `config` and `clock` are the main window's settings record and clock record.
    TMainPropagation(TMainConfigRec& config, const TTimeRec& clock, QObject* parent = nullptr);

    // ---- requests; each returns whether the model predicted it
    // A station picked in a database window (called while the propagation window is open);
    // `place` is its place (PlaceOfTuneRec). Its frequency becomes the current station
    // frequency whatever comes of it.
    bool PredictForStation(const TTuneRec& station, const std::optional<TPlaceRec>& place);
    // From home to the target of the settings record.
    bool PredictHomeToTarget();
    // The places forecast; the map follows forecastStarted().
    bool ForecastFromPlaces();
    // The propagation window's short or long path: the last accepted request is predicted
    // again on the other path when the flag changed.
    void SetLongPath(bool longPath);
    bool longPath() const { return longPath_; }
    const std::optional<TPropRequest>& lastRequest() const { return last_; }
    // The model the requests go to (the path prediction model unless replaced).
    void setModel(Model model) { model_ = std::move(model); }

    // ---- space weather
    // New values from the companion: stored in the settings record and the registry (with
    // the settings' use-average-flux, the mean flux as the flux); unknown ones are not stored.
    void ApplyPropagation(const TCompanionValues& values);
    const TSpaceWeather& spaceWeather() const { return weather_; }
    // The user changed the flux or the K index of the settings record (the Properties
    // dialog): the windows that show them follow.
    void ValuesEdited() { emit spaceWeatherChanged(); }
    // The Propagation Update command: asks the companion for an update and then its values.
    // False (nothing starts) while one runs.
    bool PropUpdate();
    bool updateRunning() const { return updateRunning_; }
    // Hears the companion's announcements from now on; false without a session bus.
    bool ListenToCompanion();
    TK4Net90& companion() { return *net_; }

signals:
    // The model predicted `request` (the propagation window shows it).
    void predicted(const kivo::shell::TPropRequest& request, const kivo::propagation::TPropOutputRec& output);
    // A places forecast starts: the map shows it in forecast mode at `utc` with the target as
    // its away point.
    void forecastStarted(const kivo::records::SystemTime& utc, int dayOfYear, const kivo::shell::TPlaceRec& away);
    // New space-weather values are stored (the status window and the map follow).
    void spaceWeatherChanged();
    // The Propagation Update has ended, whatever came of it.
    void updateFinished();

private:
    TPropRequestContext context() const;
    bool run(const TPropRequestResult& result);
    // The companion announced new values.
    void companionAnnounced();
    void UpdatePropDone(const TCompanionValues& kept);

    TMainConfigRec& config_;
    const TTimeRec& clock_;
    TSpaceWeather weather_;
    std::optional<TPropRequest> last_;
    bool longPath_ = false;
    bool updateRunning_ = false;
    Model model_;
    TK4Net90* net_;
};

} // namespace kivo::shell
