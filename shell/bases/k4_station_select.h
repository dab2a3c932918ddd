#pragma once

// What the main window does with a station another window picked, without its widgets: the
// tuning record a window hands over (TTuneRec), the place it names (TPlaceRec), the deferred
// tune that turns a burst of requests into one tuning of the radio (TDeferredTune), and the
// small rules of the recorder's requests (its modes, the open-radio bits, the was-open marks).
// The windows it reaches are behind interfaces: the radio windows (TRadioSlots), the places
// table (TPlaceFinder) and the one-shot timer the deferred tune runs on (TTuneTimer).

#include "shell/config/k4_places.h"

#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace kivo::shell {

// A value the record does not know.
constexpr std::int32_t kUnknownValue = -999;

// A tuning record, as a database window or the scan window hands it to StationSelected.
struct TTuneRec {
    bool LocationValid = false; // the record carries a usable place
    bool Tune = false;          // the radio is to be tuned
    bool LookupLatLon = false;  // the place's coordinates come from the places table by name
    std::int32_t Radio = 0;     // radio slot 1 or 2
    std::int32_t Frequency = 0; // Hz
    std::int32_t Mode = 0;      // generic mode code
    std::int32_t Lat = kUnknownValue; // whole degrees
    std::int32_t Lon = kUnknownValue;
    QString Location; // up to 40 characters
    std::int32_t Start = kUnknownValue; // hours * 100 + minutes
    std::int32_t Stop = kUnknownValue;
    std::int32_t Power = kUnknownValue;   // W
    std::int32_t Azimuth = kUnknownValue; // degrees 0 .. 360
};

// The target name kept in the settings record holds up to 32 characters.
constexpr int kTargetNameChars = 32;

// The places table, as the station selection asks it.
class TPlaceFinder {
public:
    virtual ~TPlaceFinder() = default;
    // The row whose Location is `location`, or nothing.
    virtual std::optional<TPlaceRec> FindLocation(const QString& location) const = 0;
    // The place nearest to a clicked point, or nothing within reach.
    virtual std::optional<TPlaceRec> FindNearestPlace(std::int32_t lat, std::int32_t lon) const = 0;
};

// The places table of the main window as a TPlaceFinder.
class TPlacesTableFinder : public TPlaceFinder {
public:
    explicit TPlacesTableFinder(const TPlacesTable& table)
        : table_(table)
    {
    }
    std::optional<TPlaceRec> FindLocation(const QString& location) const override;
    std::optional<TPlaceRec> FindNearestPlace(std::int32_t lat, std::int32_t lon) const override;

private:
    const TPlacesTable& table_;
};

// The place a tuning record names, or nothing when it names none. With LocationValid: its
// coordinates, or with LookupLatLon those of the row of `places` (null: no table) of its name,
// nothing when there is none. Without LocationValid (a row whose coordinates are missing or
// cannot be read) the row of `places` of its name, when there is one. The place's Location is
// the record's, cut to 30 characters; its country stays empty.
std::optional<TPlaceRec> PlaceOfTuneRec(const TTuneRec& rec, const TPlaceFinder* places);

// A point clicked on the map where no place of the table is near: the point itself, named by
// its whole degrees ("23N 58E", "34S 151W"), without a country.
TPlaceRec ClickedPlace(std::int32_t lat, std::int32_t lon);

// The radio windows of slots 1 and 2, as the main window's services reach them. A closed
// slot answers nothing and ignores what it is asked.
class TRadioSlots {
public:
    virtual ~TRadioSlots() = default;
    virtual bool IsOpen(int slot) const = 0;
    // The driver's frequency in Hz and generic mode code.
    virtual std::int32_t Frequency(int slot) const = 0;
    virtual std::int32_t Mode(int slot) const = 0;
    // The last signal level the radio reported.
    virtual int SignalLevel(int slot) const = 0;
    // The radio window's tune: `hz` when above 0, `mode` when not 0; with `remember` the
    // tuning it leaves goes to the recall list first.
    virtual void Tune(int slot, std::int32_t hz, std::int32_t mode, bool remember) = 0;
    // The radio window's active lamp.
    virtual void SetLamp(int slot, bool on) = 0;
    // The recorder's lock of the radio window's controls.
    virtual void Lock(int slot, bool locked) = 0;
};

// A one-shot timer: a QTimer in the main window, a fake clock in tests.
class TTuneTimer {
public:
    virtual ~TTuneTimer() = default;
    virtual void Start(int ms) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
};

// The window's timer: a single-shot QTimer.
class TQTimerTuneTimer : public TTuneTimer {
public:
    explicit TQTimerTuneTimer(QTimer& timer) : timer_(timer) {}
    void Start(int ms) override { timer_.start(ms); }
    void Stop() override { timer_.stop(); }
    bool IsActive() const override { return timer_.isActive(); }

private:
    QTimer& timer_;
};

// A tuning waiting for the timer.
struct TPendingTune {
    int Slot = 0;
    std::int32_t Hz = 0;
    std::int32_t Mode = 0;
    bool Remember = false;
    bool operator==(const TPendingTune&) const = default;
};

// The deferred tune: clicks on station after station come faster than a receiver tunes, so a
// request only sets what the timer will tune. The timer starts with the first request of a
// burst and is not restarted by the next ones: 120 ms after the first request the radio is
// tuned once, to the values of the last one.
class TDeferredTune {
public:
    static constexpr int kIntervalMs = 120;

    // `radios` null: no radio is open.
    TDeferredTune(TTuneTimer& timer, TRadioSlots* radios = nullptr) : timer_(timer), radios_(radios) {}
    void setRadios(TRadioSlots* radios) { radios_ = radios; }

    // A request for radio `slot`: ignored (false) when that radio is not open.
    bool Request(int slot, std::int32_t hz, std::int32_t mode, bool remember);
    // The timer's event: tunes the pending radio when it is still open.
    void Fire();
    // Forgets a waiting request (the main window closes).
    void Cancel();
    const std::optional<TPendingTune>& pending() const { return pending_; }

private:
    TTuneTimer& timer_;
    TRadioSlots* radios_;
    std::optional<TPendingTune> pending_;
};

// The generic mode of the recorder's mode code: 1 AM, 2 USB, 3 LSB, 4 CW; anything else 0.
std::int32_t GenericModeOfRecorderMode(int recorderMode);

// What the recorder's event list is told of the open radios: 2 for radio 1, 4 for radio 2.
int OpenRadioBits(bool radio1Open, bool radio2Open);

// Whether each window the recorder uses was open already when a recording began: such a
// window stays open when the recording ends. Held for the session, never stored.
class TRecorderMarks {
public:
    enum Window { Audio = 0, Radio1, Radio2 };
    static Window RadioWindow(int slot) { return slot == 2 ? Radio2 : Radio1; }

    void Set(Window w, bool wasOpen) { marks_[w] = wasOpen; }
    bool WasOpen(Window w) const { return marks_[w]; }
    void Clear(Window w) { marks_[w] = false; }

private:
    std::array<bool, 3> marks_{};
};

} // namespace kivo::shell
