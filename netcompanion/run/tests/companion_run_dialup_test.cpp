// The update run of a computer that goes on the internet by modem: against NetworkManager's
// stand-in (python-dbusmock) on a private system bus, with the run's other steps faked.

#include "netcompanion/run/companion_clock.h"
#include "netcompanion/run/companion_run.h"
#include "netcompanion/run/tests/run_fakes.h"
#include "platform/dialup/network_manager_dial_up.h"
#include "platform/dialup/testkit/fake_network_manager.h"
#include "platform/dialup/testkit/journal_dial_up.h"
#include "platform/online/fake_online_state_provider.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace kivo::net;
using namespace kivo::net::test;
using kivo::dialup::TNetworkManagerDialUp;
using kivo::dialup::test::FakeNetworkManager;
using kivo::dialup::test::JournalDialUp;
using kivo::online::FakeOnlineStateProvider;
using kivo::online::OnlineState;
using kivo::test::waitUntil;

namespace {

const QString kHf = QStringLiteral("Global HF Propagation Conditions IPS   Low Latitude: Fair");

class CompanionRunDialUp : public testing::Test {
protected:
    void SetUp() override
    {
        host.settings.UpdatePropagation = false; // the clock, started by a run's end, starts no run
        // With no delay between HF retries, a run never waits on a retry timer, so each test's
        // wait ends quickly.
        run.setHfRetryDelay(0);
        // The tests that never call set() expect a dial. That means the fake's first state counts
        // as offline, and only a later set() makes the computer online.
        run.setOnlineState(online);
        // The started and finished handlers write their argument into the shared journal. A bool
        // prints as 1 or 0, so "finished 1" means something was fetched.
        QObject::connect(&run, &TCompanionRun::started,
                         [this](int flags) { journal << QStringLiteral("started %1").arg(flags); });
        QObject::connect(&run, &TCompanionRun::finished,
                         [this](bool fetched) { journal << QStringLiteral("finished %1").arg(fetched); });
        // A status entry gets " logged" when the run asks for the text to be logged as well as
        // shown. The tests use this to tell logged error texts from the plain message shown to the
        // user.
        QObject::connect(&run, &TCompanionRun::status, [this](const QString& text, bool logged) {
            journal << QStringLiteral("status \"%1\"%2").arg(text, logged ? " logged" : "");
        });
    }

    // NetworkManager with a modem that can carry the connection "Mobile"; dialled through it.
    void modem(FakeNetworkManager::Activation activation)
    {
        QString error;
        // This starts the fake NetworkManager on its own bus. The activation argument decides
        // whether activating a connection will succeed or fail.
        ASSERT_TRUE(nm.start(activation, &error)) << qPrintable(error);
        // The "gsm" connection named "Mobile" is the one the run dials, and its name appears in
        // the hang-up and failure texts.
        const QString mobile = nm.addConnection(QStringLiteral("gsm"), QStringLiteral("Mobile"), 1, &error);
        // The modem is tied to the connection just added, so a device exists that can carry it. An
        // empty result means the modem was not added.
        ASSERT_FALSE(nm.addModem(QStringLiteral("modem0"), mobile, &error).isEmpty()) << qPrintable(error);
        useNetworkManager();
    }
    void useNetworkManager()
    {
        // The dial-up object is built only after the fake is on its bus, and it is given that bus.
        networkManager = std::make_unique<TNetworkManagerDialUp>(nm.bus());
        // The wrapper writes "dial", "dial: <outcome>", "hang up" and "hung up" entries into the
        // same journal as the run's steps and signals. That is how one list shows dialling
        // interleaved with the steps.
        dialUp = std::make_unique<JournalDialUp>(*networkManager, journal);
        run.setDialUp(dialUp.get());
    }

