#pragma once

// How the scan window reaches the radios, and the pace of a scan.
//
// A scan step is: tune the channel, read the level the receiver reports there, move on. The
// scan never waits a fixed time for that: the receiver's driver polls it and reports its
// signal level (and, with some receivers, the frequency it is on) with each reply, and the
// first level reported for the new channel is the channel's level. TScanReadingGate tells
// that level from the ones still on their way from before the tune; TPacedScanTiming, the
// clock and timer the scan container runs on, fires at such a level, and only when none comes
// within the container's interval at the end of it (a receiver that reports nothing is still
// scanned, at the interval's pace).

#include "database/scan/scan_timing.h"
#include "shell/main/k4_station_select.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdint>

namespace kivo::scanwindow {

// The radio windows as the scan window uses them. Readings arrive through the callbacks.
class TScanRadios : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool IsOpen(int slot) const = 0;
    virtual std::int32_t Frequency(int slot) const = 0;
    virtual std::int32_t Mode(int slot) const = 0;
    // The last signal level radio `slot` reported (`defaultLevel` when it is not open).
    virtual int SignalLevel(int slot, int defaultLevel) const = 0;
    // A scan step: radio `slot` tuned at once to `hz` and generic mode `mode` (0: keep the
    // mode), nothing going to the recall list.
    virtual void Tune(int slot, std::int32_t hz, std::int32_t mode) = 0;
    // A station the user picked (a bar clicked, the radio's tuning restored after a scan): the
    // main window's station selection.
    virtual void Select(const kivo::shell::TTuneRec& rec) = 0;

signals:
    // Radio `slot` reported the frequency it is on.
    void frequencyReported(int slot, int hz);
    // Radio `slot` reported a signal level.
    void signalReported(int slot, int level);
    // A radio window opened or closed.
    void radiosChanged();
};

// Which reported levels belong to the channel last tuned. A receiver's replies come in the
// order its driver wrote the commands, and a level comes either alone or after the frequency
// in the same status reply. After a tune, a level that follows a report of another frequency
// is still the old channel's (a reply to a poll written before the tune); the first level that
// does not is the new channel's.
class TScanReadingGate {
public:
    // A reported frequency this close to the tuned one confirms it (receivers show 10 Hz).
    static constexpr int kToleranceHz = 50;

    // The scan tuned radio `slot` to `hz`.
    void Tuned(int slot, std::int32_t hz);
    // The scan starts or stops on radio `slot`: its next level counts.
    void Reset(int slot);
    void FrequencyReported(int slot, std::int32_t hz);
    // Whether a level radio `slot` reports now is the channel's; a level of the old channel
    // is used up by the asking.
    bool TakeLevel(int slot);

private:
    int slot_ = 0;
    std::int32_t tuned_ = 0;
    bool tuning_ = false;   // no level since the tune
    bool oldReply_ = false; // the reply under way reported another frequency
};

// The scan container's clock and timer, paced by the receiver: start(ms) fires just after the
// next Reading() (once the event loop is back) or, when none comes, ms after the start or the
// last firing. Held() readings are dropped (the scan is tuning).
class TPacedScanTiming final : public QObject, public kivo::scan::ScanTiming {
    Q_OBJECT
public:
    explicit TPacedScanTiming(QObject* parent = nullptr);
    std::uint32_t nowMs() const override;
    void start(int ms) override;
    void stop() override;
    bool active() const override { return active_; }

    // A level the scan should read has arrived.
    void Reading();
    // Readings arriving while held are dropped (a tune under way: the driver may handle
    // messages in it, and the scan must not step inside its own step).
    void SetHeld(bool held) { held_ = held; }
    bool Held() const { return held_; }
    // How often the deadline fired (no reading in time), for the window's tests.
    int DeadlineFirings() const { return deadlineFirings_; }
    // The least time a step waits for the receiver's report before the deadline fires (0: the
    // times the scan container asks for). The window's tests on a receiver emulator set it long,
    // so that a machine busy with other work still has every step paced by the receiver.
    void SetLeastWait(int ms) { leastWaitMs_ = std::max(0, ms); }

private:
    void fireNow();

    QTimer deadline_;
    QElapsedTimer clock_;
    int intervalMs_ = 0;
    int leastWaitMs_ = 0;
    bool active_ = false;
    bool held_ = false;
    bool firing_ = false;
    bool readingPosted_ = false;
    int firings_ = 0;
    int deadlineFirings_ = 0;
};

} // namespace kivo::scanwindow
