#pragma once

// A clock for what shows or counts the time of day: it ticks once for every new second of the
// system time, and it rides on the wake-ups the thread has anyway. Before the thread goes to
// sleep, a second that has changed since the last tick is ticked at once (as a timer event of
// its own, so the tick never runs inside the event dispatcher). A timer of its own wakes the
// thread only when nothing else did within the slack after the new second: a program that polls
// a receiver every fraction of a second does not wake once more each second for its clock.
//
// A tick comes at most `slack` after the second changed (at once when the thread is awake then).
// Each tick is for a new second; seconds that passed while the thread was held, or that a jump
// of the system time skipped, are not made up with extra ticks.

#include <QObject>
#include <QTimer>

namespace kivo {

class SecondClock : public QObject {
    Q_OBJECT

public:
    static constexpr int kDefaultSlackMs = 250;

    explicit SecondClock(QObject* parent = nullptr);

    // The longest a tick waits for a wake-up that is not its own (at most 900 ms).
    void setSlack(int ms);
    int slack() const { return slackMs_; }

    void start();
    void stop();
    bool isActive() const { return active_; }

    // The ticks so far that rode on another wake-up, and those that took one of their own.
    quint64 riddenTicks() const { return ridden_; }
    quint64 ownTicks() const { return own_; }

signals:
    void ticked();

private:
    void beforeSleep();
    void fire();
    void armOwnWakeUp();

    QTimer timer_;
    QMetaObject::Connection watching_;
    qint64 lastSecond_ = 0;
    int slackMs_ = kDefaultSlackMs;
    bool active_ = false;
    bool riding_ = false;
    quint64 ridden_ = 0;
    quint64 own_ = 0;
};

} // namespace kivo
