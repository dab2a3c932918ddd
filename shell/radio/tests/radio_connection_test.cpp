// A radio window's connection without the window: the connection kinds, the host's call order
// against the test plug-in on a pseudo-terminal, every Notify and the host's reaction, the
// serial port both ways and each way of closing.

#include "shell/radio/radio_connection.h"

#include "drivers/common/tests/test_driver.h"
#include "platform/com/com_loader.h"
#include "platform/rtl/kivo_exceptions.h"
#include "platform/serial/serial_line.h"
#include "drivers/host/radio_serial.h"
#include "shell/radio/tests/radio_test_support.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <deque>

using namespace kivo::radio;
using namespace kivo::radio::test;
using kivo::drivers::test::CLSID_KivoTestReceiver;
using kivo::test::waitUntil;

namespace {

// Runs a local event loop for `ms` milliseconds, so timers, queued signals and port reads are
// handled while the test waits.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The name has no remote marker, so the entry is a Local connection that uses the test receiver's
// class id.
const TReceiverEntry kTestEntry{"Test", CLSID_KivoTestReceiver, "", 1};

} // namespace

// The markers are matched case-sensitively, so the lower-case one stays Local. They are matched
// anywhere in the name, in both Direct and Lobby forms, and when both DCOM and TCP/IP markers
// appear, DCOM wins.
TEST(RadioConnection, TheKindComesFromMarkersAnywhereInTheName)
{
    struct Case {
        const char* name;
        TConnectionKind kind;
    };
    const Case cases[] = {
        {"R8B", TConnectionKind::Local},
        {"*Remote Direct DCOM", TConnectionKind::Dcom},
        {"Attic *Remote Lobby DCOM", TConnectionKind::Dcom},
        {"*Remote Direct DPlay", TConnectionKind::DirectPlay},
        {"x*Remote Lobby DPlay", TConnectionKind::DirectPlay},
        {"*Remote Direct TCP/IP", TConnectionKind::TcpIp},
        // DCOM is tested first.
        {"*Remote Direct TCP/IP *Remote Direct DCOM", TConnectionKind::Dcom},
        {"*remote direct dcom", TConnectionKind::Local},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConnectionKindOf(QLatin1String(c.name)), c.kind) << c.name;
}

// Remote kinds set up without remote options must fail in Connect without ever asking
// createDriver. The failure text starts with a prefix per kind and is also logged. Build then has
// nothing to start, and Close still leaves the connection closed.
TEST(RadioConnection, RemoteKindsAreRefusedWithoutMakingADriver)
{
    struct Case {
        const char* name;
        const char* failure;
    };
    const Case cases[] = {
        {"Den *Remote Direct DCOM", "Create DCOM Connection Failed"},
        {"*Remote Direct TCP/IP", "Create TCP Connection Failed"},
        {"*Remote Lobby DPlay", "Failed"},
    };
    for (const Case& c : cases) {
        int made = 0;
        QStringList log;
        TRadioServices s;
        s.log = [&](const QString& l) { log << l; };
        // Counts any request to make a driver, so a refused connection must leave `made` at zero.
        s.createDriver = [&](const QUuid&, kivo::com::ComPtr<kivo::drivers::IK4Receiver90>&) {
            ++made;
            return kivo::com::E_FAIL;
        };
        TRadioConnection connection(1, {QLatin1String(c.name), CLSID_KivoTestReceiver, "server", 1}, s);
        EXPECT_FALSE(connection.Connect()) << c.name;
        EXPECT_TRUE(connection.failureText().startsWith(QLatin1String(c.failure))) << qPrintable(connection.failureText());
        EXPECT_TRUE(log.contains(connection.failureText()));
        EXPECT_EQ(made, 0);
        EXPECT_FALSE(connection.hasDriver());
        EXPECT_FALSE(connection.Build()) << "nothing to build";
        connection.Close();
        EXPECT_TRUE(connection.closed());
    }
}

TEST(RadioConnection, ADriverThatCannotBeMadeFailsTheConnection)
{
    QStringList log;
    TRadioServices s;
    s.log = [&](const QString& l) { log << l; };
    // logError is the only path for the creation error, which the test expects exactly once under
    // "Create Normal Connection Error: ".
    s.logError = [&](const std::exception& e, const QString& where) { log << where + ": " + kivo::describeError(e).message; };
    // No class registered under this id.
    TRadioConnection connection(1, {"Nobody", QUuid::createUuid(), "", 1}, s);
    EXPECT_FALSE(connection.Connect());
    EXPECT_EQ(connection.failureText(), "Create Normal Connection Failed");
    EXPECT_TRUE(log.filter("Create Normal Connection Error: ").size() == 1) << qPrintable(log.join('\n'));
}

// ---- Against the test plug-in on a pseudo-terminal ------------------------------------------------

class RadioOnPty : public testing::Test {
protected:
    void SetUp() override
    {
        // The test plug-in must be registered before any driver is made from
        // CLSID_KivoTestReceiver. Port 1 is pointed at the pseudo-terminal of the fixture's test
        // receiver.
        ASSERT_TRUE(registerPlugin(testPluginFile()));
        kivo::serial::setDevicePathForPort(1, receiver.device());
    }
    // Members are destroyed in reverse order, and log, waits and held are declared after
    // connection. Resetting the connection here first means its callbacks, which write into them,
    // go before they do.
    void TearDown() override { connection.reset(); }

