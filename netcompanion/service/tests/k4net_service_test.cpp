// The companion's object on a session bus of the test's own, called by the main program's
// own client (shell/propagation/k4_net_client.h): the values, updates answered when their run ends,
// callers joining one run, the announcement, errors, the idle end of a bus-started companion
// and the activation file.

#include "netcompanion/run/companion_run.h"
#include "netcompanion/run/tests/run_fakes.h"
#include "netcompanion/service/k4net_service.h"
#include "platform/bus/bus_names.h"
#include "shell/propagation/k4_net_client.h"
#include "shell/main/tests/private_session_bus.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace kivo::net;
using namespace kivo::net::test;
using kivo::shell::TCompanionValues;
using kivo::test::waitUntil;

// Keeps the signals it hears on the bus.
class SignalSink : public QObject {
    Q_OBJECT
public:
    // Messages are kept in the order they arrive.
    QList<QDBusMessage> received;
public slots:
    void take(const QDBusMessage& message) { received << message; }
};

namespace {

class NetService : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(bus.start());
        // A zero retry delay keeps runs in these tests from pausing between hf attempts.
        run.setHfRetryDelay(0);
        // The lambdas read `values` and `syncClockOn` at call time, so a test can change either
        // between calls.
        service.emplace(run, [this] { return values; }, [this] { return syncClockOn; });
        QObject::connect(&run, &TCompanionRun::announce, &*service, &TK4Net90::Announce);
        // The companion gets a named connection of its own, separate from
        // QDBusConnection::sessionBus() that rawCall uses, so every call really crosses the bus.
        companionBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("companion"));
        QString error;
        ASSERT_TRUE(service->publish(companionBus, &error)) << qPrintable(error);
    }
    void TearDown() override
    {
        // The service is destroyed before its connection goes, so its destructor still unregisters
        // on a live connection.
        service.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("companion"));
    }

    // One GetProp through the main program's client.
    std::optional<TCompanionValues> getProp()
    {
        std::optional<TCompanionValues> result;
        bool answered = false;
        // The error callback also sets `answered` but leaves `result` empty, so a failed call
        // returns nullopt rather than hanging the wait.
        client.GetProp([&](const TCompanionValues& v) { result = v, answered = true; },
                       [&](const std::exception&) { answered = true; });
        EXPECT_TRUE(waitUntil([&] { return answered; }, 30000));
        return result;
    }
    // One call made directly on the bus: its reply.
    QDBusMessage rawCall(const QString& method, const QVariantList& args = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(kivo::bus::kNetCompanionService), QString::fromLatin1(kivo::bus::kNetCompanionPath),
            QString::fromLatin1(kivo::bus::kNetCompanionInterface), method);
        call.setArguments(args);
        // The call is asynchronous so the event loop keeps running while the test waits, which the
        // service in this same process needs in order to answer.
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 10000);
        EXPECT_TRUE(waitUntil([&] { return pending.isFinished(); }));
        return pending.reply();
    }
    // Starts one UpdateProp; `result` gets its answer, `error` its error.
    void updateProp(kivo::shell::TK4Net90& caller, std::optional<bool>& result, QString& error)
    {
        // Both lambdas capture the caller's locals by reference, so those locals must outlive the
        // wait for the answer.
        caller.UpdateProp([&](bool fetched) { result = fetched; },
                          [&](const std::exception& e) { error = QString::fromUtf8(e.what()); });
    }

    PrivateSessionBus bus;
    QStringList journal;
    FakeRunHost host{journal};
    FakeSteps steps{journal};
    // Members are built in declaration order, so `journal` exists before `host` and `steps`, which
    // take it by reference, and those exist before `run`.
    TCompanionRun run{steps, host, nullptr};
    TNetValues values;
    bool syncClockOn = false;
    // The service is optional so that it can be built in SetUp once the bus is up and destroyed in
    // TearDown before its connection.
    std::optional<TK4Net90> service;
    QDBusConnection companionBus{QStringLiteral("unconnected")};
    kivo::shell::TK4Net90 client;
};

