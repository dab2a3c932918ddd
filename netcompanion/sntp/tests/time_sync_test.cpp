// Test and Synchronise: their status texts, the clock they set, the question before a large
// step, and the whole way from chronyd to a stand-in timedated.

#include "netcompanion/sntp/time_sync.h"
#include "netcompanion/sntp/tests/sntp_peers.h"

#include "tests/support/kivo_test_support.h"

#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

namespace kivo::net {
namespace {

using namespace std::chrono;
using test::ScriptedServer;
using test::StatusLine;

// A TTimeSync over a recording clock setter, with what it said.
struct SyncFixture {
    // `setter` is declared before `sync`, so it is fully built before the TTimeSync constructor
    // receives it.
    SyncFixture()
        : sync(setter)
    {
        QObject::connect(&sync, &TTimeSync::status, [this](const QString& text, bool logged) {
            lines.push_back({text, logged});
        });
        QObject::connect(&sync, &TTimeSync::finished, [this](bool ok) { results.push_back(ok); });
    }
    bool wait(std::size_t count = 1)
    {
        const bool ended = kivo::test::waitUntil([&] { return results.size() >= count; });
        // After the wanted count of results, events are pumped for 50 ms more so that late status
        // lines or extra results also arrive; the tests check exact counts.
        kivo::test::waitUntil([] { return false; }, 50);
        return ended;
    }
    QStringList texts() const
    {
        QStringList out;
        for (const StatusLine& line : lines)
            out << line.text;
        return out;
    }
    test::RecordingClockSetter setter;
    TTimeSync sync;
    std::vector<StatusLine> lines;
    std::vector<bool> results;
};

void expectNear(const QDateTime& actual, const QDateTime& expected, qint64 ms)
{
    EXPECT_LE(std::abs(actual.msecsTo(expected)), ms) << actual.toString(Qt::ISODateWithMs).toStdString() << " vs "
                                                      << expected.toString(Qt::ISODateWithMs).toStdString();
}

TEST(TimeSyncPeer, TestShowsTheServersPingWithoutLoggingOrSettingTheClock)
{
    test::ChronyServer chrony;
    QString error;
    ASSERT_TRUE(chrony.start(&error)) << error.toStdString();
    SyncFixture f;
    f.sync.TestTimeServer(chrony.name());
    // An empty result right after the call shows the test finishes asynchronously.
    EXPECT_TRUE(f.results.empty());
    ASSERT_TRUE(f.wait());
    EXPECT_EQ(f.results, std::vector<bool> {true});
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^OK 127\\.0\\.0\\.1:%1  ping \\d{3} milliseconds$").arg(chrony.port()))
                    .match(f.lines[0].text)
                    .hasMatch())
        << f.lines[0].text.toStdString();
    EXPECT_FALSE(f.lines[0].logged);
    EXPECT_TRUE(f.setter.times.empty());
}

TEST(TimeSyncPeer, SynchroniseSetsTheClockFromChronydAndLogsTheOffset)
{
    test::ChronyServer chrony;
    QString error;
    ASSERT_TRUE(chrony.start(&error)) << error.toStdString();
    SyncFixture f;
    f.sync.SyncFromTimeServer(chrony.name());
    ASSERT_TRUE(f.wait());
    EXPECT_EQ(f.results, std::vector<bool> {true});
    ASSERT_EQ(f.setter.times.size(), 1u);
    // chronyd runs on the same machine, so the time set lies within a second of now, and the
    // offset text starts at zero hours and minutes, with or without a minus sign.
    expectNear(f.setter.times[0], QDateTime::currentDateTimeUtc(), 1000);
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Time Synchronized from 127\\.0\\.0\\.1:%1  -?0\\.00\\.00\\.\\d{3}$")
                                       .arg(chrony.port()))
                    .match(f.lines[0].text)
                    .hasMatch())
        << f.lines[0].text.toStdString();
    EXPECT_TRUE(f.lines[0].logged);
}