    TRadioServices services()
    {
        TRadioServices s;
        s.log = [this](const QString& line) { log << line; };
        s.logKept = logKept;
        s.logError = [this](const std::exception& e, const QString& where) {
            log << where + ": " + kivo::describeError(e).message;
        };
        // Every requested pause is recorded at its full length in `waits`, then either queued for
        // releasePause or run on a timer capped at longestPause. For example, with longestPause at
        // 20, a 500 ms pause runs after 20 ms but still appears as 500 in `waits`. The timer is
        // tied to `context`, so the step is dropped if that object is gone.
        s.pause = [this](int ms, QObject* context, std::function<void()> next) {
            waits << ms;
            if (onWait)
                onWait(ms);
            if (holdPauses)
                held.push_back({ms, context, std::move(next)});
            else
                QTimer::singleShot(std::min(ms, longestPause), context, std::move(next));
        };
        // Records the spec the dialog was opened with and answers with `edited` when one is set,
        // or the spec unchanged otherwise.
        s.editOptions = [this](const QString& spec, const QString&) {
            specs << spec;
            return edited.isNull() ? spec : edited;
        };
        // Makes the real test plug-in, gives it presetOptions before the host sees it, and wraps
        // it in a RecordingDriver that logs every call. setupDriver may then adjust the wrapper,
        // and the host receives the wrapper, not the plug-in.
        s.createDriver = [this](const QUuid& id, kivo::com::ComPtr<kivo::drivers::IK4Receiver90>& out) {
            kivo::com::ComPtr<kivo::drivers::IK4Receiver90> inner;
            const kivo::com::HRESULT hr = kivo::com::createInstance(id, inner);
            if (kivo::com::failed(hr))
                return hr;
            if (!presetOptions.isEmpty())
                inner->SetOptions(presetOptions);
            driver = RecordingDriver::wrap(inner);
            if (setupDriver)
                setupDriver(*driver);
            out = kivo::com::ComPtr<kivo::drivers::IK4Receiver90>(driver.get());
            return kivo::com::S_OK;
        };
        return s;
    }

    // Makes and connects the connection; false when Connect failed.
    bool make(const TReceiverEntry& entry = kTestEntry)
    {
        // Each call makes a new connection, and its createDriver replaces the fixture's driver
        // with the new wrapper.
        connection = std::make_unique<TRadioConnection>(1, entry, services());
        return connection->Connect();
    }

    // Builds and waits until the build is over; its error text, empty when it succeeded.
    QString build()
    {
        // The spy is made before Build so an immediate result is not missed. The first argument of
        // `built` is its success flag.
        QSignalSpy built(connection.get(), &TRadioConnection::built);
        if (!connection->Build())
            return QStringLiteral("no build started");
        if (!waitUntil([&] { return !built.isEmpty(); }))
            return QStringLiteral("the build did not end");
        return built.at(0).at(0).toBool() ? QString() : connection->buildError();
    }
    // Connects and builds; the build's error text, empty when it succeeded.
    QString open()
    {
        if (!make())
            return connection->failureText();
        return build();
    }

    bool contacted() { return waitUntil([this] { return connection->connected(); }); }

    // The calls the host made after the first `from`.
    QStringList callsFrom(int from) const { return driver->sequence().mid(from); }

    TestReceiver receiver;
    std::unique_ptr<TRadioConnection> connection;
    kivo::com::ComPtr<RecordingDriver> driver;
    std::function<void(RecordingDriver&)> setupDriver;
    std::function<void(int ms)> onWait;
    // The test receiver's table without controls has no line settings: 9600 8N1 for it.
    void lateControls()
    {
        presetOptions = "late controls";
        setupDriver = [](RecordingDriver& d) {
            d.onState = [](QByteArray& state) {
                auto table = kivo::drivers::TControlTable::decode(state);
                if (table && table->ControlCount == 0) {
                    table->SerialSettings = kivo::drivers::TSerialSettings::fromBytes({6, 4, 0, 0, 0, 0, 0});
                    state = table->encode();
                }
            };
        };
    }
    QString presetOptions;
    QString edited;
    QStringList specs;
    QStringList log;
    // Whether the log keeps lines now; empty: always.
    std::function<bool()> logKept;
    QList<int> waits;
    // The longest real wait of any pause that is not held, in ms; the recorded value stays the
    // requested one.
    int longestPause = 200;

    // Pauses held until the test ends them (releasePause), with the object their step goes with.
    struct HeldPause {
        int ms;
        QPointer<QObject> context;
        std::function<void()> next;
    };
    // While true, pauses queue in `held` and their steps run only through releasePause.
    bool holdPauses = false;
    std::deque<HeldPause> held;
    // Ends the first held pause: its step runs unless its object is gone.
    void releasePause()
    {
        // Takes the front pause off the queue before running its step, so a step that queues the
        // next pause sees a correct queue. `held` must not be empty.
        HeldPause p = std::move(held.front());
        held.pop_front();
        if (p.context)
            p.next();
    }
};