TEST_F(NetService, AnswersItsValuesZeroBeforeAnyReport)
{
    const QDBusMessage reply = rawCall(QStringLiteral("GetProp"));
    EXPECT_EQ(reply.signature(), QStringLiteral("iii")) << qPrintable(reply.errorMessage());
    EXPECT_EQ(reply.arguments(), (QVariantList{0, 0, 0}));
    // The main program reads a flux of 0 as "no value yet".
    EXPECT_EQ(getProp(), (TCompanionValues{std::nullopt, std::nullopt, 0}));
    values = {150, 145, 3};
    EXPECT_EQ(getProp(), (TCompanionValues{150, 145, 3}));
    // A -999 from the report reaches the client as no value, for the average and the index alike.
    values = {157, -999, -999};
    EXPECT_EQ(getProp(), (TCompanionValues{157, std::nullopt, std::nullopt}));
}

TEST_F(NetService, AnUpdateSetsTheClockOnlyWhenTheSettingIsOn)
{
    struct Case {
        bool syncClockOn;
        bool fetched;
        int flags;
    };
    // The flags carry ctSyncClock only when the setting is on. A failed download must still
    // produce an ordinary false reply, not an error.
    for (const Case& c : {Case{false, true, ctPropagation}, Case{true, true, ctSyncClock | ctPropagation},
                          Case{false, false, ctPropagation}}) {
        SCOPED_TRACE(testing::Message() << "clock " << c.syncClockOn << ", fetched " << c.fetched);
        journal.clear();
        syncClockOn = c.syncClockOn;
        steps.downloadAnswer = c.fetched;
        QSignalSpy started(&run, &TCompanionRun::started);
        std::optional<bool> result;
        QString error;
        updateProp(client, result, error);
        ASSERT_TRUE(waitUntil([&] { return result.has_value() || !error.isEmpty(); }, 30000));
        EXPECT_EQ(result, c.fetched) << qPrintable(error);
        ASSERT_EQ(started.count(), 1);
        // The run's started signal carries the flags as its first argument.
        EXPECT_EQ(started.at(0).at(0).toInt(), c.flags);
        // "sync 0" appears in the journal only when the run contacted a time server.
        EXPECT_EQ(journal.contains("sync 0"), c.syncClockOn) << "no time server without the setting";
    }
}

TEST_F(NetService, CallersDuringOneRunAllGetItsResult)
{
    // With hold set, each step waits for a release(), which keeps the first run open while the
    // second caller arrives.
    steps.hold = true;
    kivo::shell::TK4Net90 second;
    std::optional<bool> first, other;
    QString error1, error2;
    updateProp(client, first, error1);
    ASSERT_TRUE(waitUntil([&] { return !steps.held.empty(); }));
    updateProp(second, other, error2);
    // The second call has arrived and joined: still one download.
    ASSERT_TRUE(waitUntil([&] { return getProp().has_value(); }));
    EXPECT_FALSE(first.has_value());
    steps.release(); // download
    steps.release(); // hf
    ASSERT_TRUE(waitUntil([&] { return first.has_value() && other.has_value(); }, 30000));
    EXPECT_EQ(first, true);
    EXPECT_EQ(other, true);
    // Both callers received true from a single download.
    EXPECT_EQ(journal.count("download"), 1);
}

TEST_F(NetService, AStandaloneCompanionIsHeardAfterItsReportWasRebuilt)
{
    ASSERT_TRUE(client.Listen());
    // The values change while the report is being built. Hearing {160, 150, 2} therefore shows
    // that the announcement came only after the rebuild.
    steps.onBuild = [this] { values = {160, 150, 2}; };
    std::optional<TCompanionValues> heard;
    int announcements = 0;
    QObject::connect(&client, &kivo::shell::TK4Net90::announced, [&] {
        ++announcements;
        heard = getProp();
    });

    host.standalone = true;
    run.UpdatePropNow();
    ASSERT_TRUE(waitUntil([&] { return heard.has_value(); }));
    EXPECT_EQ(heard, (TCompanionValues{160, 150, 2}));

    // A failed download, and a bus-started companion, stay silent.
    steps.downloadAnswer = false;
    run.UpdatePropNow();
    host.standalone = false;
    steps.downloadAnswer = true;
    run.UpdatePropNow();
    // The half-second wait gives any stray announcement time to arrive before the count is
    // checked.
    QTest::qWait(500);
    EXPECT_EQ(announcements, 1);
}

