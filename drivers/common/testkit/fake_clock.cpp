#include "drivers/common/testkit/fake_clock.h"

#include <algorithm>

namespace kivo::drivers::testkit {

struct FakeClock::Entry {
    DriverTimer* timer = nullptr;
    bool active = false;
    bool singleShot = false;
    int interval = 0;
    qint64 due = 0;
    quint64 order = 0;
};

class FakeTimer final : public DriverTimer {
public:
    FakeTimer(FakeClock& clock)
        : clock_(&clock)
    {
        entry_ = new FakeClock::Entry;
        entry_->timer = this;
        clock_->timers_.append(entry_);
    }
    ~FakeTimer() override
    {
        if (clock_)
            clock_->timers_.removeOne(entry_);
        delete entry_;
    }
    void setSingleShot(bool s) override { entry_->singleShot = s; }
    void setInterval(int ms) override { entry_->interval = std::max(ms, 0); }
    int interval() const override { return entry_->interval; }
    void start() override
    {
        entry_->active = true;
        entry_->due = clock_->now_ + entry_->interval;
        entry_->order = ++clock_->sequence_;
    }
    void stop() override { entry_->active = false; }
    bool isActive() const override { return entry_->active; }
    void fireNow() { fire(); }
    void detachClock() { clock_ = nullptr; }

private:
    FakeClock* clock_;
    FakeClock::Entry* entry_;
};

FakeClock::FakeClock() = default;

FakeClock::~FakeClock()
{
    if (&DriverClock::current() == this)
        DriverClock::setCurrent(nullptr);
    for (Entry* e : timers_)
        static_cast<FakeTimer*>(e->timer)->detachClock();
}

std::unique_ptr<DriverTimer> FakeClock::createTimer()
{
    return std::make_unique<FakeTimer>(*this);
}

int FakeClock::activeTimers() const
{
    return static_cast<int>(std::count_if(timers_.begin(), timers_.end(), [](const Entry* e) { return e->active; }));
}

void FakeClock::pausing(int ms)
{
    waits_ << ms;
    if (onWait)
        onWait(ms);
}

void FakeClock::advance(qint64 ms)
{
    const qint64 target = now_ + ms;
    for (;;) {
        Entry* next = nullptr;
        for (Entry* e : timers_)
            if (e->active && e->due <= target && (!next || e->due < next->due || (e->due == next->due && e->order < next->order)))
                next = e;
        if (!next)
            break;
        now_ = std::max(now_, next->due);
        if (next->singleShot)
            next->active = false;
        else {
            next->due = now_ + std::max(next->interval, 1);
            next->order = ++sequence_;
        }
        ++fired_;
        static_cast<FakeTimer*>(next->timer)->fireNow();
    }
    now_ = std::max(now_, target);
}

bool FakeClock::advanceUntil(const std::function<bool()>& pred, qint64 limitMs, qint64 stepMs)
{
    for (qint64 passed = 0; !pred() && passed < limitMs; passed += stepMs)
        advance(stepMs);
    return pred();
}

} // namespace kivo::drivers::testkit