TEST_F(RadioOnPty, TheCallOrderFromCreationToTheUsersClose)
{
    ASSERT_EQ(open(), QString());
    ASSERT_TRUE(contacted());
    // The host's answer to the first contact comes while the driver connects (within Run(1)).
    QStringList calls = driver->sequence();
    const qsizetype echo = calls.indexOf("Command(0,0,1)");
    ASSERT_GT(echo, calls.indexOf("Run(1)"));
    EXPECT_EQ(calls.mid(echo, 2), (QStringList{"Command(0,0,1)", "Command(0,1,1)"}));
    calls.remove(echo, 2);
    const QStringList opening{"SetInstanceName(Test)", "GetOptionsSpec", "Attach", "GetState", "GetModelShortName",
                              "AttachSerial", "Run(1)", "GetAboutText", "Command(0,12,0)"};
    EXPECT_EQ(calls.mid(0, opening.size()), opening);
    EXPECT_TRUE(specs.isEmpty()) << "no options: no dialog";
    // The first pause is the one after Attach; the second is the port's pause after opening.
    EXPECT_EQ(waits.mid(0, 2), (QList<int>{TRadioConnection::kAttachPauseMs, TRadioSerial::kOpenPauseMs}));
    for (const char* line : {"Create Normal Connection Completed", "Radio 1 Connecting to Receiver", "Starting Serial 1",
                             "Radio 1 Starting receiver ...", "First Contact Received from Rx"})
        EXPECT_TRUE(log.contains(QLatin1String(line))) << line;
    EXPECT_TRUE(log.contains("Radio: Test receiver\rFirmware TEST 1.0") || !log.filter("Radio: Test receiver").isEmpty());
    // The test receiver's table has five controls once it is loaded.
    EXPECT_EQ(connection->model().ControlCount(), 5);
    EXPECT_EQ(connection->devicePath(), receiver.device());

    // Close's calls are compared from here on. Detach waits for the driver's notice that its
    // closing commands went out, so it is awaited rather than checked at once.
    const int before = static_cast<int>(driver->sequence().size());
    connection->Close();
    // The driver still writes its closing commands: the rest follows its notice.
    EXPECT_TRUE(waitUntil([&] { return callsFrom(before).contains("Detach"); }));
    EXPECT_EQ(callsFrom(before), (QStringList{"Command(0,1,0)", "Run(0)", "DetachSerial", "Detach"}));
    EXPECT_TRUE(log.contains("Radio Close Rx Ok"));
    EXPECT_FALSE(connection->portOpen());
    // The driver's closing command reached the receiver before the port closed.
    EXPECT_TRUE(receiver.written.endsWith("OFF\r")) << receiver.written.toStdString();
    // A second Close must add no calls.
    connection->Close();
    EXPECT_EQ(callsFrom(before).size(), 4) << "closed once";
}

TEST_F(RadioOnPty, TheOptionsDialogEditsTheDriversOptionsBeforeAttach)
{
    presetOptions = "rate=1";
    edited = "rate=2";
    ASSERT_EQ(open(), QString());
    // The dialog sees the spec the driver reported from its preset options.
    EXPECT_EQ(specs, QStringList{"rate=1"});
    // The edited options go back with SetOptions before Attach, after GetModelShortName.
    EXPECT_EQ(driver->sequence().mid(0, 5), (QStringList{"SetInstanceName(Test)", "GetOptionsSpec", "GetModelShortName",
                                                         "SetOptions(rate=2)", "Attach"}));
}

TEST_F(RadioOnPty, AnEmptyTableIsAskedForAgainUntilItsControlsCome)
{
    // The test receiver's table gets its controls only from the receiver's report, which comes
    // during the second pause.
    lateControls();
    int retries = 0;
    // The receiver sends its control report only at the second state-retry pause. The build thus
    // reads the table three times: once at first and once after each retry pause, with a
    // "Waiting..." line for each retry.
    onWait = [&](int ms) {
        if (ms == TRadioConnection::kStateRetryMs && ++retries == 2)
            receiver.send("CTRL\n");
    };
    ASSERT_EQ(open(), QString());
    EXPECT_EQ(retries, 2);
    EXPECT_EQ(driver->sequence().count("GetState"), 3);
    EXPECT_EQ(log.count("Radio 1 Building Rx Form ... Waiting..."), 2);
    EXPECT_EQ(waits.count(TRadioConnection::kStateRetryMs), 2);
    EXPECT_EQ(connection->model().ControlCount(), 5);
    // Run(1) is reached only after the table has its controls.
    EXPECT_TRUE(driver->sequence().contains("Run(1)"));
}

TEST_F(RadioOnPty, AnEmptyTableIsGivenUpAfterSevenMoreTries)
{
    lateControls();
    // A short cap keeps the retries quick; the recorded waits stay at kStateRetryMs.
    longestPause = 20;
    EXPECT_EQ(open(), "Cannot Load CTFile in BuildForm");
    // One first read plus kStateRetries retries, each after its own pause, before the build fails
    // with the form error.
    EXPECT_EQ(driver->sequence().count("GetState"), 1 + TRadioConnection::kStateRetries);
    EXPECT_EQ(waits.count(TRadioConnection::kStateRetryMs), TRadioConnection::kStateRetries);
    EXPECT_TRUE(log.contains("BuildtheForm: Cannot Load CTFile in BuildForm"));
    EXPECT_FALSE(driver->sequence().contains("Run(1)"));
    // Never in contact: closing asks nothing of the driver but to let go.
    const int before = static_cast<int>(driver->sequence().size());
    // Run(1) never happened, so Close sends neither the off command nor Run(0), only the two
    // detach calls.
    connection->Close();
    EXPECT_EQ(callsFrom(before), (QStringList{"DetachSerial", "Detach"}));
}

TEST_F(RadioOnPty, ASilentReceiverGivesTheConnectFailureAndClosingSkipsRun)
{
    // The receiver answers nothing. The build still succeeds, and the driver later reports that no
    // contact was made.
    receiver.silent = true;
    ASSERT_EQ(open(), QString());
    QSignalSpy failure(connection.get(), &TRadioConnection::connectFailure);
    ASSERT_TRUE(failure.wait(kivo::test::kGenerousWaitMs));
    EXPECT_EQ(failure.at(0).at(0).toString(), "Test");
    EXPECT_TRUE(connection->connectFailed());
    EXPECT_FALSE(connection->connected());
    const int before = static_cast<int>(driver->sequence().size());
    connection->Close();
    // Close sends the off command and skips Run(0), and it clears connectFailed.
    EXPECT_EQ(callsFrom(before), (QStringList{"Command(0,1,0)", "DetachSerial", "Detach"}));
    EXPECT_FALSE(connection->connectFailed());
}

