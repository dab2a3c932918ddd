// Dialling and hanging up through NetworkManager: against python-dbusmock's NetworkManager on
// a private system bus, and the choice of the connection to dial.

#include "platform/dialup/network_manager_dial_up.h"
#include "platform/dialup/testkit/fake_network_manager.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <optional>

using kivo::dialup::ActiveConnectionReasonText;
using kivo::dialup::ChooseDialUpConnection;
using kivo::dialup::TDialOutcome;
using kivo::dialup::TDialResult;
using kivo::dialup::TNetworkManagerDialUp;
using kivo::dialup::TNmConnection;
using kivo::dialup::test::FakeNetworkManager;
using kivo::test::waitUntil;

namespace {

// Dials, then runs the event loop through waitUntil until the callback has stored its result. The
// optional stays empty only when waitUntil gave up first; the callers' ASSERT_TRUE turns that into
// a test failure.
std::optional<TDialResult> dial(TNetworkManagerDialUp& dialUp)
{
    std::optional<TDialResult> result;
    dialUp.Dial([&](const TDialResult& r) { result = r; });
    waitUntil([&] { return result.has_value(); });
    return result;
}

// Works like dial() for HangUp. An empty QString inside the optional means hung up without error.
// An empty optional means no answer came at all.
std::optional<QString> hangUp(TNetworkManagerDialUp& dialUp, const TDialResult& dialled)
{
    std::optional<QString> error;
    dialUp.HangUp(dialled, [&](const QString& e) { error = e; });
    waitUntil([&] { return error.has_value(); });
    return error;
}

} // namespace

TEST(DialUpChoice, TakesTheDialUpConnectionUsedLast)
{
    const TNmConnection wired{QStringLiteral("/c/0"), QStringLiteral("Wired"), QStringLiteral("802-3-ethernet"), 900, {}};
    const TNmConnection pppoe{QStringLiteral("/c/1"), QStringLiteral("DSL"), QStringLiteral("pppoe"), 100, {}};
    const TNmConnection gsm{QStringLiteral("/c/2"), QStringLiteral("Mobile"), QStringLiteral("gsm"), 300, {}};
    const TNmConnection cdma{QStringLiteral("/c/3"), QStringLiteral("CDMA"), QStringLiteral("cdma"), 0, {}};
    const TNmConnection onModem{QStringLiteral("/c/4"), QStringLiteral("Serial modem"), QStringLiteral("bluetooth"), 200,
                                QStringLiteral("/d/modem")};
    const TNmConnection neverUsed{QStringLiteral("/c/5"), QStringLiteral("Other DSL"), QStringLiteral("pppoe"), 0, {}};
    // Traced through the cases below. Wired is never taken, even with the newest timestamp (900).
    // Among pppoe 100, gsm 300 and onModem 200, gsm wins as the newest. A connection bound to a
    // device counts whatever its type, so the bluetooth one (200) beats pppoe (100). With equal
    // timestamps (0 and 0), the first in the list wins.
    const struct {
        const char* what;
        std::vector<TNmConnection> connections;
        QString chosen; // empty: nothing to dial
    } cases[] = {
        {"none", {}, {}},
        {"wired only", {wired}, {}},
        {"PPPoE", {wired, pppoe}, QStringLiteral("/c/1")},
        {"the one used last", {pppoe, gsm, onModem}, QStringLiteral("/c/2")},
        {"a modem's connection of any kind", {wired, onModem, pppoe}, QStringLiteral("/c/4")},
        {"CDMA", {cdma}, QStringLiteral("/c/3")},
        {"the first of equals", {neverUsed, cdma}, QStringLiteral("/c/5")},
    };
    // An empty expected path means the chosen connection's Path is empty, that is, nothing to
    // dial.
    for (const auto& c : cases)
        EXPECT_EQ(ChooseDialUpConnection(c.connections).Path, c.chosen) << c.what;
}

// The reasons 10 and 6 have their own words. Both 0 and a number outside the known ones get the
// general text.
TEST(DialUpChoice, NamesWhyAConnectionWentDown)
{
    EXPECT_EQ(ActiveConnectionReasonText(10), QStringLiteral("the login failed"));
    EXPECT_EQ(ActiveConnectionReasonText(6), QStringLiteral("the connection attempt timed out"));
    EXPECT_EQ(ActiveConnectionReasonText(0), QStringLiteral("the connection went down"));
    EXPECT_EQ(ActiveConnectionReasonText(999), QStringLiteral("the connection went down"));
}

TEST(DialUpNetworkManager, SaysSoWhenNoNetworkManagerRuns)
{
    // Only the private bus is started, so no NetworkManager name is on it. The error text is
    // required to be present but is not checked word for word.
    FakeNetworkManager nm;
    QString error;
    ASSERT_TRUE(nm.startBus(&error)) << qPrintable(error);
    TNetworkManagerDialUp dialUp(nm.bus());
    const auto result = dial(dialUp);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Outcome, TDialOutcome::NoService);
    EXPECT_FALSE(result->Error.isEmpty());
}

