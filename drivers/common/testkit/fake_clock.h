#pragma once

// A clock that moves only when the test moves it: timers fire in time order as the test
// advances the clock. So every driver protocol runs its timers and paced writing without real
// time passing.

#include "drivers/common/driver_clock.h"

#include <QList>

#include <functional>

namespace kivo::drivers::testkit {

class FakeClock final : public DriverClock {
public:
    FakeClock();
    ~FakeClock() override;

    std::unique_ptr<DriverTimer> createTimer() override;
    qint64 tickCount() const override { return now_; }
    // A driver starts a pause: records it and runs onWait (what a test wants handled at the
    // pause's start, such as received data).
    void pausing(int ms) override;

    // Moves the clock forward by `ms`, firing every timer that falls due on the way, in time
    // order (timers started by a timer's callback fire too when they fall due in time).
    void advance(qint64 ms);
    // Advances in `stepMs` steps until pred() holds or `limitMs` passed; returns pred().
    bool advanceUntil(const std::function<bool()>& pred, qint64 limitMs, qint64 stepMs = 10);

    // Called at the start of every pause with the pause's length.
    std::function<void(int ms)> onWait;
    // The pauses seen so far, in milliseconds.
    const QList<int>& waits() const { return waits_; }
    int activeTimers() const;
    // How often a timer fired so far: the times the thread would have woken for a timer.
    int timersFired() const { return fired_; }

    // Makes this clock the one new drivers use while it lives.
    void makeCurrent() { DriverClock::setCurrent(this); }

private:
    friend class FakeTimer;
    struct Entry;
    QList<Entry*> timers_;
    qint64 now_ = 0;
    quint64 sequence_ = 0;
    QList<int> waits_;
    int fired_ = 0;
};

} // namespace kivo::drivers::testkit