TEST_F(RadioOnPty, EveryNotifyAndTheHostsReaction)
{
    ASSERT_EQ(open(), QString());
    ASSERT_TRUE(contacted());
    TRadioConnection* c = connection.get();
    struct Case {
        std::array<int, 3> notify;
        const char* signal; // the signal it gives, with these arguments; null: none of the list
        QVariantList arguments;
        std::function<void()> check;
    };
    // The SIGNAL texts are compared with qstrcmp against the case's own SIGNAL text, so both must
    // come from the same macro spelling.
    const std::array watched{SIGNAL(frequencyReported(int)), SIGNAL(memoriesRead()), SIGNAL(memoryProgress(int)),
                             SIGNAL(stepChanged(int)), SIGNAL(busyChanged(bool)), SIGNAL(autoModeChanged(bool)),
                             SIGNAL(meterMuted(bool)), SIGNAL(meterLatency(int)), SIGNAL(lockChanged(bool,int,bool)),
                             SIGNAL(signalDisplayOff()), SIGNAL(controlReported(int)), SIGNAL(tableLoaded()),
                             SIGNAL(connectFailure(QString)), SIGNAL(firstContact())};
    // The cases run in order on one connection, so state carries over between them. After
    // {0,2,7100000}, a zero frequency leaves the model at 7100000. After {0,6,3}, an out-of-range
    // step 7 leaves the index at 3. An unassigned control or an unknown code gives no signal from
    // the list.
    const Case cases[] = {
        {{1, 2, 3}, SIGNAL(controlReported(int)), {2}, [&] { EXPECT_EQ(c->model().Control(2).Value, 3); }},
        {{2, 1, 2}, SIGNAL(controlReported(int)), {1}, [&] { EXPECT_EQ(c->model().Control(1).Value, 2); }},
        {{1, 60, 1}, nullptr, {}, [&] { EXPECT_TRUE(log.contains("CT Not Assigned for: 1 60 1")); }},
        {{0, 2, 7100000}, SIGNAL(frequencyReported(int)), {7100000}, [&] { EXPECT_EQ(c->model().Frequency(), 7100000); }},
        {{0, 2, 0}, nullptr, {}, [&] { EXPECT_EQ(c->model().Frequency(), 7100000); }},
        {{0, 3, 3}, SIGNAL(memoriesRead()), {}, {}},
        {{0, 3, 2}, nullptr, {}, {}},
        // Passed on at once: nothing waits inside the driver's call.
        {{0, 4, 20}, SIGNAL(memoryProgress(int)), {20}, [&, before = waits.size()] { EXPECT_EQ(waits.size(), before); }},
        {{0, 6, 3}, SIGNAL(stepChanged(int)), {3}, [&] {
             EXPECT_EQ(c->model().StepIndex(), 3);
             // The host answers a step report by sending the same command back to the driver.
             EXPECT_EQ(driver->sequence().last(), "Command(0,6,3)");
         }},
        {{0, 6, 7}, nullptr, {}, [&] { EXPECT_EQ(c->model().StepIndex(), 3); }},
        {{0, 7, 4}, SIGNAL(busyChanged(bool)), {true}, {}},
        {{0, 7, 5}, SIGNAL(busyChanged(bool)), {false}, {}},
        {{0, 8, 1}, SIGNAL(autoModeChanged(bool)), {true}, [&] { EXPECT_TRUE(c->autoMode()); }},
        {{0, 8, 0}, SIGNAL(autoModeChanged(bool)), {false}, [&] { EXPECT_FALSE(c->autoMode()); }},
        {{0, 10, 1}, SIGNAL(meterMuted(bool)), {true}, {}},
        {{0, 11, 2000}, SIGNAL(meterLatency(int)), {2000}, {}},
        {{0, 12, 300}, nullptr, {}, {}},
        {{0, 14, 302}, SIGNAL(lockChanged(bool,int,bool)), {true, 2, false}, [&] {
             EXPECT_TRUE(c->model().IsLocked(1));
             EXPECT_FALSE(c->model().IsLocked(2));
             EXPECT_TRUE(c->model().IsLocked(5));
         }},
        {{0, 14, -400}, SIGNAL(lockChanged(bool,int,bool)), {false, 0, true}, [&] {
             for (int n = 1; n <= 5; ++n)
                 EXPECT_FALSE(c->model().IsLocked(n)) << n;
         }},
        {{0, 16, 0}, SIGNAL(tableLoaded()), {}, [&] { EXPECT_EQ(driver->sequence().last(), "GetState"); }},
        {{0, 99, 1}, nullptr, {}, {}},
        {{0, 15, 0}, SIGNAL(signalDisplayOff()), {}, [&] {
             // After the display is switched off, a driver's signal level is stored in
             // lastSignalLevel but not emitted.
             QSignalSpy levels(c, &TRadioConnection::signalLevel);
             driver->events->Signal(80);
             EXPECT_EQ(c->lastSignalLevel(), 80);
             EXPECT_TRUE(levels.isEmpty()) << "kept, not shown";
         }},
    };
    for (const Case& k : cases) {
        const QString what = QStringLiteral("Notify(%1, %2, %3)").arg(k.notify[0]).arg(k.notify[1]).arg(k.notify[2]);
        // Fresh spies per case, so every count belongs to this one Notify.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const char* s : watched)
            spies.push_back(std::make_unique<QSignalSpy>(c, s));
        ASSERT_EQ(driver->events->Notify(k.notify[0], k.notify[1], k.notify[2]), kivo::com::S_OK) << qPrintable(what);
        // Each Notify is logged exactly once as an RxUpdate line, whether or not it gives a
        // signal.
        EXPECT_EQ(log.count(QString::asprintf("RxUpdate: %d %d %d", k.notify[0], k.notify[1], k.notify[2])), 1) << qPrintable(what);
        for (size_t i = 0; i < watched.size(); ++i) {
            // Exactly the case's signal fires, once and with its arguments. Every other watched
            // signal stays silent, and a null signal means none of them fires.
            const bool expected = k.signal && qstrcmp(k.signal, watched[i]) == 0;
            ASSERT_EQ(spies[i]->size(), expected ? 1 : 0) << qPrintable(what) << " " << watched[i];
            if (expected) {
                EXPECT_EQ(spies[i]->at(0), k.arguments) << qPrintable(what);
            }
        }
        if (k.check)
            k.check();
    }
    // A level is shown while the signal display is on.
    TRadioConnection fresh(2, kTestEntry, services());
    QSignalSpy shown(&fresh, &TRadioConnection::signalLevel);
    fresh.DriverSignal(95);
    EXPECT_EQ(shown.size(), 1);
}