TEST(DialUpNetworkManager, SaysSoWhenThereIsNoSystemBus)
{
    // The socket file does not exist, so the named connection never connects. That is what the
    // dial-up reports as an unreachable bus.
    const QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + kivo::test::homeFolder() + QStringLiteral("/no-bus-here"), QStringLiteral("no-bus"));
    TNetworkManagerDialUp dialUp(none);
    const auto result = dial(dialUp);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Outcome, TDialOutcome::NoService);
    EXPECT_EQ(result->Error, QStringLiteral("the system bus cannot be reached"));
    // QDBusConnection keeps a named connection registered until it is disconnected by name. The
    // later tests therefore do not find "no-bus" already taken.
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

TEST(DialUpNetworkManager, DialsNothingWithoutADialUpConnection)
{
    FakeNetworkManager nm;
    QString error;
    // With only an ethernet connection, the choice is empty. No ActivateConnection call may reach
    // the mock.
    ASSERT_TRUE(nm.start(FakeNetworkManager::Activation::Connects, &error)) << qPrintable(error);
    ASSERT_FALSE(nm.addConnection(QStringLiteral("802-3-ethernet"), QStringLiteral("Wired"), 5, &error).isEmpty())
        << qPrintable(error);
    TNetworkManagerDialUp dialUp(nm.bus());
    const auto result = dial(dialUp);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Outcome, TDialOutcome::NothingToDial);
    EXPECT_TRUE(nm.calls(QStringLiteral("ActivateConnection")).isEmpty());
}

TEST(DialUpNetworkManager, DialsTheModemAndHangsItUp)
{
    FakeNetworkManager nm;
    QString error;
    ASSERT_TRUE(nm.start(FakeNetworkManager::Activation::Connects, &error)) << qPrintable(error);
    // The wired connection is newer (50) than the gsm one (40), yet the modem's gsm connection is
    // the one dialled.
    ASSERT_FALSE(nm.addConnection(QStringLiteral("802-3-ethernet"), QStringLiteral("Wired"), 50, &error).isEmpty());
    const QString mobile = nm.addConnection(QStringLiteral("gsm"), QStringLiteral("Mobile"), 40, &error);
    ASSERT_FALSE(mobile.isEmpty()) << qPrintable(error);
    const QString modem = nm.addModem(QStringLiteral("modem0"), mobile, &error);
    ASSERT_FALSE(modem.isEmpty()) << qPrintable(error);

    TNetworkManagerDialUp dialUp(nm.bus());
    const auto result = dial(dialUp);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Outcome, TDialOutcome::Dialled) << qPrintable(result->Error);
    EXPECT_EQ(result->Connection, QStringLiteral("Mobile"));
    // The handle is what HangUp later passes to DeactivateConnection. The call record checked
    // below shows the connection path, the modem's device path and "/" for the third argument.
    EXPECT_FALSE(result->Handle.isEmpty());
    // Asked on the modem that carries it.
    EXPECT_EQ(nm.calls(QStringLiteral("ActivateConnection")), QStringList{mobile + QStringLiteral(" ") + modem + QStringLiteral(" /")});

    const auto hungUp = hangUp(dialUp, *result);
    ASSERT_TRUE(hungUp);
    EXPECT_EQ(*hungUp, QString());
    // Exactly one DeactivateConnection call, and its only argument is the handle returned by the
    // dial.
    EXPECT_EQ(nm.calls(QStringLiteral("DeactivateConnection")), QStringList{result->Handle});
}

TEST(DialUpNetworkManager, SaysWhyAConnectionWasNotHungUp)
{
    FakeNetworkManager nm;
    QString error;
    ASSERT_TRUE(nm.start(FakeNetworkManager::Activation::Connects, &error)) << qPrintable(error);
    ASSERT_FALSE(nm.addConnection(QStringLiteral("pppoe"), QStringLiteral("DSL"), 1, &error).isEmpty());
    TNetworkManagerDialUp dialUp(nm.bus());
    const auto result = dial(dialUp);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->Outcome, TDialOutcome::Dialled) << qPrintable(result->Error);
    // NetworkManager ends but the bus stays, so the hang-up's call has no one to answer it. HangUp
    // must report an error rather than an empty text.
    nm.stopNetworkManager();
    const auto hungUp = hangUp(dialUp, *result);
    ASSERT_TRUE(hungUp);
    EXPECT_FALSE(hungUp->isEmpty()) << "NetworkManager went away: the connection may still be up";
}

TEST(DialUpNetworkManager, DialsPppOverEthernetOnTheDeviceNetworkManagerChooses)
{
    FakeNetworkManager nm;
    QString error;
    ASSERT_TRUE(nm.start(FakeNetworkManager::Activation::Connects, &error)) << qPrintable(error);
    const QString dsl = nm.addConnection(QStringLiteral("pppoe"), QStringLiteral("DSL"), 7, &error);
    ASSERT_FALSE(dsl.isEmpty()) << qPrintable(error);
    TNetworkManagerDialUp dialUp(nm.bus());
    const auto result = dial(dialUp);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Outcome, TDialOutcome::Dialled) << qPrintable(result->Error);
    EXPECT_EQ(result->Connection, QStringLiteral("DSL"));
    // A pppoe connection carried by no modem is activated with "/" as its device, which leaves the
    // choice of device to NetworkManager.
    EXPECT_EQ(nm.calls(QStringLiteral("ActivateConnection")), QStringList{dsl + QStringLiteral(" / /")});
}