TEST(TimeSyncPeer, SetTimeCarriesTheServersOffset)
{
    ScriptedServer server;
    server.answerAhead(seconds(600));
    SyncFixture f;
    f.sync.SyncFromTimeServer(server.name());
    ASSERT_TRUE(f.wait());
    EXPECT_EQ(f.results, std::vector<bool> {true});
    ASSERT_EQ(f.setter.times.size(), 1u);
    // A server 600 s ahead must give a set time about 600 s ahead. The text may read 0.09.59 when
    // the measured offset falls just below 600 s.
    expectNear(f.setter.times[0], QDateTime::currentDateTimeUtc().addSecs(600), 1000);
    EXPECT_NEAR(duration<double>(f.sync.lastOffset()).count(), 600.0, 1.0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Time Synchronized from 127\\.0\\.0\\.1:%1  0\\.(10\\.00|09\\.59)\\.\\d{3}$")
                                       .arg(server.port()))
                    .match(f.lines.at(0).text)
                    .hasMatch())
        << f.lines.at(0).text.toStdString();
}

struct SyncFailureCase {
    const char* name;
    bool test; // Test, else Synchronise
    std::function<QString(ScriptedServer&)> server;
    // In `lines`, the "%1" is filled with the server's name, and an empty text accepts any line
    // that starts with the name and ": ".
    std::vector<StatusLine> lines; // "%1" stands for the server's name; an empty text for any reason
};

class TimeSyncFailures : public testing::TestWithParam<SyncFailureCase> {};

TEST_P(TimeSyncFailures, AreToldInTheWindowsWords)
{
    const SyncFailureCase& c = GetParam();
    ScriptedServer server;
    const QString name = c.server(server);
    SyncFixture f;
    if (c.test)
        f.sync.TestTimeServer(name);
    else
        f.sync.SyncFromTimeServer(name);
    ASSERT_TRUE(f.wait());
    EXPECT_EQ(f.results, std::vector<bool> {false});
    EXPECT_TRUE(f.setter.times.empty());
    ASSERT_EQ(f.lines.size(), c.lines.size()) << f.texts().join(" | ").toStdString();
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        if (c.lines[i].text.isEmpty())
            EXPECT_TRUE(f.lines[i].text.startsWith(name + ": ")) << f.lines[i].text.toStdString();
        else
            EXPECT_EQ(f.lines[i].text, c.lines[i].text.arg(name));
        EXPECT_EQ(f.lines[i].logged, c.lines[i].logged) << i;
    }
}

QString silent(ScriptedServer& s)
{
    // No answer function is set, so the server records requests and never replies.
    return s.name();
}

QString forging(ScriptedServer& s)
{
    s.answer = [](const TSntpPacket& request) {
        TSntpPacket p = ScriptedServer::goodAnswer(request, time_point_cast<nanoseconds>(system_clock::now()));
        // A stratum of 0 in a server reply is the SNTP kiss-o'-death marker, so this otherwise
        // good reply must not be used.
        p.stratum = 0;
        return std::vector<QByteArray> {p.encode()};
    };
    return s.name();
}

// As the cases specify, Test failures give one unlogged line, except a bad port. Synchronise
// failures and bad ports give a logged detail line and then a logged summary. An empty or blank
// name gives "Invalid Time Server" unlogged. Ports 99999 (above 65535) and 0 count as bad.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeSyncFailures,
    testing::Values(
        SyncFailureCase {"test silent server", true, silent, {{"Failed.  Could Not Reach %1", false}}},
        SyncFailureCase {"test kiss of death", true, forging, {{"Failed.  Could Not Reach %1", false}}},
        SyncFailureCase {"test without a name", true, [](ScriptedServer&) { return QString(); }, {{"Invalid Time Server", false}}},
        SyncFailureCase {"test bad port", true, [](ScriptedServer&) { return QStringLiteral("localhost:99999"); },
                     {{"", true}, {"Time Server Error: %1", true}}},
        SyncFailureCase {"sync silent server", false, silent, {{"", true}, {"Could Not Synchronize Time from %1", true}}},
        SyncFailureCase {"sync kiss of death", false, forging, {{"", true}, {"Could Not Synchronize Time from %1", true}}},
        SyncFailureCase {"sync without a name", false, [](ScriptedServer&) { return QStringLiteral("  "); },
                     {{"Invalid Time Server", false}}},
        SyncFailureCase {"sync bad port", false, [](ScriptedServer&) { return QStringLiteral("localhost:0"); },
                     {{"", true}, {"Time Server Error: %1", true}}}),
    [](const auto& info) { return kivo::test::caseName(info.index, info.param.name); });

