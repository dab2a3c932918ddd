#include "drivers/common/driver_clock.h"

#include "platform/rtl/process_service.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace kivo::drivers {

namespace {

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A Qt timer on the thread that creates it.
//
// A driver's single-shot timer that its own callback starts again for the same interval keeps
// running as a repeating Qt timer: the command cycle sets its tick timer from each tick for the
// next one, and the event loop would otherwise take the timer's registration back and give it
// again on every tick. What the callback does to its own timer takes effect when it returns
// (the last start or stop counts), so a tick that plans twice registers nothing twice. The
// driver sees a single-shot timer all the same: inactive after it fired until started again.
//
// The Qt side is a small QObject that goes with deleteLater, so a driver may drop its timer
// from inside the timer's own callback.
class QtDriverTimer final : public DriverTimer {
public:
    QtDriverTimer()
        : target_(new Target(this))
    {
    }
    ~QtDriverTimer() override
    {
        target_->owner = nullptr;
        target_->timer.stop();
        target_->deleteLater();
    }
    void setSingleShot(bool s) override { singleShot_ = s; }
    // As a QTimer does: a new interval restarts a running timer.
    void setInterval(int ms) override
    {
        interval_ = std::max(ms, 0);
        if (active_)
            start();
    }
    int interval() const override { return interval_; }
    void start() override
    {
        active_ = true;
        due_ = steadyMs() + interval_;
        if (!deferring())
            arm();
    }
    void stop() override
    {
        active_ = false;
        if (!deferring())
            stopQt();
    }
    bool isActive() const override { return active_; }

private:
    // How far apart two times may be and still count as the same tick: both are whole
    // milliseconds, taken a moment apart.
    static constexpr qint64 kSameDueMs = 2;

    struct Target final : QObject {
        explicit Target(QtDriverTimer* o)
            : owner(o)
        {
        }
        void timerEvent(QTimerEvent* e) override
        {
            if (owner && e->timerId() == timer.timerId())
                owner->timedOut(this);
            else
                QObject::timerEvent(e);
        }
        QtDriverTimer* owner;
        QBasicTimer timer;
    };

    // Inside its own callback, what is done to the timer waits for the callback's end; from an
    // event loop that the callback runs meanwhile (a message box) it is done at once, as ever.
    bool deferring() const { return firing_ && QThread::currentThread()->loopLevel() == firingLoopLevel_; }

    // Has the Qt timer fire at due_ and then every interval_.
    void arm()
    {
        // A running Qt timer that fires then anyway keeps running: a single shot is started
        // again for each next time, a repeating timer has to keep its rate as well. Not from
        // an event loop inside the callback: Qt fires no timer again while its event is
        // handled, so there it takes a new one.
        if (!firing_ && runningMs_ >= 0 && std::abs(due_ - nextDue_) <= kSameDueMs
            && (singleShot_ || runningMs_ == interval_))
            return;
        const qint64 now = steadyMs();
        const qint64 wait = std::clamp<qint64>(due_ - now, 0, interval_);
        // Started (or ended, for a callback) a moment late: from now, at the rate asked.
        const int period = wait >= interval_ - kSameDueMs ? interval_ : static_cast<int>(wait);
        target_->timer.start(period, Qt::PreciseTimer, target_);
        runningMs_ = period;
        nextDue_ = now + period;
    }
    void stopQt()
    {
        target_->timer.stop();
        runningMs_ = -1;
    }

    // `target` outlives this object, which the callback may delete.
    void timedOut(Target* target)
    {
        // When the repeating Qt timer fires next: one period on, or one period from now when
        // the thread was held past a whole period.
        const qint64 now = steadyMs();
        nextDue_ += runningMs_;
        if (nextDue_ < now)
            nextDue_ = now + runningMs_;
        if (singleShot_)
            active_ = false;
        else
            due_ = nextDue_;
        firing_ = true;
        firingLoopLevel_ = QThread::currentThread()->loopLevel();
        fire();
        if (!target->owner)
            return;
        firing_ = false;
        if (active_)
            arm();
        else
            stopQt();
    }

    Target* target_;
    bool singleShot_ = false;
    int interval_ = 0;
    bool active_ = false;  // as the driver sees it
    bool firing_ = false;  // the callback runs
    int firingLoopLevel_ = 0;
    qint64 due_ = 0;       // when the driver wants it to fire next (steadyMs)
    int runningMs_ = -1;   // the period of the running Qt timer; -1: not running
    qint64 nextDue_ = 0;   // when the running Qt timer fires next (steadyMs)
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
