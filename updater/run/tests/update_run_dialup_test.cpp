// The update pass of a computer that goes on the internet by modem: against NetworkManager's
// stand-in (python-dbusmock) on a private system bus, with the pass's other steps faked.

#include "updater/run/tests/update_run_fakes.h"
#include "updater/run/update_run.h"

#include "platform/dialup/network_manager_dial_up.h"
#include "platform/dialup/testkit/fake_network_manager.h"
#include "platform/dialup/testkit/journal_dial_up.h"
#include "platform/online/fake_online_state_provider.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace kivo::update;
using namespace kivo::update::test;
using kivo::dialup::TNetworkManagerDialUp;
using kivo::dialup::test::FakeNetworkManager;
using kivo::dialup::test::JournalDialUp;
using kivo::online::FakeOnlineStateProvider;
using kivo::online::OnlineState;

namespace {

const QString kTemp = QStringLiteral("/opt/kivo4/temp_update/");

// Wires a real TUpdateRun to the fake steps and host and to a fake online state. Once modem or
// useNetworkManager runs, it also has a NetworkManager dial-up client on the fake's bus, whose
// calls are journalled next to the steps'.
class UpdateRunDialUp : public testing::Test {
protected:
    void SetUp() override
    {
        config.TempFolder = kTemp;
        config.TempFolderReady = true;
        // The channel holds no list: a short pass that asks the server and quits.
        steps.listing = {"other.txt"};
        run.setOnlineState(online);
        // Journals the end together with Busy, so each test checks that the run is no longer busy
        // when finished is emitted.
        QObject::connect(&run, &TUpdateRun::finished, [this](bool ok) {
            journal << QStringLiteral("finished, busy %1").arg(run.Busy());
            result = ok;
        });
    }

    // Starts the fake NetworkManager with the given activation outcome, adds one PPPoE connection
    // named DSL, and hands it to the run. A failed ASSERT here returns only from modem, not from
    // the test.
    void modem(FakeNetworkManager::Activation activation)
    {
        QString error;
        ASSERT_TRUE(nm.start(activation, &error)) << qPrintable(error);
        const QString dsl = nm.addConnection(QStringLiteral("pppoe"), QStringLiteral("DSL"), 1, &error);
        ASSERT_FALSE(dsl.isEmpty()) << qPrintable(error);
        useNetworkManager();
    }
    void useNetworkManager()
    {
        networkManager = std::make_unique<TNetworkManagerDialUp>(nm.bus());
        dialUp = std::make_unique<JournalDialUp>(*networkManager, journal);
        run.setDialUp(dialUp.get());
    }

    // Runs one pass and waits for finished; the result stays empty if the pass never ended.
    std::optional<bool> pass()
    {
        run.RunUpdate(config);
        EXPECT_TRUE(kivo::test::waitUntil([&] { return result.has_value(); }));
        return result;
    }

    FakeNetworkManager nm;
    std::shared_ptr<FakeOnlineStateProvider> online = std::make_shared<FakeOnlineStateProvider>();
    TUpdateRunConfig config;
    TMemoryUpdateSettings settings;
    QStringList journal;
    FakeSteps steps{journal};
    FakeHost host{journal};
    TUpdateRun run{steps, host, settings};
    std::unique_ptr<TNetworkManagerDialUp> networkManager;
    std::unique_ptr<JournalDialUp> dialUp;
    std::optional<bool> result;
};

// The log of a pass that reaches the server and finds no list there, as the listing set in SetUp
// makes happen.
const QStringList kQuitLines{"Connecting to Server", "Looking for Update",
                             "k4up.ini is missing from FTP site.  Quitting."};

} // namespace