TEST(TimeSyncPeer, ClockSetterRefusalIsAFailureWithItsReason)
{
    ScriptedServer server;
    server.answerAhead(seconds(2));
    SyncFixture f;
    f.setter.ok = false;
    f.setter.reason = QStringLiteral("Automatic time synchronization is enabled");
    f.sync.SyncFromTimeServer(server.name());
    ASSERT_TRUE(f.wait());
    EXPECT_EQ(f.results, std::vector<bool> {false});
    // The setter was asked once, yet the run fails. Its reason follows "the clock was not set: "
    // in the detail line.
    EXPECT_EQ(f.setter.times.size(), 1u);
    EXPECT_EQ(f.texts(), QStringList({server.name() + ": the clock was not set: Automatic time synchronization is enabled",
                                      "Could Not Synchronize Time from " + server.name()}));
}

struct StepCase {
    const char* name;
    seconds ahead;
    bool confirmSet;
    bool answer;
    bool asked;
    bool set;
    bool unanswered = false; // the question is left open
};

class TimeSyncLargeSteps : public testing::TestWithParam<StepCase> {};

TEST_P(TimeSyncLargeSteps, AreMadeOnlyWhenTheWindowSaysYes)
{
    const StepCase& c = GetParam();
    ScriptedServer server;
    server.answerAhead(c.ahead);
    SyncFixture f;
    // A step behind may reach back past the day the program was built (a run just after
    // midnight): that refusal has tests of its own, here the question alone decides.
    f.sync.setEarliestTime(std::chrono::system_clock::now() - std::chrono::hours(24 * 7));
    std::vector<double> asked;
    // The 500 ms timeout bounds the unanswered case.
    f.sync.setConfirmTimeout(500);
    if (c.confirmSet)
        f.sync.setConfirmStep([&](double step, std::function<void(bool)> answer) {
            asked.push_back(step);
            // The window answers later, from an event of its own.
            if (!c.unanswered)
                QTimer::singleShot(20, [answer, &c] { answer(c.answer); });
        });
    f.sync.SyncFromTimeServer(server.name());
    ASSERT_TRUE(f.wait());
    EXPECT_EQ(f.results, std::vector<bool> {c.set}) << qPrintable(f.texts().join('\n'));
    ASSERT_EQ(asked.size(), c.asked ? 1u : 0u);
    if (c.asked)
        EXPECT_NEAR(asked[0], double(c.ahead.count()), 1.0);
    ASSERT_EQ(f.setter.times.size(), c.set ? 1u : 0u);
    if (c.set)
        expectNear(f.setter.times[0], QDateTime::currentDateTimeUtc().addSecs(c.ahead.count()), 1000);
    else
        EXPECT_EQ(f.lines.back().text, "Could Not Synchronize Time from " + server.name());
}

// Traces: steps of 999 s either way are set with no question, even when a callback exists, so the
// threshold lies between 999 and 1001 s. A 1001 s step with no callback is not set. A day ahead
// with no answer is abandoned after the 500 ms timeout, and the step is not set.
INSTANTIATE_TEST_SUITE_P(Cases, TimeSyncLargeSteps,
                         testing::Values(StepCase {"999 s ahead", seconds(999), false, false, false, true},
                                         StepCase {"999 s behind", seconds(-999), true, false, false, true},
                                         StepCase {"1001 s ahead without a question", seconds(1001), false, false, false, false},
                                         StepCase {"a day ahead confirmed", seconds(86400), true, true, true, true},
                                         StepCase {"two hours behind confirmed", seconds(-7200), true, true, true, true},
                                         StepCase {"two hours behind refused", seconds(-7200), true, false, true, false},
                                         StepCase {"a day ahead unanswered", seconds(86400), true, false, true, false, true}),
                         [](const auto& info) { return kivo::test::caseName(info.index, info.param.name); });