// The trace lines made for every report of the receiver (its status five times a second) are
// made only while the log keeps them; what the report does happens either way.
TEST_F(RadioOnPty, TraceLinesOfReportsAreMadeOnlyWhileTheLogKeepsThem)
{
    bool kept = false;
    int asked = 0;
    // Counts how often the connection asks whether the log keeps lines, and answers with `kept`,
    // which each round sets.
    logKept = [&] {
        ++asked;
        return kept;
    };
    // serialMode 1 puts the driver in byte mode, so received data reaches it as ReceiveBytes, the
    // call each round waits for.
    setupDriver = [](RecordingDriver& d) { d.serialMode = 1; };
    ASSERT_EQ(open(), QString());
    ASSERT_TRUE(contacted());
    TRadioConnection* c = connection.get();
    receiver.silent = true;
    // With the receiver silent, the pause lets any answer already on its way arrive before the
    // rounds, so each round sees only its own three bytes.
    pause(300);
    struct Case {
        bool kept;
        std::int32_t value; // reported for control 2, and as the frequency
    };
    // The rounds switch the kept flag off, on and off. Each round's effects must appear every
    // time, and its four trace lines only in the round with kept on.
    for (const Case k : {Case {false, 2}, Case {true, 3}, Case {false, 1}}) {
        const QString what = QStringLiteral("kept %1, value %2").arg(k.kept).arg(k.value);
        kept = k.kept;
        log.clear();
        // Clearing the recorded calls lets the wait below see only this round's ReceiveBytes.
        driver->calls.clear();
        const int askedBefore = asked;
        QSignalSpy controls(c, &TRadioConnection::controlReported);
        QSignalSpy frequencies(c, &TRadioConnection::frequencyReported);
        ASSERT_EQ(driver->events->Notify(1, 2, k.value), kivo::com::S_OK);
        ASSERT_EQ(driver->events->Notify(0, 2, 7'000'000 + k.value), kivo::com::S_OK);
        ASSERT_EQ(driver->events->Message(0, QStringLiteral("PR: %1").arg(k.value)), kivo::com::S_OK);
        receiver.send("ABC");
        ASSERT_TRUE(waitUntil([&] { return !driver->calls.filter("ReceiveBytes").isEmpty(); })) << qPrintable(what);
        // The log is asked at least once per round, which shows the check is made at the time each
        // report arrives.
        EXPECT_GT(asked, askedBefore) << qPrintable(what);
        EXPECT_EQ(c->model().Control(2).Value, k.value) << qPrintable(what);
        EXPECT_EQ(c->model().Frequency(), 7'000'000 + k.value) << qPrintable(what);
        EXPECT_EQ(controls.size(), 1) << qPrintable(what);
        EXPECT_EQ(frequencies.size(), 1) << qPrintable(what);
        const QStringList traces = QStringList {QStringLiteral("RxUpdate: 1 2 %1").arg(k.value),
                                                QStringLiteral("RxUpdate: 0 2 %1").arg(7'000'000 + k.value),
                                                QStringLiteral("Receiving 3 bytes from receiver"),
                                                QStringLiteral("PR: %1").arg(k.value)};
        for (const QString& line : traces)
            EXPECT_EQ(log.count(line), k.kept ? 1 : 0) << qPrintable(what + ": " + line);
    }
    // What is not a trace of a report is logged either way.
    kept = false;
    log.clear();
    // An unassigned control is not a trace line, so it is logged even with the log not keeping
    // traces.
    ASSERT_EQ(driver->events->Notify(1, 60, 1), kivo::com::S_OK);
    EXPECT_TRUE(log.contains("CT Not Assigned for: 1 60 1"));
}

TEST_F(RadioOnPty, ACloseAskedForInsideADriverCallbackWaitsUntilItHasReturned)
{
    ASSERT_EQ(open(), QString());
    ASSERT_TRUE(contacted());
    bool busyInside = false;
    bool closedInside = true;
    int closedAfter = -1;
    // The handler runs inside the driver's Notify call. busy() is true there, and Close is handed
    // to whenIdle rather than done at once, so the connection is still open when the handler
    // returns.
    QObject::connect(connection.get(), &TRadioConnection::busyChanged, [&] {
        busyInside = connection->busy();
        connection->whenIdle([&] {
            connection->Close();
            // Close makes the off command, Run(0) and DetachSerial at once, while Detach follows
            // later. Counting back three calls from this size therefore gives the four closing
            // calls once Detach has come.
            closedAfter = static_cast<int>(driver->sequence().size());
            // The connection may go with its window now: nothing of the driver's call is left.
            connection.release()->deleteLater();
        });
        closedInside = connection->closed();
    });
    ASSERT_EQ(driver->events->Notify(0, 7, 4), kivo::com::S_OK);
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(closedInside);
    const QPointer<TRadioConnection> gone(connection.get());
    // The QPointer turns null once the deferred delete has run.
    ASSERT_TRUE(waitUntil([&] { return !gone; }));
    // Detach follows the driver's notice that its closing commands went out.
    EXPECT_TRUE(waitUntil([&] { return driver->sequence().endsWith("Detach"); }));
    EXPECT_EQ(driver->sequence().mid(closedAfter - 3), (QStringList{"Command(0,1,0)", "Run(0)", "DetachSerial", "Detach"}));
    // Events that come after the close go nowhere.
    EXPECT_EQ(driver->events->Notify(0, 2, 5000000), kivo::com::S_OK);
    // After the close, writes to the port are refused with E_WRITEFAULT, while a Notify is still
    // answered with S_OK.
    EXPECT_EQ(driver->serialEvents->SendText("ID\r", 3), kivo::com::E_WRITEFAULT);
}