TEST(DialUpNetworkManager, TellsWhyTheModemDidNotConnect)
{
    const struct {
        FakeNetworkManager::Activation activation;
        QString error;
    } cases[] = {
        {FakeNetworkManager::Activation::Fails, QStringLiteral("the login failed")},
        {FakeNetworkManager::Activation::Refused, QStringLiteral("The modem does not answer")},
    };
    // Each case has its own FakeNetworkManager, so the bus and the mock of one case end before the
    // next case starts.
    for (const auto& c : cases) {
        FakeNetworkManager nm;
        QString error;
        ASSERT_TRUE(nm.start(c.activation, &error)) << qPrintable(error);
        const QString mobile = nm.addConnection(QStringLiteral("gsm"), QStringLiteral("Mobile"), 1, &error);
        ASSERT_FALSE(nm.addModem(QStringLiteral("modem0"), mobile, &error).isEmpty()) << qPrintable(error);
        TNetworkManagerDialUp dialUp(nm.bus());
        const auto result = dial(dialUp);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->Outcome, TDialOutcome::Failed);
        EXPECT_EQ(result->Error, c.error);
        EXPECT_EQ(result->Connection, QStringLiteral("Mobile"));
        // A failed dial still names the connection it tried, but it has no handle that a hang-up
        // could close.
        EXPECT_TRUE(result->Handle.isEmpty());
    }
}

TEST(DialUpNetworkManager, GivesUpAModemThatNeverConnectsAndWithdrawsIt)
{
    FakeNetworkManager nm;
    QString error;
    ASSERT_TRUE(nm.start(FakeNetworkManager::Activation::Hangs, &error)) << qPrintable(error);
    ASSERT_FALSE(nm.addConnection(QStringLiteral("pppoe"), QStringLiteral("DSL"), 1, &error).isEmpty());
    TNetworkManagerDialUp dialUp(nm.bus());
    // The error text below, "within 1 s", shows that the deadline is given in milliseconds. The
    // activation hangs, so the dial fails once that deadline has passed.
    dialUp.setDialDeadline(1000);
    const auto result = dial(dialUp);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Outcome, TDialOutcome::Failed);
    EXPECT_EQ(result->Error, QStringLiteral("no connection within 1 s"));
    // The withdrawal may arrive after the result, so the test waits for exactly one
    // DeactivateConnection in the call record instead of checking at once.
    EXPECT_TRUE(waitUntil([&] { return nm.calls(QStringLiteral("DeactivateConnection")).size() == 1; }));
}

TEST(DialUpNetworkManager, LeavesAConnectionThatIsAlreadyUpAlone)
{
    FakeNetworkManager nm;
    QString error;
    ASSERT_TRUE(nm.start(FakeNetworkManager::Activation::Connects, &error)) << qPrintable(error);
    const QString dsl = nm.addConnection(QStringLiteral("pppoe"), QStringLiteral("DSL"), 1, &error);
    // The connection is brought up before the dial-up exists, so Dial finds it already active and
    // dials nothing.
    ASSERT_FALSE(nm.activateNow(dsl, &error).isEmpty()) << qPrintable(error);
    TNetworkManagerDialUp dialUp(nm.bus());
    const auto result = dial(dialUp);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Outcome, TDialOutcome::NothingToDial);
    EXPECT_EQ(nm.calls(QStringLiteral("ActivateConnection")).size(), 1); // the test's own
    // Nothing dialled here: hanging up closes nothing.
    EXPECT_EQ(hangUp(dialUp, *result), QString());
    // A NothingToDial result carries nothing to close, so the hang-up answers with an empty error
    // and sends no DeactivateConnection.
    EXPECT_TRUE(nm.calls(QStringLiteral("DeactivateConnection")).isEmpty());
}

TEST(DialUpNetworkManager, TwoCallersHearOneDial)
{
    FakeNetworkManager nm;
    QString error;
    ASSERT_TRUE(nm.start(FakeNetworkManager::Activation::Connects, &error)) << qPrintable(error);
    ASSERT_FALSE(nm.addConnection(QStringLiteral("pppoe"), QStringLiteral("DSL"), 1, &error).isEmpty());
    TNetworkManagerDialUp dialUp(nm.bus());
    std::optional<TDialResult> first, second;
    dialUp.Dial([&](const TDialResult& r) { first = r; });
    // The second Dial is made while the first is still pending. Both callbacks get the same handle
    // from a single ActivateConnection.
    dialUp.Dial([&](const TDialResult& r) { second = r; });
    ASSERT_TRUE(waitUntil([&] { return first && second; }));
    EXPECT_EQ(first->Outcome, TDialOutcome::Dialled);
    EXPECT_EQ(second->Handle, first->Handle);
    EXPECT_EQ(nm.calls(QStringLiteral("ActivateConnection")).size(), 1);
}
