#pragma once

// How the scan window reaches the radios, and which of their levels a scan reads.
//
// The scan steps on its own timer, once every interval (500 ms), whatever the receiver
// reports meanwhile. The receiver's driver polls it and reports its signal level (and, with
// some receivers, the frequency it is on) with each reply; TScanReadingGate tells the levels
// of the channel last tuned from the ones still on their way from before the tune, so a tick
// reads a level of the channel it is on or none at all.

#include "shell/bases/k4_station_select.h"

#include <QObject>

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
    // Whether radio `slot` reported a level of the channel last tuned (or, with no tune since
    // the last Reset, any level).
    bool HasLevel(int slot) const { return slot == slot_ && !tuning_; }

private:
    int slot_ = 0;
    std::int32_t tuned_ = 0;
    bool tuning_ = false;   // no level since the tune
    bool oldReply_ = false; // the reply under way reported another frequency
};

} // namespace kivo::scanwindow