TEST_F(RadioOnPty, ReceivedDataReachesTheDriverAsTextOrAsBytes)
{
    // Text, in Latin-1.
    ASSERT_EQ(open(), QString());
    ASSERT_TRUE(contacted());
    // Only what the test sends from now on (no answer to a poll arrives with it).
    receiver.silent = true;
    pause(300);
    driver->received.clear();
    receiver.send("\xE9t\xE9\n");
    ASSERT_TRUE(waitUntil([&] { return driver->received.join().contains('\n'); }));
    EXPECT_EQ(driver->received.join(), "\xE9t\xE9\n");
    // The first connection is closed and the receiver made to answer again, so the byte-mode
    // connection below can make contact.
    connection->Close();
    receiver.silent = false;

    // Bytes: one byte as the value with an empty array, more as an array with their count.
    setupDriver = [](RecordingDriver& d) { d.serialMode = 1; };
    ASSERT_EQ(open(), QString());
    ASSERT_TRUE(contacted());
    ASSERT_TRUE(connection->binaryMode());
    // Only what the test sends from now on.
    receiver.silent = true;
    pause(300);
    driver->calls.clear();
    receiver.send("X");
    ASSERT_TRUE(waitUntil([&] { return !driver->calls.filter("ReceiveBytes").isEmpty(); }));
    // A single byte arrives as its value with an empty array and a count of 1: "X" is 88.
    EXPECT_EQ(driver->calls.filter("ReceiveBytes"), QStringList{"ReceiveBytes(88,0,1)"});
    // The pause keeps "X" and "ABC" apart, so they arrive as two calls.
    pause(100);
    receiver.send("ABC");
    ASSERT_TRUE(waitUntil([&] { return driver->calls.filter("ReceiveBytes").size() >= 2; }));
    // Several bytes arrive as value 0 with a three-byte array and a count of 3.
    EXPECT_EQ(driver->calls.filter("ReceiveBytes").at(1), "ReceiveBytes(0,3,3)");
    EXPECT_TRUE(log.contains("Receiving 3 bytes from receiver"));
}

TEST_F(RadioOnPty, WhatTheDriverSendsIsWrittenAsBytes)
{
    ASSERT_EQ(open(), QString());
    ASSERT_TRUE(contacted());
    kivo::drivers::IK4Serial90Events* sink = driver->serialEvents.get();
    receiver.written.clear();
    EXPECT_EQ(sink->SendText(QStringLiteral("F\u00E9\rXX"), 3), kivo::com::S_OK);
    EXPECT_EQ(sink->SendBytes(0x41, {}, 1), kivo::com::S_OK);
    EXPECT_EQ(sink->SendBytes(0, QByteArray("xyz"), 2), kivo::com::S_OK);
    EXPECT_EQ(sink->SendText("AB", 3), kivo::com::E_INVALIDARG);
    EXPECT_EQ(sink->SendBytes(0, QByteArray("xy"), 3), kivo::com::E_INVALIDARG);
    // A character beyond Latin-1 goes as "?".
    EXPECT_EQ(sink->SendText(QStringLiteral("\u20AC"), 1), kivo::com::S_OK);
    ASSERT_TRUE(waitUntil([&] { return receiver.written.contains("Axy?"); }));
    EXPECT_TRUE(receiver.written.contains("F\xE9\rAxy?")) << receiver.written.toStdString();
}

TEST_F(RadioOnPty, APortThatCannotBeOpenedFailsTheBuildWithTheDevicesReason)
{
    // A device path that does not exist, so every open attempt fails with the device's reason in
    // the build error.
    kivo::serial::setDevicePathForPort(1, "/dev/kivo-no-receiver");
    longestPause = 10;
    const QString error = open();
    EXPECT_EQ(error, "Cannot Open Serial Port /dev/kivo-no-receiver: the device is not there (No such file or directory)");
    // One attempt and three more.
    EXPECT_EQ(waits.mid(1), (QList<int>{200, 500, 500, 500}));
    EXPECT_EQ(connection->serialError(), error);
    EXPECT_FALSE(log.filter("CreateSerial Cannot Open Serial Port").isEmpty());
    // The port never opened, so the driver is never attached to it. Close then makes only the two
    // detach calls.
    EXPECT_FALSE(driver->sequence().contains("AttachSerial"));
    const int before = static_cast<int>(driver->sequence().size());
    connection->Close();
    EXPECT_EQ(callsFrom(before), (QStringList{"DetachSerial", "Detach"}));
}

