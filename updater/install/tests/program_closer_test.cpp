// Closing the suite's programs over a private session bus: stand-in programs that close, close
// slowly, refuse or deny, a name nobody owns (which the asking must never start), the real
// companion kivo4net and main program kivo4, and starting a program again.

#include "updater/install/program_closer.h"
#include "platform/bus/bus_names.h"
#include "platform/registry/registry.h"
#include "core/kivo4_settings.h"
#include "shell/main/tests/private_session_bus.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace kivo::update;
using namespace std::chrono_literals;
using kivo::test::waitUntil;

namespace {

const QString kPeerName = QStringLiteral("org.kivo4.test.Peer");
const QString kPeerPath = QStringLiteral("/Peer");
const QString kPeerInterface = QStringLiteral("org.kivo4.ClosePeer");

// result stays empty when nothing was told before the wait ended.
struct Outcome {
    std::optional<TProgramCloser::TResult> result;
    QString reason;
};

class CloseProgram : public testing::Test {
protected:
    void SetUp() override
    {
        // Before the bus starts: a program the bus could start under the peer's name.
        services = qEnvironmentVariable("XDG_DATA_HOME") + "/dbus-1/services/";
        ASSERT_TRUE(QDir().mkpath(services));
        marker = kivo::test::homeFolder() + "/started-by-the-bus";
        QFile file(services + kPeerName + ".service");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2 %1 %3 close %4\n")
                       .arg(kPeerName, QStringLiteral(KIVO_CLOSE_PEER), kPeerPath, marker)
                       .toUtf8());
        file.close();
        // start() asserts inside. ASSERT_NO_FATAL_FAILURE also stops SetUp when it fails.
        ASSERT_NO_FATAL_FAILURE(privateBus.start());
        // A connection of the case's own to its bus: the process's session-bus connection is made
        // once and stays with the first case's bus when the cases run in one process.
        static int connections = 0;
        // The counter gives each case its own connection name, "kivo-close-test-1", then "-2".
        // connectToBus returns an already existing connection of the same name, which would still
        // lead to the earlier case's bus.
        busName = QStringLiteral("kivo-close-test-%1").arg(++connections);
        bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), busName));
        ASSERT_TRUE(bus->isConnected()) << qPrintable(bus->lastError().message());
        closer = std::make_unique<TProgramCloser>(*bus);
        // Every finished() is recorded, so the tests can count outcomes and see that none was told
        // twice.
        QObject::connect(closer.get(), &TProgramCloser::finished, [this](TProgramCloser::TResult r, const QString& why) {
            outcomes << Outcome{r, why};
        });
    }
    void TearDown() override
    {
        // The closer goes first, then the peer is ended. Only then is the connection dropped and
        // its name released, so the next case's name is new anyway.
        closer.reset();
        if (peer.state() != QProcess::NotRunning)
            kivo::test::endProgram(peer);
        bus.reset();
        if (!busName.isEmpty())
            QDBusConnection::disconnectFromBus(busName);
    }

    void startPeer(const QString& mode)
    {
        // The peer is started under the peer's name in the given mode. The case continues only
        // once the peer prints "ready".
        peer.start(QStringLiteral(KIVO_CLOSE_PEER), {kPeerName, kPeerPath, mode});
        ASSERT_TRUE(peer.waitForReadyRead(10000)) << qPrintable(peer.errorString());
        ASSERT_EQ(peer.readLine().trimmed(), "ready");
    }
    bool nameOwned(const QString& name) const
    {
        // value() waits for the bus daemon's answer.
        return bus->interface()->isServiceRegistered(name).value();
    }
    Outcome closeAndWait(const TProgramOnBus& program)
    {
        // The outcome count is compared right after Close() to show finished() never comes from
        // inside it. The wait of 90 s is longer than the default 60 s bound, so even a DidNotClose
        // at the bound arrives. Without an outcome, an empty Outcome is returned.
        const qsizetype before = outcomes.size();
        EXPECT_TRUE(closer->Close(program));
        EXPECT_EQ(outcomes.size(), before) << "told later, never inside Close()";
        EXPECT_TRUE(waitUntil([&] { return outcomes.size() > before; }, 90000));
        return outcomes.size() > before ? outcomes.last() : Outcome{};
    }

    PrivateSessionBus privateBus;
    QString busName;
    std::unique_ptr<QDBusConnection> bus;
    QString services, marker;
    std::unique_ptr<TProgramCloser> closer;
    QList<Outcome> outcomes;
    QProcess peer;
};

// The suite's own programs, started as a user would.
class CloseRealProgram : public CloseProgram {};

} // namespace

