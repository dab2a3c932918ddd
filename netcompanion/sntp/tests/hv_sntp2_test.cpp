// One SNTP exchange against chronyd, and against servers of the test's own that answer badly,
// late, from elsewhere or not at all.

#include "netcompanion/sntp/hv_sntp2.h"
#include "netcompanion/sntp/tests/sntp_peers.h"

#include "tests/support/kivo_test_support.h"

#include <QElapsedTimer>

#include <algorithm>

#include <gtest/gtest.h>

namespace kivo::net {
namespace {

using namespace std::chrono;
using test::ScriptedServer;

// The system clock as a TUtcTime; time_point_cast brings system_clock's own resolution to
// nanoseconds.
TUtcTime now()
{
    return time_point_cast<nanoseconds>(system_clock::now());
}

// Runs one query; the results of finished().
struct QueryRun {
    // Connects before calling Query so that an early finished() is not lost. endedInsideQuery
    // records whether finished() came synchronously inside Query.
    explicit QueryRun(ThvSNTP& sntp)
    {
        QObject::connect(&sntp, &ThvSNTP::finished, [this](bool ok) { results.push_back(ok); });
        returned = sntp.Query();
        endedInsideQuery = !results.empty();
        // Runs the event loop until a result arrives; ended is false if waitUntil gives up first.
        ended = kivo::test::waitUntil([this] { return !results.empty(); });
        kivo::test::waitUntil([] { return false; }, 50); // a second finished() would come now
    }
    std::vector<bool> results;
    bool returned = false;
    bool endedInsideQuery = false;
    bool ended = false;
};

TEST(ThvSNTPPeer, ChronydAnswersAndTheExchangeHoldsOurOwnSendTime)
{
    test::ChronyServer chrony;
    QString error;
    ASSERT_TRUE(chrony.start(&error)) << error.toStdString();

    ThvSNTP sntp;
    sntp.setHost(chrony.name());
    // before and after bracket the whole query, so our own readings t1 and t4 must fall between
    // them.
    const TUtcTime before = now();
    QueryRun run(sntp);
    const TUtcTime after = now();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.results, std::vector<bool> {true}) << sntp.errorText().toStdString();
    EXPECT_FALSE(run.endedInsideQuery);
    EXPECT_EQ(sntp.failure(), TSntpFailure::None);

