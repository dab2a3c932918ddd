// What either end does with frames that a hostile or broken other end sends: lengths, counts
// and records that do not fit are refused, the connection ends, and nothing reaches a server
// object or a sink.

#include "platform/remote/remote_client.h"
#include "platform/remote/remote_members.h"
#include "platform/remote/remote_server.h"
#include "platform/remote/testkit/fake_radio_server.h"
#include "remote_test_support.h"

#include "tests/support/kivo_test_support.h"

#include <QTcpServer>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>

using namespace kivo;
using namespace kivo::remote;
using kivo::test::bytesOf;
using kivo::test::waitUntil;

namespace {

QByteArray lengthOnly(quint32 length)
{
    QByteArray b(4, '\0');
    qToLittleEndian(length, b.data());
    return b;
}

QByteArray call(std::uint8_t object, std::uint8_t member, const QByteArray& values)
{
    return wire::Writer(wire::ftCall).u32(7).u8(object).u8(member).raw(values).payload();
}

// A server in this process with a password; what its server objects were asked is kept.
struct HostileServer {
    com::ComPtr<testkit::FakeServer80> object;
    QList<SessionEnd> ended;
    int refused = 0;
    // After what its handlers use: the server ends its sessions when it goes, and is gone first.
    RemoteServer server;

    explicit HostileServer(RemoteServerSettings settings = {})
    {
        settings.port = 0;
        settings.limits.maxFrameBytes = 4096;
        server.setVerifier(PasswordVerifier::make(QStringLiteral("pw"), PasswordVerifier::kMinIterations));
        server.setServerObjectFactory([this](RemoteSession&) {
            object = com::ComPtr<testkit::FakeServer80>(new testkit::FakeServer80);
            return com::ComPtr<IK4Server80>(object.get());
        });
        QObject::connect(&server, &RemoteServer::sessionEnded, [this](RemoteSession*, SessionEnd why) { ended << why; });
        QObject::connect(&server, &RemoteServer::loginRefused, [this] { ++refused; });
        EXPECT_TRUE(server.listen(settings));
    }
    QStringList allCalls() const { return object ? object->calls + object->receiver->calls : QStringList(); }
};

struct HostileFrame {
    const char* name;
    QByteArray bytes; // sent as they are
};

} // namespace

class BeforeTheLogin : public ::testing::TestWithParam<HostileFrame> {};