TEST_F(RadioOnPty, AReceiverThatGoesAwayIsReportedOnce)
{
    ASSERT_EQ(open(), QString());
    ASSERT_TRUE(contacted());
    QSignalSpy failed(connection.get(), &TRadioConnection::portFailed);
    receiver.kill();
    // Killing the pseudo-terminal's receiver makes the port fail. The extra pause checks that
    // later reads of the dead port do not report the failure again.
    ASSERT_TRUE(waitUntil([&] { return !failed.isEmpty(); }));
    pause(300);
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(log.filter("Radio 1 serial port failed").size(), 1);
    EXPECT_EQ(driver->serialEvents->SendText("RA\r", 3), kivo::com::E_WRITEFAULT);
    const int before = static_cast<int>(driver->sequence().size());
    connection->Close();
    // Contact had been made before the failure, so Close still sends the off command and Run(0)
    // before detaching.
    EXPECT_EQ(callsFrom(before), (QStringList{"Command(0,1,0)", "Run(0)", "DetachSerial", "Detach"}));
}

// The port serves the receiver as its driver states, whatever its model's name.
TEST_F(RadioOnPty, ThePortServesTheReceiverAsItsDriverStates)
{
    using kivo::drivers::TSerialNeeds;
    struct Case {
        const char* what;
        const char* shortName;
        TSerialNeeds stated;
        const char* started;
        bool byteByByte;
    };
    // As the cases use them, the first field of TSerialNeeds picks the alternate port and the
    // second picks byte-by-byte writes. When a driver states its needs, even the name R8 changes
    // neither.
    const Case cases[] = {
        {"a driver named R8 that states plain needs", "R8", {}, "Starting Serial 1", false},
        {"a driver that states byte-by-byte writes", "TEST", {false, true, {}}, "Starting Serial 1", true},
        {"a driver that states the alternate port", "TEST", {true, false, {}}, "Starting Serial 2", false},
    };
    for (const Case& k : cases) {
        log.clear();
        // The lambda reads `k` by reference, which is only safe because make() runs it within this
        // same iteration.
        setupDriver = [&](RecordingDriver& d) {
            d.shortName = QLatin1String(k.shortName);
            d.statedNeeds = k.stated;
        };
        ASSERT_TRUE(make());
        ASSERT_EQ(build(), QString()) << k.what;
        EXPECT_TRUE(log.contains(QLatin1String(k.started))) << k.what;
        EXPECT_EQ(connection->serialPort()->port().writeByteByByte(), k.byteByByte) << k.what;
        connection->Close();
    }
}

TEST_F(RadioOnPty, TheR8AndTheSettingChooseTheAlternatePort)
{
    struct Case {
        const char* shortName;
        bool useAlternate;
        const char* started;
        bool byteByByte;
    };
    // Without stated needs, the model names R8, RX350 and NRD525 pick port 2 on their own, and
    // only R8 also writes byte by byte. TEST uses port 2 only when the setting asks for it.
    const Case cases[] = {
        {"TEST", false, "Starting Serial 1", false},
        {"TEST", true, "Starting Serial 2", false},
        {"R8", false, "Starting Serial 2", true},
        {"RX350", false, "Starting Serial 2", false},
        {"NRD525", false, "Starting Serial 2", false},
    };
    for (const Case& k : cases) {
        log.clear();
        setupDriver = [&](RecordingDriver& d) { d.shortName = QLatin1String(k.shortName); };
        ASSERT_TRUE(make());
        // The setting is applied after Connect and before Build, where the port is chosen.
        connection->setUseAlternatePort(k.useAlternate);
        ASSERT_EQ(build(), QString()) << k.shortName;
        EXPECT_TRUE(log.contains(QLatin1String(k.started))) << k.shortName;
        EXPECT_EQ(connection->serialPort()->port().writeByteByByte(), k.byteByByte) << k.shortName;
        connection->Close();
    }
}