    const TSntpExchange& x = sntp.exchange();
    // Only the seconds are compared exactly. The timestamp's fraction truncates t1 to steps of
    // 2^-32 s, and the way back truncates again, so the next line allows a loss of up to 1 ns.
    EXPECT_EQ(toNtpTimestamp(x.t1).seconds, sntp.sentTimestamp().seconds);
    EXPECT_LE(x.t1 - fromNtpTimestamp(sntp.sentTimestamp()), nanoseconds(1));
    EXPECT_LE(before, x.t1);
    EXPECT_LE(x.t1, x.t4);
    EXPECT_LE(x.t4, after);
    // chronyd serves this computer's own clock.
    EXPECT_LT(abs(x.offset()), milliseconds(100));
    // The round trip less the server's own time is bounded between 0 and 500 ms here.
    EXPECT_GE(x.delay(), nanoseconds(0));
    EXPECT_LT(x.delay(), milliseconds(500));
}

TEST(ThvSNTPPeer, RequestIsAVersion3ClientRequestStampedWithOurClock)
{
    ScriptedServer server;
    server.answerAhead(seconds(0));
    ThvSNTP sntp;
    sntp.setHost(server.name());
    const TUtcTime before = now();
    QueryRun run(sntp);
    ASSERT_EQ(run.results, std::vector<bool> {true}) << sntp.errorText().toStdString();
    ASSERT_EQ(server.requests.size(), 1u);
    const QByteArray& request = server.requests.front();
    ASSERT_EQ(request.size(), 48);
    // 0x1B is leap 0, version 3, mode 3. Bytes 1 to 39 must be zero, leaving only byte 0 and the
    // eight transmit bytes at offset 40 to carry data.
    EXPECT_EQ(quint8(request[0]), 0x1B);
    EXPECT_EQ(request.mid(1, 39), QByteArray(39, '\0'));
    const auto packet = TSntpPacket::decode(request);
    EXPECT_EQ(packet->transmit, sntp.sentTimestamp());
    const TUtcTime sent = fromNtpTimestamp(packet->transmit);
    // The microsecond slack covers the truncation of our send time into a timestamp and back.
    EXPECT_GE(sent, before - microseconds(1));
    EXPECT_LE(sent, sntp.exchange().t4);
    // The send time is the one we kept, to the millisecond and below.
    EXPECT_EQ(floor<milliseconds>(sent), floor<milliseconds>(sntp.exchange().t1));
}

// One bad answer per case. spoil turns a good answer into the bytes sent back, fromOtherPort makes
// the reply come from a different port, and refusal is what lastRefusal must report.
struct HostileCase {
    const char* name;
    // Makes the datagram sent back from a good answer.
    std::function<QByteArray(TSntpPacket)> spoil;
    bool fromOtherPort;
    TSntpRefusal refusal;
};

class ThvSNTPHostile : public testing::TestWithParam<HostileCase> {};

TEST_P(ThvSNTPHostile, AnswerIsDroppedAndTheQueryFailsAfterTheTimeOut)
{
    const HostileCase& c = GetParam();
    ScriptedServer server;
    server.fromOtherPort = c.fromOtherPort;
    // Unspoiled, this answer 30 s ahead would be accepted, so the spoiled part alone decides the
    // outcome.
    server.answer = [&c](const TSntpPacket& request) {
        return std::vector<QByteArray> {c.spoil(ScriptedServer::goodAnswer(request, now() + seconds(30)))};
    };
    ThvSNTP sntp;
    sntp.setHost(server.name());
    QElapsedTimer clock;
    clock.start();
    QueryRun run(sntp);
    EXPECT_EQ(run.results, std::vector<bool> {false});
    // A refused answer is dropped and the query keeps waiting, so it ends only at its receive
    // timeout, as NoAnswer. The test expects at least 500 ms, less 5 ms of timer slack.
    EXPECT_EQ(sntp.failure(), TSntpFailure::NoAnswer);
    EXPECT_EQ(sntp.lastRefusal(), c.refusal);
    EXPECT_GE(clock.elapsed(), 500 - 5);
    EXPECT_EQ(server.requests.size(), 1u);
    EXPECT_FALSE(sntp.errorText().isEmpty());
}

// Re-encodes a good answer with byte 0 rebuilt from leap, version and mode, and everything else
// left as it was.
QByteArray withMode(TSntpPacket p, int leap, int version, int mode)
{
    p.leapVersionMode = TSntpPacket::leapVersionModeOf(leap, version, mode);
    return p.encode();
}

// The last case sends a correct answer from another port: it is expected to be dropped without
// being checked, so lastRefusal stays None.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThvSNTPHostile,
    testing::Values(
        HostileCase {"wrong origin", [](TSntpPacket p) { p.originate.fraction ^= 1; return p.encode(); }, false,
                     TSntpRefusal::WrongOrigin},
        HostileCase {"origin of another time", [](TSntpPacket p) { p.originate = toNtpTimestamp(now()); return p.encode(); },
                     false, TSntpRefusal::WrongOrigin},
        HostileCase {"client mode", [](TSntpPacket p) { return withMode(p, 0, 4, 3); }, false, TSntpRefusal::NotServerMode},
        HostileCase {"symmetric mode", [](TSntpPacket p) { return withMode(p, 0, 4, 1); }, false, TSntpRefusal::NotServerMode},
        HostileCase {"version 1", [](TSntpPacket p) { return withMode(p, 0, 1, 4); }, false, TSntpRefusal::BadVersion},
        HostileCase {"leap indicator 3", [](TSntpPacket p) { return withMode(p, 3, 4, 4); }, false, TSntpRefusal::LeapAlarm},
        HostileCase {"stratum 0", [](TSntpPacket p) { p.stratum = 0; return p.encode(); }, false, TSntpRefusal::BadStratum},
        HostileCase {"stratum 16", [](TSntpPacket p) { p.stratum = 16; return p.encode(); }, false, TSntpRefusal::BadStratum},
        HostileCase {"zero transmit", [](TSntpPacket p) { p.transmit = {}; return p.encode(); }, false, TSntpRefusal::ZeroTime},
        HostileCase {"time of the last century",
                     [](TSntpPacket p) {
                         // Both receive and transmit are set far in the past, so neither time can
                         // pass the earliest test on its own.
                         p.receive = p.transmit = toNtpTimestamp(QDateTime(QDate(1999, 12, 31), QTime(23, 59), Qt::UTC));
                         return p.encode();
                     },
                     false, TSntpRefusal::BeforeBuildDay},
        HostileCase {"short packet", [](TSntpPacket p) { return p.encode().left(47); }, false, TSntpRefusal::ShortPacket},
        HostileCase {"good answer from another port", [](TSntpPacket p) { return p.encode(); }, true, TSntpRefusal::None}),
    [](const auto& info) { return kivo::test::caseName(info.index, info.param.name); });