TEST_F(CloseProgram, EachWayAProgramAnswers)
{
    struct Case {
        const char* what;
        const char* mode;
        QString interface;
        std::chrono::milliseconds bound;
        TProgramCloser::TResult result;
        bool stillRunning;
        const char* reason;
    };
    // "refuse" runs with an 800 ms bound, which the reason gives as "0.8 s". "has no Close" asks
    // on another interface, so the call itself fails. "deny" answers Close() with an error whose
    // text becomes the reason.
    const Case cases[] = {
        {"closes", "close", kPeerInterface, 60s, TProgramCloser::Closed, false, ""},
        {"closes a second later", "slow", kPeerInterface, 60s, TProgramCloser::Closed, false, ""},
        {"its close query refuses", "refuse", kPeerInterface, 800ms, TProgramCloser::DidNotClose, true,
         "was still running 0.8 s after it was asked to close"},
        {"answers with an error", "deny", kPeerInterface, 60s, TProgramCloser::DidNotClose, true,
         "Closing is not allowed now"},
        {"has no Close", "close", QStringLiteral("org.kivo4.Other"), 60s, TProgramCloser::DidNotClose, true,
         "did not take the request to close"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(startPeer(c.mode));
        // The bound is set before each request, and each case's bound holds for its own request.
        closer->setBound(c.bound);
        const Outcome o = closeAndWait({kPeerName, kPeerPath, c.interface});
        ASSERT_TRUE(o.result.has_value());
        EXPECT_EQ(*o.result, c.result);
        EXPECT_TRUE(o.reason.contains(c.reason)) << qPrintable(o.reason);
        if (c.stillRunning)
            EXPECT_EQ(peer.state(), QProcess::Running);
        else
            EXPECT_TRUE(kivo::test::hasEnded(peer, 60000)) << "it has ended";
        // The name stays owned exactly when the peer still runs.
        EXPECT_EQ(nameOwned(kPeerName), c.stillRunning);
        EXPECT_FALSE(closer->busy());
        // The peer is ended and the name must leave the bus, so the next case's peer can own it.
        if (peer.state() != QProcess::NotRunning)
            kivo::test::endProgram(peer);
        peer.waitForFinished(10000);
        ASSERT_TRUE(waitUntil([&] { return !nameOwned(kPeerName); }));
    }
    EXPECT_FALSE(QFile::exists(marker)) << "the bus never started a program for the asking";
}

TEST_F(CloseProgram, AProgramThatDoesNotRunIsNeitherAskedNorStarted)
{
    // No peer runs, so nobody owns the name.
    const Outcome o = closeAndWait({kPeerName, kPeerPath, kPeerInterface});
    ASSERT_TRUE(o.result.has_value());
    EXPECT_EQ(*o.result, TProgramCloser::WasNotRunning);
    EXPECT_EQ(o.reason, "");
    // The bus could start it (its activation file is there), but must not have been asked to.
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_FALSE(nameOwned(kPeerName));
}

TEST_F(CloseProgram, OneRequestAtATime)
{
    // "slow" keeps the first request running long enough for the second Close() to meet it.
    ASSERT_NO_FATAL_FAILURE(startPeer("slow"));
    ASSERT_TRUE(closer->Close({kPeerName, kPeerPath, kPeerInterface}));
    EXPECT_TRUE(closer->busy());
    // A request made while one runs is refused at once and adds no outcome.
    EXPECT_FALSE(closer->Close({kPeerName, kPeerPath, kPeerInterface}));
    ASSERT_TRUE(waitUntil([&] { return outcomes.size() == 1; }, 30000));
    EXPECT_EQ(outcomes.at(0).result, TProgramCloser::Closed);
    QTest::qWait(100);
    EXPECT_EQ(outcomes.size(), 1) << "the refused request tells nothing";

    // The same closer serves the next request.
    const Outcome next = closeAndWait({kPeerName, kPeerPath, kPeerInterface});
    EXPECT_EQ(next.result, TProgramCloser::WasNotRunning);
}

TEST_F(CloseRealProgram, TheCompanionClosesWithItsSaves)
{
    // Its first tick finds the report due: the update goes nowhere beyond this computer.
    kivo::SetSpaceWeatherAddress(QStringLiteral("https://127.0.0.1:9/"));
    kivo::SetHFConditionsAddress(QStringLiteral("https://127.0.0.1:9/hf"));
    QProcess companion;
    companion.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    companion.setProcessEnvironment(env);
    companion.start(QStringLiteral(KIVO_NET_PROGRAM), {});
    ASSERT_TRUE(companion.waitForStarted(10000));
    const TProgramOnBus program = CompanionOnBus();
    EXPECT_EQ(program.service, kivo::bus::kNetCompanionService);
    // The name must be owned before asking, or the closer would report WasNotRunning.
    ASSERT_TRUE(waitUntil([&] { return nameOwned(program.service); }, 60000));

    const Outcome o = closeAndWait(program);
    ASSERT_TRUE(o.result.has_value());
    EXPECT_EQ(*o.result, TProgramCloser::Closed) << qPrintable(o.reason);
    ASSERT_TRUE(kivo::test::hasEnded(companion, 60000));
    EXPECT_EQ(companion.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(companion.exitCode(), 0);
    const QString userFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Halvex/Kivo4/";
    QFile log(userFolder + "kivonet.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The first line of kivonet.log must end with "  Program Closed".
    EXPECT_TRUE(log.readAll().split('\n').first().endsWith("  Program Closed")) << "ended with its saves";
}

TEST_F(CloseRealProgram, TheMainProgramClosesAndEnds)
{
    // An installed receiver: not a first run, so no quick start waits for an answer.
    kivo::registry::Registry::currentUser().createKey(kivo::settings_keys::kReceiversInstalled);
    QProcess kivo4;
    kivo4.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    kivo4.setProcessEnvironment(env);
    kivo4.start(QStringLiteral(KIVO_MAIN_PROGRAM), {});
    ASSERT_TRUE(kivo4.waitForStarted(10000));
    const TProgramOnBus program = MainProgramOnBus();
    EXPECT_EQ(program.service, kivo::bus::kMainProgramService);
    ASSERT_TRUE(waitUntil([&] { return nameOwned(program.service); }, 60000));

    // Until its start-up is complete it says it cannot close yet.
    Outcome o;
    // Each attempt is a full request. Attempts repeat while the reason says "cannot close now",
    // for up to 120 s.
    ASSERT_TRUE(waitUntil([&] {
        o = closeAndWait(program);
        return !o.reason.contains("cannot close now");
    }, 120000));
    ASSERT_TRUE(o.result.has_value());
    EXPECT_EQ(*o.result, TProgramCloser::Closed) << qPrintable(o.reason);
    ASSERT_TRUE(kivo4.waitForFinished(60000));
    EXPECT_EQ(kivo4.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kivo4.exitCode(), 0);
}

TEST_F(CloseRealProgram, AMainProgramAskingItsFirstRunQuestionsDoesNotClose)
{
    // Without the receivers-installed key this is a first run.
    QProcess kivo4;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    kivo4.setProcessEnvironment(env);
    kivo4.start(QStringLiteral(KIVO_MAIN_PROGRAM), {});
    ASSERT_TRUE(kivo4.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return nameOwned(kivo::bus::kMainProgramService); }, 60000));
    // A first run: the quick-start wizard waits for the user, and the program says so at once.
    const Outcome o = closeAndWait(MainProgramOnBus());
    EXPECT_EQ(o.result, TProgramCloser::DidNotClose);
    EXPECT_TRUE(o.reason.contains("KIVO 4 cannot close now")) << qPrintable(o.reason);
    // Half a second later the program still runs and still owns its name: the refusal did not
    // close it.
    QTest::qWait(500);
    EXPECT_EQ(kivo4.state(), QProcess::Running);
    EXPECT_TRUE(nameOwned(kivo::bus::kMainProgramService));
    kivo::test::endProgram(kivo4);
}

TEST(RestartProgram, StartsTheProgramOfTheFolderOnItsOwn)
{
    const QString folder = kivo::test::homeFolder() + "/opt/kivo4/bin/";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString marker = kivo::test::homeFolder() + "/restarted";
    QFile script(folder + "kivo4net");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes its argument count to marker, so "0\n" means it was started without
    // arguments.
    script.write(QStringLiteral("#!/bin/sh\necho \"$#\" > '%1'\n").arg(marker).toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QString error;
    ASSERT_TRUE(RestartProgram(folder, "kivo4net", &error)) << qPrintable(error);
    // The redirect creates marker before echo writes to it, so the wait also needs a non-empty
    // file.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(marker) && QFileInfo(marker).size() > 0; }));
    QFile told(marker);
    ASSERT_TRUE(told.open(QIODevice::ReadOnly));
    EXPECT_EQ(told.readAll(), "0\n") << "no arguments";

    // Without the trailing separator too; a program that is not there is said so.
    EXPECT_FALSE(RestartProgram(folder.chopped(1), "kivo4", &error));
    EXPECT_TRUE(error.contains("kivo4 is not in the program folder")) << qPrintable(error);
}