TEST_P(BeforeTheLogin, TheConnectionIsClosedAndNoSessionStarts)
{
    HostileServer here;
    testsupport::RawConnection raw;
    ASSERT_TRUE(raw.connectTo(here.server.serverPort()));
    ASSERT_EQ(raw.readFrame()[0], wire::ftHello);
    raw.sendBytes(GetParam().bytes);
    EXPECT_TRUE(raw.waitForClose());
    EXPECT_TRUE(waitUntil([&] { return here.refused == 1; }));
    EXPECT_FALSE(here.object);
    EXPECT_TRUE(here.server.sessions().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BeforeTheLogin,
    ::testing::Values(
        // Larger than a login can be: no buffer is given to a stranger.
        HostileFrame{"length_over_the_login_limit", lengthOnly(100000)},
        HostileFrame{"length_zero", lengthOnly(0)},
        HostileFrame{"not_our_protocol", QByteArray("GET / HTTP/1.1\r\n\r\n")},
        HostileFrame{"a_call", wire::frame(call(members::objServer, members::smInquire, bytesOf({2, 3, 0, 0, 0, 0, 1, 1, 0, 0, 0})))},
        HostileFrame{"nonce_cut_short", wire::frame(wire::Writer(wire::ftLogin).raw(QByteArray(10, 'n')).payload())},
        HostileFrame{"proof_length_past_the_frame",
            wire::frame(wire::Writer(wire::ftLogin).raw(QByteArray(32, 'n')).u32(32).raw("abc").payload())},
        HostileFrame{"proof_longer_than_a_proof",
            wire::frame(wire::Writer(wire::ftLogin).raw(QByteArray(32, 'n')).bytes(QByteArray(64, 'p')).payload())},
        HostileFrame{"wrong_proof",
            wire::frame(wire::Writer(wire::ftLogin).raw(QByteArray(32, 'n')).bytes(QByteArray(32, 'p')).payload())}),
    [](const auto& info) { return std::string(info.param.name); });

// The right proof followed by anything more is no login: only the exact frame logs in.
TEST(TheLoginFrame, WithBytesAfterTheRightProofIsRefused)
{
    const struct {
        const char* name;
        QByteArray after;
        bool accepted;
    } cases[] = {
        {"nothing after the proof", {}, true},
        {"one byte after the proof", QByteArray(1, '\0'), false},
        {"a second proof's worth after it", QByteArray(PasswordVerifier::kKeyBytes, 'p'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostileServer here;
        testsupport::RawConnection raw;
        ASSERT_TRUE(raw.connectTo(here.server.serverPort()));
        EXPECT_EQ(raw.login(QStringLiteral("pw"), c.after), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(waitUntil([&] { return here.server.sessions().size() == 1; }));
            continue;
        }
        EXPECT_TRUE(raw.waitForClose());
        EXPECT_TRUE(waitUntil([&] { return here.refused == 1; }));
        EXPECT_FALSE(here.object);
        EXPECT_TRUE(here.server.sessions().isEmpty());
    }
}

class AfterTheLogin : public ::testing::TestWithParam<HostileFrame> {};

TEST_P(AfterTheLogin, TheSessionEndsAndNothingIsCalled)
{
    HostileServer here;
    testsupport::RawConnection raw;
    ASSERT_TRUE(raw.connectTo(here.server.serverPort()));
    ASSERT_TRUE(raw.login(QStringLiteral("pw")));
    raw.sendBytes(GetParam().bytes);
    EXPECT_TRUE(raw.waitForClose());
    ASSERT_TRUE(waitUntil([&] { return !here.ended.isEmpty(); }));
    EXPECT_EQ(here.ended.first(), SessionEnd::ProtocolError);
    EXPECT_TRUE(here.allCalls().isEmpty()) << qPrintable(here.allCalls().join('|'));
}

INSTANTIATE_TEST_SUITE_P(Cases, AfterTheLogin,
    ::testing::Values(
        HostileFrame{"length_over_the_limit", lengthOnly(4097) + QByteArray(4097, 'x')},
        HostileFrame{"unknown_frame_type", wire::frame("\x63")},
        HostileFrame{"a_second_login", wire::frame(wire::Writer(wire::ftLogin).raw(QByteArray(32, 'n')).bytes({}).payload())},
        HostileFrame{"unknown_object", wire::frame(call(9, 1, bytesOf({0})))},
        HostileFrame{"unknown_member", wire::frame(call(members::objReceiver, 77, bytesOf({0})))},
        HostileFrame{"call_id_cut_short", wire::frame(wire::Writer(wire::ftCall).u8(1).payload())},
        HostileFrame{"too_few_values", wire::frame(call(members::objReceiver, members::rmCommand, bytesOf({1, 1, 0, 0, 0, 0})))},
        HostileFrame{"too_many_values",
            wire::frame(call(members::objReceiver, members::rmRun, bytesOf({2, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0})))},
        HostileFrame{"text_where_a_number_belongs",
            wire::frame(call(members::objReceiver, members::rmSetFrequency, bytesOf({1, 2, 1, 0, 0, 0, '7'})))},
        // A memory record announced with 121 bytes of which 10 arrive.
        HostileFrame{"record_cut_short", wire::frame(call(members::objReceiver, members::rmSetMemory,
                                             bytesOf({2, 1, 5, 0, 0, 0, 3, 121, 0, 0, 0}) + QByteArray(10, 'm')))},
        HostileFrame{"length_beyond_any_frame", wire::frame(call(members::objReceiver, members::rmSetAllMemories,
                                                   bytesOf({1, 3, 0xFF, 0xFF, 0xFF, 0x7F})))},
        HostileFrame{"bytes_after_the_values",
            wire::frame(call(members::objReceiver, members::rmRun, bytesOf({1, 1, 1, 0, 0, 0, 0xEE})))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AfterTheLoginRaw, AValidCallIsAnswered)
{
    HostileServer here;
    testsupport::RawConnection raw;
    ASSERT_TRUE(raw.connectTo(here.server.serverPort()));
    ASSERT_TRUE(raw.login(QStringLiteral("pw")));
    raw.sendFrame(call(members::objServer, members::smCheckAlive, bytesOf({1, 1, 3, 0, 0, 0})));
    const QByteArray reply = raw.readFrame();
    ASSERT_EQ(reply, wire::Writer(wire::ftReply).u32(7).i32(com::S_OK).values({}).payload());
    EXPECT_EQ(here.allCalls(), QStringList{QStringLiteral("CheckAlive 3")});
}

TEST(StrangersAtTheDoor, AConnectionThatDoesNotLogInInTimeIsClosed)
{
    RemoteServerSettings settings;
    settings.times.loginTimeoutMs = 300;
    HostileServer here(settings);
    testsupport::RawConnection raw;
    ASSERT_TRUE(raw.connectTo(here.server.serverPort()));
    EXPECT_EQ(raw.readFrame()[0], wire::ftHello);
    EXPECT_TRUE(raw.waitForClose(3000));
    EXPECT_EQ(here.refused, 1);
}

TEST(StrangersAtTheDoor, WhenEverySlotIsTakenTheOldestStrangerMakesRoom)
{
    RemoteServerSettings settings;
    settings.limits.maxPendingLogins = 3;
    HostileServer here(settings);
    QList<QString> turnedAway;
    QObject::connect(&here.server, &RemoteServer::connectionRefused,
        [&](const QHostAddress& peer, const QString& why) { turnedAway << peer.toString() + ": " + why; });
    std::vector<std::unique_ptr<testsupport::RawConnection>> waiting;
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(std::make_unique<testsupport::RawConnection>());
        ASSERT_TRUE(waiting.back()->connectTo(here.server.serverPort(), QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i))));
        ASSERT_EQ(waiting.back()->readFrame()[0], wire::ftHello);
    }
    testsupport::RawConnection newcomer;
    ASSERT_TRUE(newcomer.connectTo(here.server.serverPort()));
    EXPECT_EQ(newcomer.readFrame()[0], wire::ftHello);
    EXPECT_TRUE(waiting.front()->waitForClose());
    EXPECT_EQ(turnedAway, QList<QString>{QStringLiteral("127.0.0.2: all 3 login slots are taken")});
    EXPECT_TRUE(newcomer.login(QStringLiteral("pw")));
}

TEST(StrangersAtTheDoor, OneAddressHoldsFourSlotsAndItsFifthPushesOutItsOwnOldest)
{
    // The radio server's limits as they are: no login ends the waiting ones in the meantime.
    RemoteServerSettings settings;
    settings.times.loginTimeoutMs = 10 * 60 * 1000;
    HostileServer here(settings);
    QList<QString> turnedAway;
    QObject::connect(&here.server, &RemoteServer::connectionRefused,
        [&](const QHostAddress& peer, const QString& why) { turnedAway << peer.toString() + ": " + why; });
    const QHostAddress stranger(QStringLiteral("127.0.0.2"));
    std::vector<std::unique_ptr<testsupport::RawConnection>> waiting;
    for (int i = 0; i < 5; ++i) {
        waiting.push_back(std::make_unique<testsupport::RawConnection>());
        ASSERT_TRUE(waiting.back()->connectTo(here.server.serverPort(), stranger));
        ASSERT_EQ(waiting.back()->readFrame()[0], wire::ftHello) << "connection " << i + 1;
        // Four wait side by side; only the fifth pushes one out.
        EXPECT_EQ(turnedAway.size(), i < 4 ? 0 : 1) << "connection " << i + 1;
    }
    // The oldest goes, never a newer one.
    EXPECT_TRUE(waiting.front()->waitForClose());
    EXPECT_EQ(turnedAway, QList<QString>{QStringLiteral("127.0.0.2: 4 connections from this address wait for a login")});
    for (std::size_t i = 1; i < waiting.size(); ++i)
        EXPECT_EQ(waiting[i]->socket().state(), QAbstractSocket::ConnectedState) << "connection " << i + 1;
    EXPECT_TRUE(waiting[3]->login(QStringLiteral("pw"))) << "the newest before the fifth is still served";
}

// ---- A hostile server -----------------------------------------------------------------------

namespace {

// A server that greets with `hello`, accepts any login, and sends `event` and then `reply`
// (given the call's id) for every call.
class RawServer {
public:
    QByteArray hello = wire::Writer(wire::ftHello)
                           .raw(QByteArray(wire::kMagic, wire::kMagicBytes))
                           .u8(wire::kProtocolVersion)
                           .u8(0)
                           .bytes({})
                           .i32(0)
                           .raw(QByteArray(wire::kNonceBytes, 's'))
                           .payload();
    std::function<QByteArray(quint32 callId)> reply;
    QByteArray event;

    RawServer()
    {
        listener_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&listener_, &QTcpServer::newConnection, [this] {
            socket_ = listener_.nextPendingConnection();
            socket_->write(wire::frame(hello));
            QObject::connect(socket_, &QIODevice::readyRead, [this] { read(); });
        });
    }
    quint16 port() const { return listener_.serverPort(); }

private:
    void read()
    {
        buffer_ += socket_->readAll();
        while (buffer_.size() >= 4) {
            const auto length = qFromLittleEndian<quint32>(buffer_.constData());
            if (buffer_.size() < 4 + static_cast<qsizetype>(length))
                return;
            const QByteArray payload = buffer_.mid(4, length);
            buffer_.remove(0, 4 + length);
            if (payload[0] == wire::ftLogin) {
                socket_->write(wire::frame(wire::Writer(wire::ftLoginAnswer).u8(wire::laAccepted).u8(0).bytes({}).payload()));
            } else if (payload[0] == wire::ftCall) {
                if (!event.isEmpty())
                    socket_->write(wire::frame(event));
                if (reply)
                    socket_->write(wire::frame(reply(qFromLittleEndian<quint32>(payload.constData() + 1))));
            }
        }
    }

    QTcpServer listener_;
    QTcpSocket* socket_ = nullptr;
    QByteArray buffer_;
};

// The raw server on a thread of its own: the client blocks its own thread while it waits.
class RawServerThread : public QThread {
public:
    QByteArray hello = RawServer().hello;
    std::function<QByteArray(quint32 callId)> reply;
    QByteArray event;

    ~RawServerThread() override
    {
        quit();
        wait();
    }
    quint16 start()
    {
        QThread::start();
        waitUntil([this] { return port_.load() != 0; });
        return port_.load();
    }

protected:
    void run() override
    {
        RawServer server;
        server.hello = hello;
        server.reply = reply;
        server.event = event;
        port_ = server.port();
        exec();
    }

private:
    std::atomic<quint16> port_{0};
};

RemoteClientOptions options(quint16 port)
{
    RemoteClientOptions o;
    o.port = port;
    o.times.loginTimeoutMs = 2000;
    o.times.callTimeoutMs = 2000;
    return o;
}

} // namespace

TEST(AHostileServer, AGreetingThatIsNotOursOrAsksForEndlessWorkIsRefused)
{
    const QByteArray nonce(wire::kNonceBytes, 's');
    const QList<QByteArray> greetings{
        wire::Writer(wire::ftHello).raw("NOTKIVO!").u8(1).u8(0).bytes({}).i32(0).raw(nonce).payload(),
        wire::Writer(wire::ftHello).raw(QByteArray(wire::kMagic, 8)).u8(9).u8(0).bytes({}).i32(0).raw(nonce).payload(),
        // A password with fifty million rounds of hashing.
        wire::Writer(wire::ftHello).raw(QByteArray(wire::kMagic, 8)).u8(1).u8(1).bytes(QByteArray(16, 's')).i32(50000000).raw(nonce).payload(),
        wire::Writer(wire::ftHello).raw(QByteArray(wire::kMagic, 8)).u8(1).u8(1).bytes(QByteArray(3, 's')).i32(4096).raw(nonce).payload(),
        wire::Writer(wire::ftHello).raw(QByteArray(wire::kMagic, 8)).u8(1).u8(0).bytes({}).i32(0).raw(nonce.left(5)).payload(),
    };
    for (const QByteArray& hello : greetings) {
        RawServerThread server;
        server.hello = hello;
        const quint16 port = server.start();
        RemoteClient client;
        EXPECT_FALSE(client.connectToServer(options(port))) << hello.toHex().constData();
    }
}

TEST(AHostileServer, ARecordOfTheWrongSizeEndsTheConnection)
{
    RawServerThread server;
    server.reply = [](quint32 id) {
        wire::Values out{QByteArray(100, 'r')}; // an event record is 2952 bytes
        for (int i = 0; i < TNCBResult::kPacketCount; ++i)
            out << QByteArray();
        return wire::Writer(wire::ftReply).u32(id).i32(0).values(out).payload();
    };
    RemoteClient client;
    ASSERT_TRUE(client.connectToServer(options(server.start())));
    ASSERT_EQ(client.login({}), LoginResult::Accepted);
    std::optional<ClientEnd> ended;
    QObject::connect(&client, &RemoteClient::disconnected, [&](ClientEnd why) { ended = why; });
    TNCBResult ncb;
    EXPECT_EQ(client.server()->NCB(&ncb), RPC_E_INVALID_DATA);
    EXPECT_EQ(ncb, TNCBResult{});
    ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }));
    EXPECT_EQ(*ended, ClientEnd::ProtocolError);
}

TEST(AHostileServer, AnAudioPacketWhoseSizeDisagreesEndsTheConnection)
{
    RawServerThread server;
    server.event = wire::Writer(wire::ftEvent)
                       .u8(members::sinkServer)
                       .u8(members::seOnAudio)
                       .values({QByteArray(64, 'a'), std::int32_t{100000}})
                       .payload();
    RemoteClient client;
    ASSERT_TRUE(client.connectToServer(options(server.start())));
    ASSERT_EQ(client.login({}), LoginResult::Accepted);
    std::optional<ClientEnd> ended;
    QObject::connect(&client, &RemoteClient::disconnected, [&](ClientEnd why) { ended = why; });
    EXPECT_EQ(client.server()->CheckAlive(0), RPC_E_INVALID_DATA);
    ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }));
    EXPECT_EQ(*ended, ClientEnd::ProtocolError);
}