// A forged answer with zero originate comes first and must be refused as WrongOrigin. The query
// keeps listening and must take the second answer, which is 2 s ahead.
TEST(ThvSNTPPeer, AGoodAnswerAfterAForgedOneIsTaken)
{
    ScriptedServer server;
    server.answer = [](const TSntpPacket& request) {
        TSntpPacket forged = ScriptedServer::goodAnswer(request, now() + hours(-5));
        forged.originate = {};
        return std::vector<QByteArray> {forged.encode(), ScriptedServer::goodAnswer(request, now() + seconds(2)).encode()};
    };
    ThvSNTP sntp;
    sntp.setHost(server.name());
    QueryRun run(sntp);
    EXPECT_EQ(run.results, std::vector<bool> {true});
    EXPECT_EQ(sntp.lastRefusal(), TSntpRefusal::WrongOrigin);
    // The 100 ms window around 2 s allows for loopback delay; taking the forged answer would have
    // given an offset near -5 hours.
    EXPECT_GT(sntp.exchange().offset(), milliseconds(1900));
    EXPECT_LT(sntp.exchange().offset(), milliseconds(2100));
}

TEST(ThvSNTPPeer, ServerTimeInTheSecondEraIsReadAfter2036)
{
    // A server whose clock is in 2040: its seconds have wrapped and must not read as 1904.
    const TUtcTime in2040 = toUtcTime(QDateTime(QDate(2040, 3, 1), QTime(12, 0), Qt::UTC));
    ScriptedServer server;
    server.answer = [in2040](const TSntpPacket& request) {
        return std::vector<QByteArray> {ScriptedServer::goodAnswer(request, in2040).encode()};
    };
    ThvSNTP sntp;
    sntp.setHost(server.name());
    QueryRun run(sntp);
    ASSERT_EQ(run.results, std::vector<bool> {true}) << sntp.errorText().toStdString();
    // The answer is taken from the first request, with no second request sent.
    EXPECT_LT(server.requests.size(), 2u);
    // A time in whole seconds converts to a timestamp and back with no fraction lost, so t3 can be
    // compared for equality.
    EXPECT_EQ(sntp.exchange().t3, in2040);
    // Thirteen years ahead in hours. If the wrapped seconds were read in the first era, t3 would
    // lie far in the past and the offset would be hugely negative.
    EXPECT_GT(sntp.exchange().offset(), hours(24 * 365 * 13));
}

