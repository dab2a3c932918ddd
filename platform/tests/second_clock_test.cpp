#include "platform/rtl/second_clock.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

#include <vector>

using kivo::SecondClock;

namespace {

// The seconds of the system time at which the clock ticked.
struct TickLog {
    explicit TickLog(SecondClock& clock)
    {
        QObject::connect(&clock, &SecondClock::ticked, [this] { seconds.push_back(QDateTime::currentMSecsSinceEpoch() / 1000); });
    }
    std::vector<qint64> seconds;
};

// Runs the event loop as a program does (it sleeps when nothing is due) until the clock has
// ticked `ticks` times, or for a generous deadline.
bool runUntilTicked(SecondClock& clock, const TickLog& log, std::size_t ticks)
{
    QEventLoop loop;
    const auto quitWhenDone = QObject::connect(&clock, &SecondClock::ticked, &loop, [&] {
        if (log.seconds.size() >= ticks)
            loop.quit();
    });
    QTimer::singleShot(kivo::test::kGenerousWaitMs, &loop, &QEventLoop::quit);
    if (log.seconds.size() < ticks)
        loop.exec();
    QObject::disconnect(quitWhenDone);
    return log.seconds.size() >= ticks;
}

bool eachTickANewSecond(const std::vector<qint64>& seconds)
{
    for (std::size_t i = 1; i < seconds.size(); ++i)
        if (seconds[i] <= seconds[i - 1])
            return false;
    return true;
}

} // namespace

TEST(SecondClock, AloneItWakesItselfOnceForEachNewSecond)
{
    SecondClock clock;
    TickLog log(clock);
    const qint64 started = QDateTime::currentMSecsSinceEpoch() / 1000;
    clock.start();
    ASSERT_TRUE(runUntilTicked(clock, log, 3));
    EXPECT_GT(log.seconds.front(), started);
    EXPECT_TRUE(eachTickANewSecond(log.seconds));
    EXPECT_GT(clock.ownTicks(), 0u);
}

TEST(SecondClock, RidesOnTheWakeUpsOfAPollingTimer)
{
    // A receiver's poll wakes the thread every 50 ms: the clock's ticks come on those wake-ups.
    QTimer poll;
    poll.start(50);
    SecondClock clock;
    clock.setSlack(900);
    TickLog log(clock);
    clock.start();
    ASSERT_TRUE(runUntilTicked(clock, log, 4));
    EXPECT_TRUE(eachTickANewSecond(log.seconds));
    EXPECT_GT(clock.riddenTicks(), 0u);
    EXPECT_EQ(clock.riddenTicks() + clock.ownTicks(), log.seconds.size());
}

TEST(SecondClock, StoppedItTicksNoMore)
{
    QTimer poll;
    poll.start(50);
    SecondClock clock;
    TickLog log(clock);
    clock.start();
    ASSERT_TRUE(runUntilTicked(clock, log, 1));
    clock.stop();
    EXPECT_FALSE(clock.isActive());
    const auto ticked = log.seconds.size();
    // Two changes of the second with the event loop running and the poll waking it.
    const qint64 until = QDateTime::currentMSecsSinceEpoch() / 1000 + 2;
    QEventLoop loop;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (QDateTime::currentMSecsSinceEpoch() / 1000 > until)
            loop.quit();
    });
    loop.exec();
    EXPECT_EQ(log.seconds.size(), ticked);
}
