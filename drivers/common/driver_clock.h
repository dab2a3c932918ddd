#pragma once

// The time services of a driver: timers and the tick count. Drivers
// use the system clock (Qt timers on the GUI thread); the test kit puts a controllable clock
// in its place so that a protocol is tested without waiting.

#include <QtGlobal>

#include <functional>
#include <memory>

namespace kivo::drivers {

class DriverTimer {
public:
    using Callback = std::function<void()>;
    virtual ~DriverTimer() = default;

    void setCallback(Callback cb) { callback_ = std::make_shared<const Callback>(std::move(cb)); }
    virtual void setSingleShot(bool singleShot) = 0;
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    // Starts or restarts the timer with its interval.
    virtual void start() = 0;
    void start(int ms)
    {
        setInterval(ms);
        start();
    }
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

protected:
    void fire()
    {
        // Held while it runs: the callback may replace itself.
        if (const std::shared_ptr<const Callback> keep = callback_; keep && *keep)
            (*keep)();
    }

private:
    std::shared_ptr<const Callback> callback_;
};

class DriverClock {
public:
    virtual ~DriverClock() = default;

    virtual std::unique_ptr<DriverTimer> createTimer() = 0;
    // Milliseconds on a steady clock.
    virtual qint64 tickCount() const = 0;
    // Told when a driver starts a pause of `ms` milliseconds in its paced writing (the timer
    // that ends it runs already). The system clock does nothing; a test clock may hand the
    // driver what the receiver answered meanwhile.
    virtual void pausing(int ms) {}

    // The clock that new drivers use: the system clock unless a test put another in place.
    static DriverClock& current();
    // Puts `clock` in place (null: the system clock again).
    static void setCurrent(DriverClock* clock);
    static DriverClock& system();
};

} // namespace kivo::drivers