TEST(TimeSyncPeer, RequestsMadeWhileOneRunsEachEndInTurn)
{
    ScriptedServer server;
    server.answerAhead(seconds(1));
    ScriptedServer silentServer;
    SyncFixture f;
    // Three requests are queued while the first still runs. The silent server must time out first,
    // then the synchronisation completes, then the empty name is rejected, each in turn.
    f.sync.TestTimeServer(silentServer.name());
    f.sync.SyncFromTimeServer(server.name());
    f.sync.TestTimeServer(QString());
    EXPECT_TRUE(f.sync.busy() || f.results.empty());
    ASSERT_TRUE(f.wait(3));
    EXPECT_EQ(f.results, (std::vector<bool> {false, true, false}));
    ASSERT_EQ(f.lines.size(), 3u) << f.texts().join(" | ").toStdString();
    EXPECT_EQ(f.lines[0].text, "Failed.  Could Not Reach " + silentServer.name());
    EXPECT_TRUE(f.lines[1].text.startsWith("Time Synchronized from " + server.name()));
    EXPECT_EQ(f.lines[2].text, "Invalid Time Server");
    EXPECT_EQ(f.setter.times.size(), 1u);
    EXPECT_FALSE(f.sync.busy());
}

// The whole way: chronyd's time, set through timedated on the system bus.
TEST(TimeSyncPeer, ChronydToTimedated)
{
    test::ChronyServer chrony;
    test::PrivateSystemBus bus;
    QString error;
    ASSERT_TRUE(chrony.start(&error)) << error.toStdString();
    ASSERT_TRUE(bus.start(&error)) << error.toStdString();
    test::StandInTimedated timedated;
    ASSERT_TRUE(bus.serve(timedated, &error)) << error.toStdString();

    // The setter is created only after bus.start() has set DBUS_SYSTEM_BUS_ADDRESS, keeping the
    // header's rule that the private bus be in place before the code under test first asks for it.
    TTimedatedClockSetter setter;
    TTimeSync sync(setter);
    std::vector<StatusLine> lines;
    std::vector<bool> results;
    QObject::connect(&sync, &TTimeSync::status, [&](const QString& text, bool logged) { lines.push_back({text, logged}); });
    QObject::connect(&sync, &TTimeSync::finished, [&](bool ok) { results.push_back(ok); });

    sync.SyncFromTimeServer(chrony.name());
    ASSERT_TRUE(kivo::test::waitUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool> {true});
    ASSERT_EQ(timedated.calls.size(), 1u);
    // The microsecond time sent to timedated must lie within one second of now. It must be
    // absolute (relative false) and sent as interactive.
    const qint64 nowUsec = QDateTime::currentDateTimeUtc().toMSecsSinceEpoch() * 1000;
    EXPECT_LT(std::abs(timedated.calls[0].usecUtc - nowUsec), 1'000'000);
    EXPECT_FALSE(timedated.calls[0].relative);
    EXPECT_TRUE(timedated.calls[0].interactive);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().text.startsWith("Time Synchronized from " + chrony.name()));

    timedated.refuse = true;
    sync.SyncFromTimeServer(chrony.name());
    ASSERT_TRUE(kivo::test::waitUntil([&] { return results.size() == 2; }));
    EXPECT_FALSE(results[1]);
    EXPECT_EQ(timedated.calls.size(), 2u);
    EXPECT_EQ(lines.back().text, "Could Not Synchronize Time from " + chrony.name());
    EXPECT_TRUE(lines[lines.size() - 2].text.endsWith("Automatic time synchronization is enabled"));
}

} // namespace
} // namespace kivo::net