// While the build waits between its steps nothing of it is on the stack: the connection may be
// closed or freed, or asked to build again, and the build's next step never runs on a closed or
// freed connection.
TEST_F(RadioOnPty, WhatHappensWhileTheBuildWaitsBetweenItsSteps)
{
    enum class Act { FreeTheConnection, Close, BuildAgain };
    struct Case {
        const char* what;
        bool lateControls; // the table has no controls until the receiver sends them
        int pause;         // the pause during which the test acts: the attach pause, the port's
                           // pause after opening, the first table retry
        Act act;
    };
    // Case pause numbers: 1 is the attach pause, 2 the port's pause after opening, 3 the first
    // table retry. pauseLength below maps each number to its length, with index 0 unused.
    constexpr int attach = 1, port = 2, retry = 3;
    const Case cases[] = {
        {"freed during the attach pause", false, attach, Act::FreeTheConnection},
        {"freed while the port opens", false, port, Act::FreeTheConnection},
        {"freed during a table retry", true, retry, Act::FreeTheConnection},
        {"closed during the attach pause", false, attach, Act::Close},
        {"closed while the port opens", false, port, Act::Close},
        {"closed during a table retry", true, retry, Act::Close},
        {"built again during the attach pause", false, attach, Act::BuildAgain},
        {"built again during a table retry", true, retry, Act::BuildAgain},
    };
    const int pauseLength[] = {0, TRadioConnection::kAttachPauseMs, TRadioSerial::kOpenPauseMs, TRadioConnection::kStateRetryMs};
    for (const Case& k : cases) {
        // Clears what lateControls set for an earlier case, since the fixture is shared by every
        // case.
        presetOptions.clear();
        setupDriver = {};
        if (k.lateControls)
            lateControls();
        holdPauses = true;
        held.clear();
        ASSERT_TRUE(make()) << k.what;
        QSignalSpy built(connection.get(), &TRadioConnection::built);
        ASSERT_TRUE(connection->Build()) << k.what;
        // The build goes step by step up to the pause the case acts in.
        for (int n = 1; n < k.pause && !held.empty(); ++n)
            releasePause();
        // Exactly one pause is held at the chosen step, of the expected length, and the build has
        // not ended yet.
        ASSERT_EQ(held.size(), 1u) << k.what;
        ASSERT_EQ(held.front().ms, pauseLength[k.pause]) << k.what;
        ASSERT_TRUE(built.isEmpty()) << k.what;
        const int before = static_cast<int>(driver->sequence().size());
        // The QPointer to the held step's object turns null when that object is destroyed, and
        // releasePause then skips the step.
        const QPointer<QObject> step = held.front().context;
        ASSERT_TRUE(step) << k.what;
        switch (k.act) {
        case Act::FreeTheConnection:
            connection.reset();
            EXPECT_FALSE(step) << k.what << ": the next step goes with the connection";
            // Freeing during the build's pause destroys the step's object with the connection and
            // detaches the driver, and `built` is never emitted.
            EXPECT_EQ(callsFrom(before), (QStringList{"DetachSerial", "Detach"})) << k.what;
            break;
        case Act::Close:
            connection->Close();
            // Close ends the build at once: `built` reports failure with the closed text, the port
            // is shut, and the held step's object is gone.
            EXPECT_FALSE(step) << k.what << ": the next step goes with the build";
            ASSERT_EQ(built.size(), 1) << k.what;
            EXPECT_FALSE(built.at(0).at(0).toBool()) << k.what;
            EXPECT_EQ(connection->buildError(), "Radio 1 was closed while connecting") << k.what;
            EXPECT_EQ(callsFrom(before), (QStringList{"DetachSerial", "Detach"})) << k.what;
            EXPECT_FALSE(connection->portOpen()) << k.what;
            EXPECT_FALSE(connection->building()) << k.what;
            break;
        case Act::BuildAgain:
            // A second Build is refused while one runs, and the held step survives.
            EXPECT_FALSE(connection->Build()) << k.what << ": one build at a time";
            EXPECT_TRUE(step) << k.what;
            if (k.lateControls)
                receiver.send("CTRL\n");
            // The build goes on to its end, once.
            while (built.isEmpty() && !held.empty()) {
                // Before the retry pause is released, the test waits until the driver has read the
                // receiver's control report, so the next GetState finds the controls.
                if (k.lateControls && held.front().ms == TRadioConnection::kStateRetryMs)
                    ASSERT_TRUE(waitUntil([&] { return !driver->received.isEmpty(); })) << k.what;
                releasePause();
            }
            ASSERT_EQ(built.size(), 1) << k.what;
            EXPECT_TRUE(built.at(0).at(0).toBool()) << k.what << ": " << connection->buildError().toStdString();
            EXPECT_EQ(driver->sequence().count("Attach"), 1) << k.what;
            EXPECT_EQ(driver->sequence().count("Run(1)"), 1) << k.what;
            break;
        }
        // Whatever the held pauses still hold never runs a step of a build that ended.
        while (!held.empty())
            releasePause();
        if (connection) {
            EXPECT_EQ(built.size(), 1) << k.what;
            // Run(1) happens once if the build ran to its end, and never if it was closed.
            EXPECT_EQ(driver->sequence().count("Run(1)"), k.act == Act::BuildAgain ? 1 : 0) << k.what;
        }
        holdPauses = false;
        connection.reset();
    }
}

// A driver whose DetachSerial leaves closing commands to write (S_FALSE): the port, the sinks
// and the driver stay until its notice or three seconds, then Detach and the port closes; the
// connection may be gone meanwhile.
TEST_F(RadioOnPty, ClosingCommandsWrittenAfterDetachSerialReachTheReceiverBeforeThePortCloses)
{
    struct Case {
        const char* what;
        bool notice;
        bool connectionGone;
    };
    const Case cases[] = {
        {"the driver's notice", true, false},
        {"the notice after the connection went", true, true},
        {"no notice", false, true},
    };
    for (const Case& k : cases) {
        ASSERT_EQ(open(), QString()) << k.what;
        ASSERT_TRUE(contacted()) << k.what;
        // S_FALSE from DetachSerial tells the host that closing commands are still to be written,
        // so the host keeps the port and the sinks and delays Detach.
        driver->detachSerialAnswer = kivo::com::S_FALSE;
        // The sinks are held here so the test can still call them after the connection has been
        // freed.
        const kivo::com::ComPtr<kivo::drivers::IK4Serial90Events> sink = driver->serialEvents;
        const kivo::com::ComPtr<kivo::drivers::IK4Receiver90Events> events = driver->events;
        connection->Close();
        EXPECT_EQ(driver->sequence().last(), "DetachSerial") << k.what << ": no Detach before the commands are written";
        EXPECT_TRUE(log.contains("Radio Close Rx Ok")) << k.what;
        if (k.connectionGone)
            connection.reset();
        // The port is still open after Close, so the driver's late command reaches the receiver.
        EXPECT_EQ(sink->SendText("BYE\r", 4), kivo::com::S_OK) << k.what;
        ASSERT_TRUE(waitUntil([&] { return receiver.written.contains("BYE\r"); })) << k.what;
        if (k.notice)
            events->Notify(0, kivo::drivers::snSerialDetached, 0);
        // Detach comes after the driver's notice, or after the three-second limit in the case
        // without a notice, and comes once in either case.
        ASSERT_TRUE(waitUntil([&] { return driver->sequence().last() == "Detach"; })) << k.what;
        EXPECT_EQ(driver->sequence().count("Detach"), 1) << k.what;
        EXPECT_EQ(sink->SendText("LATE\r", 5), kivo::com::E_WRITEFAULT) << k.what << ": the port is closed";
        log.clear();
        // Resets any connection still held before the next case opens a new one.
        connection.reset();
    }
}
