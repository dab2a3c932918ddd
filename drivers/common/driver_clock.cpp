#include "drivers/common/driver_clock.h"

#include "platform/rtl/process_service.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace kivo::drivers {

namespace {

// A QTimer on the thread that creates it. The QTimer goes with deleteLater, so a driver may
// drop its timer from inside the timer's own callback.
class QtDriverTimer final : public DriverTimer {
public:
    QtDriverTimer()
        : timer_(new QTimer)
    {
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, [this] { fire(); });
    }
    ~QtDriverTimer() override
    {
        timer_->stop();
        timer_->disconnect();
        timer_->deleteLater();
    }
    void setSingleShot(bool s) override { timer_->setSingleShot(s); }
    void setInterval(int ms) override { timer_->setInterval(ms); }
    int interval() const override { return timer_->interval(); }
    void start() override { timer_->start(); }
    void stop() override { timer_->stop(); }
    bool isActive() const override { return timer_->isActive(); }

private:
    QTimer* timer_;
};

class SystemClock final : public DriverClock {
public:
    SystemClock() { elapsed_.start(); }
    std::unique_ptr<DriverTimer> createTimer() override { return std::make_unique<QtDriverTimer>(); }
    qint64 tickCount() const override { return elapsed_.elapsed(); }

private:
    QElapsedTimer elapsed_;
};

ProcessService<DriverClock>& currentClock()
{
    static ProcessService<DriverClock> service([] { return ProcessService<DriverClock>::unowned(&DriverClock::system()); });
    return service;
}

} // namespace

DriverClock& DriverClock::system()
{
    static SystemClock clock;
    return clock;
}

// The clock put in place is owned by whoever put it there and outlives its use.
DriverClock& DriverClock::current()
{
    return *currentClock().get();
}

void DriverClock::setCurrent(DriverClock* clock)
{
    currentClock().set(clock ? ProcessService<DriverClock>::unowned(clock) : nullptr);
}

} // namespace kivo::drivers