    std::optional<bool> update(int flags)
    {
        // The helper starts one run and turns the event loop until its callback stores the result.
        // If the wait times out, the expectation fails and an empty optional comes back, which
        // equals neither true nor false.
        std::optional<bool> result;
        run.RunCompanionUpdate(flags, [&](bool fetched) { result = fetched; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result;
    }

    // Members are built in declaration order. The journal comes before the host and steps that
    // keep a reference to it, the host before the clock built on it, and the clock before the run
    // that takes its address.
    FakeNetworkManager nm;
    std::shared_ptr<FakeOnlineStateProvider> online = std::make_shared<FakeOnlineStateProvider>();
    QStringList journal;
    FakeRunHost host{journal};
    FakeSteps steps{journal};
    TCompanionClock clock{host};
    TCompanionRun run{steps, host, &clock};
    std::unique_ptr<TNetworkManagerDialUp> networkManager;
    std::unique_ptr<JournalDialUp> dialUp;
};

} // namespace

TEST_F(CompanionRunDialUp, AComputerOnlineDialsNothing)
{
    modem(FakeNetworkManager::Activation::Connects);
    // Online over a LAN, the run goes straight to its steps, with no "dial" entry at all.
    online->set(OnlineState{true, kivo::online::Medium::Lan});
    EXPECT_EQ(update(ctPropagation), true);
    EXPECT_EQ(journal, (QStringList{"started 2", "download", "hf", "last update", "report \"" + kHf + "\"",
                                    "registry time", "finished 1"}));
    // No device query reaches the bus, so the decision not to dial rests on the online state
    // alone.
    EXPECT_TRUE(nm.calls(QStringLiteral("GetDevices")).isEmpty());
}

TEST_F(CompanionRunDialUp, AnOfflineComputerDialsTheModemRunsAndHangsUp)
{
    modem(FakeNetworkManager::Activation::Connects);
    EXPECT_EQ(update(ctPropagation), true);
    // The hang-up is answered after the run has ended, sooner or later.
    ASSERT_TRUE(waitUntil([&] { return journal.last() == QStringLiteral("hung up"); })) << qPrintable(journal.join(QStringLiteral("|")));
    // "hang up \"Mobile\"" comes before "finished 1": the run asks for the hang-up before it ends,
    // while "hung up" arrives only after it.
    EXPECT_EQ(journal, (QStringList{"started 2", "dial", "dial: dialled", "download", "hf", "last update",
                                    "report \"" + kHf + "\"", "registry time", "hang up \"Mobile\"", "finished 1",
                                    "hung up"}));
    // Exactly one activation and one deactivation show that the modem was dialled once and
    // released once.
    EXPECT_EQ(nm.calls(QStringLiteral("ActivateConnection")).size(), 1);
    EXPECT_EQ(nm.calls(QStringLiteral("DeactivateConnection")).size(), 1);
}

TEST_F(CompanionRunDialUp, TheConnectionStaysUpWhenTheSettingsSayNotToHangUp)
{
    modem(FakeNetworkManager::Activation::Connects);
    // With HangUp off, the journal ends at "finished 1" with no hang-up entry.
    host.settings.HangUp = false;
    EXPECT_EQ(update(ctPropagation), true);
    EXPECT_EQ(journal, (QStringList{"started 2", "dial", "dial: dialled", "download", "hf", "last update",
                                    "report \"" + kHf + "\"", "registry time", "finished 1"}));
    // The next run finds the computer online over the modem.
    online->set(OnlineState{true, kivo::online::Medium::Modem});
    journal.clear();
    // The second run asks only for the clock, so it fetches nothing and yields false. It has no
    // "dial" entry, because the computer is already online over the modem.
    EXPECT_EQ(update(ctSyncClock), false);
    EXPECT_EQ(journal, (QStringList{"started 1", "sync 0", "last sync", "finished 0"}));
}

TEST_F(CompanionRunDialUp, AModemThatDoesNotConnectEndsTheRunWithTheCompanionsWords)
{
    // With a failing activation, no step runs at all. The logged text names the connection and the
    // cause, and the user then sees the general message, which is not logged.
    modem(FakeNetworkManager::Activation::Fails);
    EXPECT_EQ(update(ctSyncClock | ctPropagation), false);
    EXPECT_EQ(journal, (QStringList{"started 3", "dial", "dial: failed",
                                    "status \"Dial-up connection \"Mobile\": the login failed\" logged",
                                    "status \"Unable To Make Internet Connection\"", "finished 0"}));
    // The clock runs again after a failed dial, just as it does after a run that went through its
    // steps.
    EXPECT_TRUE(clock.isRunning());
    EXPECT_EQ(run.LastError(), QStringLiteral("Dial-up connection \"Mobile\": the login failed"));
    // Nothing was connected, so nothing is deactivated.
    EXPECT_TRUE(nm.calls(QStringLiteral("DeactivateConnection")).isEmpty());
}

TEST_F(CompanionRunDialUp, WithoutNetworkManagerTheLogSaysSoOnceAndRunsGoOn)
{
    QString error;
    // This starts only a bus, without the NetworkManager service on it.
    ASSERT_TRUE(nm.startBus(&error)) << qPrintable(error);
    useNetworkManager();
    EXPECT_EQ(update(ctSyncClock), false);
    EXPECT_EQ(update(ctSyncClock), false);
    // The "NetworkManager is not running" text is logged only in the first run, while the second
    // shows just "dial: no service". Both runs go on with the clock sync.
    EXPECT_EQ(journal,
              (QStringList{"started 1", "dial", "dial: no service",
                           "status \"NetworkManager is not running: a dial-up connection is not dialled\" logged",
                           "sync 0", "last sync", "finished 0", "started 1", "dial", "dial: no service", "sync 0",
                           "last sync", "finished 0"}));
}

TEST_F(CompanionRunDialUp, AnOfflineComputerWithoutADialUpConnectionGoesOnAsItIs)
{
    QString error;
    ASSERT_TRUE(nm.start(FakeNetworkManager::Activation::Connects, &error)) << qPrintable(error);
    // The only connection is wired. There is nothing to dial, so the run goes on as if no dial-up
    // were set and activates nothing.
    ASSERT_FALSE(nm.addConnection(QStringLiteral("802-3-ethernet"), QStringLiteral("Wired"), 1, &error).isEmpty());
    useNetworkManager();
    EXPECT_EQ(update(ctSyncClock), false);
    EXPECT_EQ(journal, (QStringList{"started 1", "dial", "dial: nothing to dial", "sync 0", "last sync", "finished 0"}));
    EXPECT_TRUE(nm.calls(QStringLiteral("ActivateConnection")).isEmpty());
}