TEST(ThvSNTPPeer, SilentServerEndsTheQueryAtTheReceiveTimeOut)
{
    ScriptedServer silent;
    ThvSNTP sntp;
    sntp.setHost(silent.name());
    // Longer than the default, so that the end shows the time set was used.
    constexpr int kTimeoutMs = 3 * ThvSNTP::kDefaultReceiveTimeoutMs;
    sntp.setReceiveTimeout(kTimeoutMs);
    QElapsedTimer clock;
    clock.start();
    QueryRun run(sntp);
    EXPECT_EQ(run.results, std::vector<bool> {false});
    EXPECT_EQ(sntp.failure(), TSntpFailure::NoAnswer);
    // lastRefusal stays None when nothing at all was received.
    EXPECT_EQ(sntp.lastRefusal(), TSntpRefusal::None);
    // The elapsed time shows that the query waited for the timeout that was set, not the default.
    EXPECT_GE(clock.elapsed(), kTimeoutMs - 5);
}

TEST(ThvSNTPPeer, AQueryWhileOneRunsIsIgnored)
{
    ScriptedServer silent;
    ThvSNTP sntp;
    sntp.setHost(silent.name());
    std::vector<bool> results;
    QObject::connect(&sntp, &ThvSNTP::finished, [&](bool ok) { results.push_back(ok); });
    // While a query runs, Query returns false and sends nothing. The 700 ms wait afterwards would
    // catch a second finished() from the ignored call.
    EXPECT_TRUE(sntp.Query());
    EXPECT_TRUE(sntp.busy());
    EXPECT_FALSE(sntp.Query());
    ASSERT_TRUE(kivo::test::waitUntil([&] { return !results.empty(); }));
    kivo::test::waitUntil([] { return false; }, 700);
    EXPECT_EQ(results, std::vector<bool> {false});
    EXPECT_EQ(silent.requests.size(), 1u);
    EXPECT_FALSE(sntp.busy());
}

// host is a function, so a free port is found when the case runs rather than when the suite is
// built; failures lists every outcome that is accepted.
struct FailureCase {
    const char* name;
    std::function<QString()> host;
    std::vector<TSntpFailure> failures; // any of them
};

class ThvSNTPFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(ThvSNTPFailures, EndInOneFinishedWithTheReason)
{
    ThvSNTP sntp;
    sntp.setHost(GetParam().host());
    QueryRun run(sntp);
    // Even a failure found before anything is sent must come through finished() after Query
    // returns true, never inside Query.
    EXPECT_TRUE(run.returned);
    EXPECT_FALSE(run.endedInsideQuery);
    EXPECT_EQ(run.results, std::vector<bool> {false});
    EXPECT_NE(std::find(GetParam().failures.begin(), GetParam().failures.end(), sntp.failure()), GetParam().failures.end())
        << sntp.errorText().toStdString();
    EXPECT_FALSE(sntp.errorText().isEmpty());
}

// Port 70000 is beyond the 16-bit port range, and the .invalid top-level name is reserved and
// never resolves.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThvSNTPFailures,
    testing::Values(FailureCase {"empty name", [] { return QString(); }, {TSntpFailure::BadAddress}},
                    FailureCase {"port out of range", [] { return QStringLiteral("127.0.0.1:70000"); }, {TSntpFailure::BadAddress}},
                    FailureCase {"nobody at the port",
                                 [] { return QStringLiteral("127.0.0.1:%1").arg(test::freeUdpPort()); },
                                 // the refusal comes back by ICMP, which the socket may not report
                                 {TSntpFailure::Unreachable, TSntpFailure::NoAnswer}},
                    FailureCase {"unknown host", [] { return QStringLiteral("no-such-server.invalid"); },
                                 {TSntpFailure::LookupFailed}}),
    [](const auto& info) { return kivo::test::caseName(info.index, info.param.name); });

} // namespace
} // namespace kivo::net
