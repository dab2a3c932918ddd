#pragma once

// The recorder's timers and local time, behind an interface so that its tests run the
// scheduler and the sampling clocks on a clock of their own. The program's clock is Qt's
// (QTimer, the system time); the UTC time of the scheduler is the main window's (its
// UtcTime request), not this clock's.

#include <QDateTime>

#include <functional>
#include <memory>

namespace kivo::recorder {

// A repeating timer; OnTimer runs on every tick while it is enabled.
class TRecTimer {
public:
    virtual ~TRecTimer() = default;
    virtual void SetInterval(int ms) = 0;
    virtual int Interval() const = 0;
    virtual void SetEnabled(bool on) = 0;
    virtual bool Enabled() const = 0;

    std::function<void()> OnTimer;
};

class TRecClock {
public:
    virtual ~TRecClock() = default;
    virtual std::unique_ptr<TRecTimer> MakeTimer() = 0;
    virtual QDateTime LocalNow() = 0;
};

// Qt's timers (precise) and the system's local time.
class TRecSystemClock : public TRecClock {
public:
    std::unique_ptr<TRecTimer> MakeTimer() override;
    QDateTime LocalNow() override;
};

} // namespace kivo::recorder
