// Strangers at the radio server's door: connections that never log in, listeners beyond the
// one served, and servers that turn a client away. The server runs in remote_test_peer; the
// strangers are opened here, from other loopback addresses standing for other computers.

#include "platform/remote/remote_client.h"
#include "remote_test_support.h"

#include "tests/support/kivo_test_support.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

using namespace kivo;
using namespace kivo::remote;
using kivo::remote::testsupport::Peer;
using kivo::remote::testsupport::RawConnection;
using kivo::test::waitUntil;

namespace {

constexpr int kDeadlineMs = 30000;

QStringList strangerPeerServer(const QStringList& more = {})
{
    return QStringList{"serve", "--port", "0", "--password", "pw"} + more;
}

struct StrangerCase {
    const char* name;
    // Where the strangers connect from, taken in turn.
    QStringList sources;
    // Whether they keep opening new connections while the listener logs in.
    bool keepOpening;
};

class StrangersHoldEveryLoginSlot : public ::testing::TestWithParam<StrangerCase> {};

TEST_P(StrangersHoldEveryLoginSlot, AListenerStillLogsIn)
{
    const StrangerCase& c = GetParam();
    Peer server(strangerPeerServer());
    const quint16 port = server.waitForPort();
    ASSERT_NE(port, 0);

    std::deque<std::unique_ptr<RawConnection>> strangers;
    int opened = 0;
    const auto openOne = [&] {
        auto raw = std::make_unique<RawConnection>();
        if (raw->connectTo(port, QHostAddress(c.sources[opened++ % c.sources.size()])))
            strangers.push_back(std::move(raw));
        while (strangers.size() > 32)
            strangers.pop_front();
    };
    // Every slot taken (eight by default), each greeted, none logging in.
    for (int i = 0; i < 8; ++i) {
        openOne();
        ASSERT_EQ(strangers.back()->readFrame(kDeadlineMs).left(1), QByteArray(1, char(wire::ftHello)));
    }
    QTimer more;
    QObject::connect(&more, &QTimer::timeout, openOne);
    if (c.keepOpening)
        more.start(5);

    Peer listener({"client", "--host", "127.0.0.1", "--port", QString::number(port), "--password", "pw", "--script", "login"});
    EXPECT_EQ(listener.waitForLine(QStringLiteral("LOGIN"), kDeadlineMs), QStringLiteral("LOGIN Accepted"))
        << qPrintable(listener.lines().join('\n'));
    more.stop();
    EXPECT_FALSE(server.waitForLine(QStringLiteral("SESSION 1 STARTED Full"), kDeadlineMs).isEmpty());
    // Each stranger pushed out is written down.
    EXPECT_FALSE(server.waitForLine(QStringLiteral("TURNED AWAY"), kDeadlineMs).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, StrangersHoldEveryLoginSlot,
    ::testing::Values(
        // Two other computers, each opening connection after connection.
        StrangerCase{"other_computers_keep_opening", {"127.0.0.2", "127.0.0.3"}, true},
        StrangerCase{"one_other_computer_keeps_opening", {"127.0.0.2"}, true},
        // Strangers on the listener's own computer, which cannot be told apart from him.
        StrangerCase{"the_listeners_own_address", {"127.0.0.1"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ListenersBeyondTheServedOne, OnlySoManyMayInquireAndTheNextIsToldTheServerIsBusy)
{
    Peer server(strangerPeerServer({"--single", "--inquire-sessions", "2"}));
    const quint16 port = server.waitForPort();
    ASSERT_NE(port, 0);
    std::vector<std::unique_ptr<RawConnection>> listeners;
    const auto logIn = [&] {
        listeners.push_back(std::make_unique<RawConnection>());
        EXPECT_TRUE(listeners.back()->connectTo(port));
        listeners.back()->login(QStringLiteral("pw"));
        return listeners.back()->lastLoginAnswer();
    };
    EXPECT_EQ(logIn(), wire::laAccepted);
    EXPECT_FALSE(server.waitForLine(QStringLiteral("SESSION 1 STARTED Full"), kDeadlineMs).isEmpty());
    EXPECT_EQ(logIn(), wire::laAccepted);
    EXPECT_EQ(logIn(), wire::laAccepted);
    EXPECT_FALSE(server.waitForLine(QStringLiteral("SESSION 3 STARTED InquireOnly"), kDeadlineMs).isEmpty());
    EXPECT_EQ(logIn(), wire::laBusy);
    EXPECT_FALSE(server.waitForLine(QStringLiteral("TURNED AWAY 127.0.0.1: 2 sessions with Inquire only"), kDeadlineMs).isEmpty())
        << qPrintable(server.lines().join('\n'));
    // One leaves: there is room for the next again.
    listeners[1].reset();
    EXPECT_FALSE(server.waitForLine(QStringLiteral("SESSION 2 ENDED"), kDeadlineMs).isEmpty());
    EXPECT_EQ(logIn(), wire::laAccepted);
}

TEST(AServerThatTurnsTheClientAway, IsReportedAsClosingBeforeItsGreeting)
{
    // A server that closes every connection as soon as it has taken it.
    Peer door({"-c", "import socket\n"
                     "s = socket.socket()\n"
                     "s.bind(('127.0.0.1', 0))\n"
                     "s.listen()\n"
                     "print('LISTENING', s.getsockname()[1], flush=True)\n"
                     "while True:\n"
                     "    s.accept()[0].close()\n"},
        QStringLiteral("python3"));
    RemoteClientOptions options;
    options.port = door.waitForPort();
    ASSERT_NE(options.port, 0);
    options.times.loginTimeoutMs = kDeadlineMs;
    RemoteClient client;
    EXPECT_FALSE(client.connectToServer(options));
    EXPECT_EQ(client.errorString(), QStringLiteral("The server closed the connection before its greeting"));
}

} // namespace