TEST_F(UpdateRunDialUp, AComputerOnlineDialsNothing)
{
    modem(FakeNetworkManager::Activation::Connects);
    // Online through a LAN: the run lists at once and never asks NetworkManager for devices, so
    // nothing is dialled.
    online->set(OnlineState{true, kivo::online::Medium::Lan});
    EXPECT_EQ(pass(), false);
    EXPECT_EQ(run.Log(), kQuitLines);
    EXPECT_EQ(journal, (QStringList{"list pub/kivo4update", "disconnect", "remove temp", "finished, busy 0"}));
    EXPECT_TRUE(nm.calls(QStringLiteral("GetDevices")).isEmpty());
}

// No online state is set, so the pass dials first. The hang-up comes after the temporary folder is
// removed and before finished.
TEST_F(UpdateRunDialUp, AnOfflineComputerDialsFirstAndHangsUpBeforeTheWindowCloses)
{
    modem(FakeNetworkManager::Activation::Connects);
    EXPECT_EQ(pass(), false);
    EXPECT_EQ(run.Log(), kQuitLines);
    EXPECT_EQ(journal, (QStringList{"dial", "dial: dialled", "list pub/kivo4update", "disconnect", "remove temp",
                                    "hang up \"DSL\"", "hung up", "finished, busy 0"}));
    EXPECT_EQ(nm.calls(QStringLiteral("DeactivateConnection")).size(), 1);
}

TEST_F(UpdateRunDialUp, AHangUpThatFailsIsLoggedAndThePassStillEnds)
{
    modem(FakeNetworkManager::Activation::Connects);
    steps.hold = true; // the listing waits while NetworkManager goes away
    run.RunUpdate(config);
    ASSERT_TRUE(kivo::test::waitUntil([&] { return !steps.held.empty(); }));
    // NetworkManager stops while the listing is held, so the later hang-up fails. The pass must
    // still finish, with that failure as its last log line.
    nm.stopNetworkManager();
    steps.release();
    ASSERT_TRUE(kivo::test::waitUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(run.Log().isEmpty());
    EXPECT_TRUE(run.Log().last().startsWith(QStringLiteral("Unable to Hang Up \"DSL\": "))) << qPrintable(run.Log().last());
    EXPECT_EQ(journal.last(), QStringLiteral("finished, busy 0"));
}

TEST_F(UpdateRunDialUp, AModemThatDoesNotConnectEndsThePassBeforeTheServerIsAsked)
{
    // Refused activation: the log gives the reason, no listing is asked for, and only the
    // temporary folder is removed.
    modem(FakeNetworkManager::Activation::Refused);
    EXPECT_EQ(pass(), false);
    EXPECT_EQ(run.Log(), (QStringList{"Unable to Connect To Internet", "Dial-up connection \"DSL\": The modem does not answer"}));
    EXPECT_EQ(journal, (QStringList{"dial", "dial: failed", "remove temp", "finished, busy 0"}));
    EXPECT_FALSE(run.ListFound()); // the log is saved as the error log
}

TEST_F(UpdateRunDialUp, WithoutNetworkManagerTheLogSaysSoAndThePassGoesOn)
{
    QString error;
    // Only the bus runs, with no NetworkManager on it. The dial answers "no service" and the pass
    // goes on to the server.
    ASSERT_TRUE(nm.startBus(&error)) << qPrintable(error);
    useNetworkManager();
    EXPECT_EQ(pass(), false);
    EXPECT_EQ(run.Log(), QStringList{"NetworkManager is not running: a dial-up connection is not dialled"} + kQuitLines);
    EXPECT_EQ(journal, (QStringList{"dial", "dial: no service", "list pub/kivo4update", "disconnect", "remove temp",
                                    "finished, busy 0"}));
}

TEST_F(UpdateRunDialUp, NoServerNoDial)
{
    modem(FakeNetworkManager::Activation::Connects);
    // A server problem ends the pass before anything is dialled, so the fake never sees
    // GetDevices.
    config.ServerProblem = QStringLiteral("No Update Server Set");
    EXPECT_EQ(pass(), false);
    EXPECT_EQ(run.Log(), QStringList{"No Update Server Set"});
    EXPECT_TRUE(nm.calls(QStringLiteral("GetDevices")).isEmpty());
}