TEST_F(NetService, TheAnnouncementCarriesThePackedValues)
{
    values = {150, 145, 3};
    SignalSink sink;
    ASSERT_TRUE(QDBusConnection::sessionBus().connect(
        QString::fromLatin1(kivo::bus::kNetCompanionService), QString::fromLatin1(kivo::bus::kNetCompanionPath),
        QString::fromLatin1(kivo::bus::kNetCompanionInterface),
        QString::fromLatin1(kivo::bus::kNetCompanionUpdatedSignal), &sink, SLOT(take(QDBusMessage))));
    service->Announce();
    ASSERT_TRUE(waitUntil([&] { return !sink.received.isEmpty(); }));
    EXPECT_EQ(sink.received.first().signature(), QStringLiteral("ii"));
    // 700 is the update code, and 3145150 is 150 + 1000 × 145 + 1000000 × 3.
    EXPECT_EQ(sink.received.first().arguments(), (QVariantList{700, 3145150}));
}

TEST_F(NetService, AnErrorThatEndsTheRunReachesTheCaller)
{
    // A failed build leaves a LastError, so the caller gets an error reply naming the report file
    // instead of a bool.
    steps.buildFails = true;
    std::optional<bool> result;
    QString error;
    updateProp(client, result, error);
    ASSERT_TRUE(waitUntil([&] { return result.has_value() || !error.isEmpty(); }, 30000));
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(error.contains("propagation.txt")) << qPrintable(error);
}

TEST_F(NetService, RequestDoesNothing)
{
    const QDBusMessage reply = rawCall(QStringLiteral("Request"), {1, 2, QStringLiteral("text")});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    // An empty journal shows that no run step was started.
    EXPECT_TRUE(journal.isEmpty());
}

TEST_F(NetService, ASecondCompanionCannotTakeTheName)
{
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
    TCompanionRun otherRun{steps, host, nullptr};
    // The name is already owned through `companionBus`, so this publish() fails at the name and
    // unregisters its object.
    TK4Net90 second(otherRun, [] { return TNetValues{}; }, [] { return false; });
    QString error;
    EXPECT_FALSE(second.publish(other, &error));
    EXPECT_EQ(error, QStringLiteral("Another network companion serves the session bus already."));
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

TEST_F(NetService, ABusStartedCompanionEndsWhenNoCallerIsLeft)
{
    QSignalSpy idle(&*service, &TK4Net90::idle);
    // A 400 ms idle time keeps the test short while still being shorter than the 800 ms wait
    // below.
    service->watchIdle(400);
    steps.hold = true;
    std::optional<bool> result;
    QString error;
    updateProp(client, result, error);
    ASSERT_TRUE(waitUntil([&] { return !steps.held.empty(); }));
    // A caller waits for its update: the companion stays however long it takes.
    QTest::qWait(800);
    EXPECT_EQ(idle.count(), 0);
    steps.release();
    steps.release();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    // The caller reads the values right after; the idle time runs from its last call.
    QElapsedTimer sinceLastCall;
    getProp();
    sinceLastCall.start();
    ASSERT_TRUE(idle.wait(kivo::test::kGenerousWaitMs));
    // The idle signal must come at least 300 ms after the last GetProp. That proves the call
    // restarted the countdown, with 100 ms of slack for timing.
    EXPECT_GE(sinceLastCall.elapsed(), 300);
    EXPECT_EQ(idle.count(), 1);
}

TEST(NetServiceActivation, TheBuildTreesActivationFileStartsTheBuiltProgramForTheBus)
{
    // KIVO_NET_SERVICE_DIR and KIVO_NET_BUILT_PROGRAM come from the build, and the literals are
    // joined at compile time.
    QFile file(QStringLiteral(KIVO_NET_SERVICE_DIR "/org.kivo4.Net.service"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Name=org.kivo4.Net\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=" KIVO_NET_BUILT_PROGRAM " --automation"))) << qPrintable(text);
}

} // namespace

#include "k4net_service_test.moc"
