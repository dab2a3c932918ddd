// The main program's side of the network companion, against a stand-in companion on the
// test's own session bus: values delivered, no companion, garbled answers, announcements.

#include "shell/propagation/k4_net_client.h"
#include "shell/main/tests/fake_net_companion.h"
#include "shell/main/tests/private_session_bus.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QTest>

#include <optional>

using namespace kivo::shell;
using kivo::test::waitUntil;

namespace {

class NetClient : public testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(bus.start()); }

    // One GetProp: its values, or its error in `error`.
    std::optional<TCompanionValues> getProp(TK4Net90& net)
    {
        bool answered = false;
        std::optional<TCompanionValues> result;
        error.clear();
        net.GetProp([&](const TCompanionValues& v) { result = v, answered = true; },
                    [&](const std::exception& e) { error = QString::fromUtf8(e.what()), answered = true; });
        EXPECT_TRUE(waitUntil([&] { return answered; }, 30000));
        return result;
    }
    std::optional<bool> updateProp(TK4Net90& net)
    {
        bool answered = false;
        std::optional<bool> result;
        error.clear();
        net.UpdateProp([&](bool success) { result = success, answered = true; },
                       [&](const std::exception& e) { error = QString::fromUtf8(e.what()), answered = true; });
        EXPECT_TRUE(waitUntil([&] { return answered; }, 30000));
        return result;
    }

    PrivateSessionBus bus;
    QString error;
};

TEST_F(NetClient, ReadsTheCompanionsValues)
{
    FakeNetCompanion companion;
    ASSERT_TRUE(companion.install());
    TK4Net90 net;
    EXPECT_EQ(getProp(net), (TCompanionValues{150, 145, 3}));

    // Values the companion could not read arrive as unknown, never as numbers.
    companion.values = {0, -999, -999};
    EXPECT_EQ(getProp(net), (TCompanionValues{std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_TRUE(error.isEmpty());
}

TEST_F(NetClient, AnUpdateAnswersWhenItHasEnded)
{
    FakeNetCompanion companion;
    ASSERT_TRUE(companion.install());
    // Longer than a call may take by the bus's default would still be fine; a short delay
    // shows the window is not held meanwhile.
    companion.updateDelayMs = 300;
    TK4Net90 net;
    bool answered = false;
    net.UpdateProp([&](bool) { answered = true; }, [&](const std::exception&) { answered = true; });
    EXPECT_FALSE(answered);
    EXPECT_TRUE(waitUntil([&] { return answered; }));

    companion.updateDelayMs = 0;
    companion.updateAnswer = {false};
    EXPECT_EQ(updateProp(net), false);
    companion.updateError = QStringLiteral("The bulletins could not be fetched");
    EXPECT_EQ(updateProp(net), std::nullopt);
    EXPECT_TRUE(error.contains(companion.updateError)) << qPrintable(error);
}

TEST_F(NetClient, NoCompanionIsAnError)
{
    TK4Net90 net;
    EXPECT_EQ(getProp(net), std::nullopt);
    EXPECT_TRUE(error.contains(QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))) << qPrintable(error);
    EXPECT_EQ(updateProp(net), std::nullopt);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(NetClient, GarbledAnswersAreErrors)
{
    FakeNetCompanion companion;
    ASSERT_TRUE(companion.install());
    TK4Net90 net;
    const QVariantList garbled[] = {
        {150, 145},                              // too few
        {150, 145, 3, 1},                        // too many
        {QStringLiteral("150"), 145, 3},         // a text
        {150.0, 145, 3},                         // a double
        {150u, 145, 3},                          // unsigned
        {},
    };
    for (const QVariantList& answer : garbled) {
        companion.values = answer;
        EXPECT_EQ(getProp(net), std::nullopt) << answer.size();
        EXPECT_TRUE(error.contains(QLatin1String("GetProp"))) << qPrintable(error);
    }
    const QVariantList updateGarbled[] = {{1}, {true, true}, {QStringLiteral("yes")}, {}};
    for (const QVariantList& answer : updateGarbled) {
        companion.updateAnswer = answer;
        EXPECT_EQ(updateProp(net), std::nullopt);
        EXPECT_TRUE(error.contains(QLatin1String("UpdateProp"))) << qPrintable(error);
    }
}

TEST_F(NetClient, HearsOnlyTheCompanionsAnnouncements)
{
    FakeNetCompanion companion;
    ASSERT_TRUE(companion.install());
    TK4Net90 net;
    ASSERT_TRUE(net.Listen());
    int heard = 0;
    QObject::connect(&net, &TK4Net90::announced, [&] { ++heard; });

    companion.announce();
    EXPECT_TRUE(waitUntil([&] { return heard == 1; }));
    // Another code is not an announcement of new values.
    companion.announce(701);
    // Anyone else on the bus sending the same signal is not the companion.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
    companion.announceOn(other);
    // The companion's next announcement arrives after both, so they were not taken.
    companion.announce();
    EXPECT_TRUE(waitUntil([&] { return heard >= 2; }));
    QTest::qWait(100);
    EXPECT_EQ(heard, 2);
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
}

// The companion as the bus starts it from an activation file: this test program run as
// NetCompanionStandIn.Run, which serves until its bus goes away.
const char* kStandInVar = "KIVO_NET_STAND_IN";

TEST(NetCompanionStandIn, Run)
{
    if (qEnvironmentVariableIsEmpty(kStandInVar))
        GTEST_SKIP() << "the companion that the bus starts in NetActivation";
    FakeNetCompanion companion;
    companion.values = {171, 160, 2};
    ASSERT_TRUE(companion.install());
    waitUntil([] { return !QDBusConnection::sessionBus().isConnected(); }, 60000);
}

TEST(NetActivation, ACallStartsTheCompanionWhenItIsNotRunning)
{
    // The activation file goes where the session bus looks for the user's own.
    const QString services = qEnvironmentVariable("XDG_DATA_HOME") + "/dbus-1/services";
    ASSERT_TRUE(QDir().mkpath(services));
    QFile file(services + "/" + kivo::bus::kNetCompanionService + ".service");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=\"%2\" --gtest_filter=NetCompanionStandIn.Run\n")
                   .arg(QLatin1String(kivo::bus::kNetCompanionService), QCoreApplication::applicationFilePath())
                   .toUtf8());
    file.close();
    qputenv(kStandInVar, "1");
    PrivateSessionBus bus;
    ASSERT_NO_FATAL_FAILURE(bus.start());
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(kivo::bus::kNetCompanionService).value());

    TK4Net90 net;
    bool answered = false;
    std::optional<TCompanionValues> values;
    QString error;
    net.GetProp([&](const TCompanionValues& v) { values = v, answered = true; },
                [&](const std::exception& e) { error = QString::fromUtf8(e.what()), answered = true; });
    ASSERT_TRUE(waitUntil([&] { return answered; }, 30000));
    EXPECT_EQ(values, (TCompanionValues{171, 160, 2})) << qPrintable(error);
    EXPECT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(kivo::bus::kNetCompanionService).value());
}

} // namespace
