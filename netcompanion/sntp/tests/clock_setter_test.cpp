// The clock set through a stand-in timedated on a private system bus: accepted, refused, and
// no timedated at all.

#include "netcompanion/sntp/clock_setter.h"
#include "netcompanion/sntp/tests/sntp_peers.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

namespace kivo::net {
namespace {

// Records each done(ok, reason) signal from a setter in arrival order, so a test can demand
// exactly one.
struct Done {
    explicit Done(TClockSetter& setter)
    {
        QObject::connect(&setter, &TClockSetter::done, [this](bool ok, const QString& reason) {
            results.push_back(ok);
            reasons.push_back(reason);
        });
    }
    bool wait()
    {
        // Waits for the first result, then runs the event loop 50 ms longer, so a stray second
        // done would land in results and fail the exact-vector checks.
        const bool ended = kivo::test::waitUntil([this] { return !results.empty(); });
        kivo::test::waitUntil([] { return false; }, 50);
        return ended;
    }
    std::vector<bool> results;
    QStringList reasons;
};

// The time has a millisecond part, so the conversion to microseconds is checked below whole
// seconds.
const QDateTime kTime(QDate(2027, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);

TEST(TimedatedClockSetterPeer, AskedTimeIsSetInMicrosecondsUtcAbsoluteAndInteractive)
{
    test::PrivateSystemBus bus;
    QString error;
    ASSERT_TRUE(bus.start(&error)) << error.toStdString();
    test::StandInTimedated timedated;
    ASSERT_TRUE(bus.serve(timedated, &error)) << error.toStdString();

    TTimedatedClockSetter setter; // the process's system bus: the private one
    Done done(setter);
    setter.SetTime(kTime);
    EXPECT_TRUE(done.results.empty()); // never before SetTime returns
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(done.results, std::vector<bool> {true});
    ASSERT_EQ(timedated.calls.size(), 1u);
    // The call takes microseconds since the Unix epoch, so the expected value is kTime's
    // milliseconds times 1000; its 890 ms become 890000 µs.
    EXPECT_EQ(timedated.calls[0].usecUtc, kTime.toMSecsSinceEpoch() * 1000);
    EXPECT_FALSE(timedated.calls[0].relative);
    EXPECT_TRUE(timedated.calls[0].interactive);
}

TEST(TimedatedClockSetterPeer, RefusalIsAFailureWithTimedatedsReason)
{
    test::PrivateSystemBus bus;
    QString error;
    ASSERT_TRUE(bus.start(&error)) << error.toStdString();
    test::StandInTimedated timedated;
    timedated.refuse = true;
    ASSERT_TRUE(bus.serve(timedated, &error)) << error.toStdString();

    TTimedatedClockSetter setter;
    Done done(setter);
    setter.SetTime(kTime);
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(done.results, std::vector<bool> {false});
    // The reason is expected to be the refusing service's own message, passed through unchanged.
    EXPECT_EQ(done.reasons.front(), "Automatic time synchronization is enabled");
    EXPECT_EQ(timedated.calls.size(), 1u);
}

TEST(TimedatedClockSetterPeer, NoTimedatedOnTheBusIsAFailure)
{
    test::PrivateSystemBus bus;
    QString error;
    ASSERT_TRUE(bus.start(&error)) << error.toStdString();

    TTimedatedClockSetter setter;
    Done done(setter);
    setter.SetTime(kTime);
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(done.results, std::vector<bool> {false});
    EXPECT_FALSE(done.reasons.front().isEmpty());
}

TEST(TimedatedClockSetter, NoSystemBusOrNoTimeIsAFailureToldLater)
{
    // An invalid QDateTime is tried alongside a valid one; both must fail through the signal and
    // not inside SetTime.
    const QDateTime times[] = {kTime, QDateTime()};
    for (const QDateTime& time : times) {
        // A bus address whose path does not exist, so no service can be reached through this
        // connection.
        TTimedatedClockSetter setter(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                  QStringLiteral("no-bus")));
        Done done(setter);
        setter.SetTime(time);
        EXPECT_TRUE(done.results.empty());
        ASSERT_TRUE(done.wait());
        EXPECT_EQ(done.results, std::vector<bool> {false});
        EXPECT_FALSE(done.reasons.front().isEmpty());
    }
}

} // namespace
} // namespace kivo::net
