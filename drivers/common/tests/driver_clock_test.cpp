// The system clock's timers on a real event loop: what a driver sees of a single-shot timer that
// its own callback starts again, stops or drops.

#include "drivers/common/driver_clock.h"

#include "tests/support/kivo_test_support.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kivo::drivers;

namespace {

// Waits until a plain Qt timer of `ms` has fired: every timer of the drivers due before it has
// had its turn by then.
void letTimeRun(int ms)
{
    bool done = false;
    QTimer::singleShot(ms, [&] { done = true; });
    ASSERT_TRUE(kivo::test::waitUntil([&] { return done; }));
}

} // namespace

TEST(DriverClock, ASingleShotTimerStartedAgainFromItsCallback)
{
    // What the callback does on its n-th call (from 1), and how many calls there are in all.
    struct Case {
        const char* name;
        std::function<void(DriverTimer&, int n)> onFire;
        int calls;
    };
    const Case cases[] = {
        {"again for the same interval, three times", [](DriverTimer& t, int n) { if (n < 3) t.start(20); }, 3},
        {"again for other intervals", [](DriverTimer& t, int n) { if (n < 3) t.start(n == 1 ? 5 : 40); }, 3},
        {"stopped, then started again", [](DriverTimer& t, int n) { t.stop(); if (n < 2) t.start(20); }, 2},
        {"started again, then stopped", [](DriverTimer& t, int) { t.start(20); t.stop(); }, 1},
        {"its interval changed without a start", [](DriverTimer& t, int) { t.setInterval(5); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<DriverTimer> timer = DriverClock::system().createTimer();
        timer->setSingleShot(true);
        int calls = 0;
        bool activeInCallback = true;
        timer->setCallback([&] {
            ++calls;
            activeInCallback = timer->isActive();
            c.onFire(*timer, calls);
        });
        timer->start(20);
        EXPECT_TRUE(timer->isActive());
        ASSERT_TRUE(kivo::test::waitUntil([&] { return calls == c.calls && !timer->isActive(); }));
        EXPECT_FALSE(activeInCallback) << "a single shot has fired";
        // A timer left stopped stays quiet.
        letTimeRun(150);
        EXPECT_EQ(calls, c.calls);
        EXPECT_FALSE(timer->isActive());
    }
}

TEST(DriverClock, ARepeatingTimerRunsUntilStoppedAndMayBeDroppedInItsCallback)
{
    std::unique_ptr<DriverTimer> timer = DriverClock::system().createTimer();
    int calls = 0;
    timer->setCallback([&] {
        EXPECT_TRUE(timer->isActive());
        if (++calls == 3)
            timer->stop();
    });
    timer->start(10);
    ASSERT_TRUE(kivo::test::waitUntil([&] { return calls == 3; }));
    EXPECT_FALSE(timer->isActive());
    letTimeRun(100);
    EXPECT_EQ(calls, 3);

    // Dropped from inside its own callback: the timer goes, nothing fires again.
    timer->setCallback([&] {
        ++calls;
        timer.reset();
    });
    timer->start(10);
    ASSERT_TRUE(kivo::test::waitUntil([&] { return !timer; }));
    letTimeRun(100);
    EXPECT_EQ(calls, 4);
}

TEST(DriverClock, ANewIntervalRestartsARunningTimer)
{
    std::unique_ptr<DriverTimer> timer = DriverClock::system().createTimer();
    timer->setSingleShot(true);
    bool fired = false;
    timer->setCallback([&] { fired = true; });
    timer->start(kivo::test::kGenerousWaitMs * 10);
    timer->setInterval(10);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 10);
    ASSERT_TRUE(kivo::test::waitUntil([&] { return fired; }));
    EXPECT_FALSE(timer->isActive());
}

TEST(DriverClock, AnEventLoopInsideTheCallbackRunsTheTimerAtOnce)
{
    // The callback waits in an event loop, as a message box does; meanwhile the timer is
    // started again, and fires there.
    std::unique_ptr<DriverTimer> timer = DriverClock::system().createTimer();
    timer->setSingleShot(true);
    int calls = 0;
    bool firedInside = false;
    timer->setCallback([&] {
        if (++calls > 1) {
            firedInside = true;
            return;
        }
        QEventLoop loop;
        QTimer::singleShot(0, [&] { timer->start(10); });
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (firedInside)
                loop.quit();
        });
        watch.start(5);
        QTimer::singleShot(kivo::test::kGenerousWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
    });
    timer->start(10);
    ASSERT_TRUE(kivo::test::waitUntil([&] { return calls >= 2; }));
    EXPECT_TRUE(firedInside);
    EXPECT_FALSE(timer->isActive());
}
