// The remote layer between two processes on loopback: the radio server in remote_test_peer and
// the client here, or the server here and the client in remote_test_peer.

#include "receiver/K4Receiver90LIB_TLB.h"
#include "platform/remote/remote_client.h"
#include "platform/remote/remote_members.h"
#include "platform/remote/remote_server.h"
#include "platform/remote/testkit/fake_radio_server.h"
#include "remote_test_support.h"

#include "tests/support/kivo_test_support.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>

using namespace kivo;
using namespace kivo::remote;
using kivo::remote::testsupport::Peer;
using kivo::test::waitUntil;

namespace {

// The client's sinks: what arrived, in order.
class RecordingSinks final : public com::ComImplements<drivers::IK4Receiver90Events, IK4Server80Events> {
public:
    QStringList events;
    QList<QByteArray> audio;

    HRESULT Signal(std::int32_t Level) override { return add(QStringLiteral("Signal %1").arg(Level)); }
    HRESULT Notify(std::int32_t Kind, std::int32_t Id, std::int32_t Value) override
    {
        return add(QStringLiteral("Notify %1 %2 %3").arg(Kind).arg(Id).arg(Value));
    }
    HRESULT Message(std::int32_t Kind, const QString& Text) override
    {
        return add(QStringLiteral("Message %1 %2").arg(Kind).arg(Text));
    }
    HRESULT OnAudio(const QByteArray& Value, std::int32_t Size) override
    {
        if (Value.size() != Size)
            return com::E_INVALIDARG;
        audio << Value;
        return com::S_OK;
    }
    HRESULT OnAlive(std::int32_t) override { return com::S_OK; }

private:
    HRESULT add(const QString& e)
    {
        events << e;
        return com::S_OK;
    }
};

RemoteClientOptions optionsFor(quint16 port)
{
    RemoteClientOptions o;
    o.port = port;
    o.times.heartbeatMs = 200;
    o.times.deadAfterMs = 3000;
    return o;
}

QStringList peerServer(const QStringList& more = {})
{
    return QStringList{"serve", "--port", "0", "--password", "pw", "--heartbeat", "200", "--dead", "3000"} + more;
}

// A client logged in to a peer server.
struct Connected {
    RemoteClient client;
    com::ComPtr<IK4Server80> server;

    Connected(quint16 port, const QString& password = QStringLiteral("pw"), RemoteClientOptions options = {})
    {
        if (options.port == kDefaultServerPort)
            options = optionsFor(port);
        if (client.connectToServer(options) && client.login(password) == LoginResult::Accepted)
            server = client.server();
    }
};

} // namespace

TEST(RemoteAcrossProcesses, AWrongPasswordIsRefusedAndNothingIsServedBeforeALogin)
{
    Peer peer(peerServer());
    const quint16 port = peer.waitForPort();
    ASSERT_NE(port, 0);

    RemoteClient client;
    ASSERT_TRUE(client.connectToServer(optionsFor(port))) << qPrintable(client.errorString());
    EXPECT_TRUE(client.loginNeeded());
    EXPECT_EQ(client.login(QStringLiteral("Pw")), LoginResult::Refused);
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.server());
    EXPECT_FALSE(peer.waitForLine(QStringLiteral("REFUSED")).isEmpty());

    // A stranger that calls before any login is cut off without an answer.
    testsupport::RawConnection raw;
    ASSERT_TRUE(raw.connectTo(port));
    EXPECT_EQ(raw.readFrame()[0], wire::ftHello);
    raw.sendFrame(wire::Writer(wire::ftCall).u32(1).u8(members::objServer).u8(members::smActivate)
                      .values({std::int32_t{1}, QStringLiteral("intruder")}).payload());
    EXPECT_TRUE(raw.waitForClose());

    // The right password opens a session; no call has reached a server object before it.
    Connected ok(port);
    ASSERT_TRUE(ok.server);
    EXPECT_TRUE(ok.client.isConnected());
    ok.client.disconnectFromServer();
    EXPECT_EQ(peer.waitForLine(QStringLiteral("CALLS 1")), QStringLiteral("CALLS 1 "));
    EXPECT_EQ(peer.lines().filter(QStringLiteral("STARTED")).size(), 1);
}

TEST(RemoteAcrossProcesses, TheReceiverIsDrivenThroughTheServerAndItsEventsComeBack)
{
    Peer peer(peerServer());
    Connected c(peer.waitForPort());
    ASSERT_TRUE(c.server);

    QString radioName;
    std::int32_t platform = 0;
    bool loginNeeded = false;
    QByteArray streamFormat;
    const QByteArray wanted(129, '\x11');
    ASSERT_EQ(c.server->Inquire(&radioName, &platform, &loginNeeded, wanted, true, &streamFormat), com::S_OK);
    EXPECT_EQ(radioName, QStringLiteral("DCOM Radio 1"));
    EXPECT_EQ(platform, 1);
    EXPECT_TRUE(loginNeeded);
    EXPECT_EQ(streamFormat, wanted);

    com::ComPtr<drivers::IK4Receiver90> receiver;
    ASSERT_EQ(c.server->QueryInterface(drivers::IK4Receiver90::IID, receiver.put()), com::S_OK);
    com::ComPtr<RecordingSinks> sinks(new RecordingSinks);
    EXPECT_EQ(receiver->SetInstanceName(QStringLiteral("DCOM Radio 1")), com::S_OK);
    EXPECT_EQ(receiver->Attach(sinks.get()), com::S_OK);
    EXPECT_EQ(c.server->Activate(1, QStringLiteral("listener")), com::S_OK);

    QByteArray state;
    ASSERT_EQ(receiver->GetState(&state), com::S_OK);
    ASSERT_EQ(state.size(), testkit::FakeReceiver::kStateBytes);
    EXPECT_EQ(static_cast<unsigned char>(state[310013]), 310013 % 251);

    ASSERT_EQ(receiver->SetFrequency(6000000), com::S_OK);
    // Events never arrive inside a call: they wait for the event loop.
    EXPECT_TRUE(sinks->events.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return sinks->events.size() == 3; }));
    EXPECT_EQ(sinks->events,
        (QStringList{"Notify 0 2 6000000", "Signal 42", "Message 0 Tuned to 6000000 Hz"}));

    std::int32_t frequency = 0;
    EXPECT_EQ(receiver->GetFrequency(&frequency), com::S_OK);
    EXPECT_EQ(frequency, 6000000);
    // A failure result of the driver comes back as it is.
    EXPECT_EQ(receiver->SetFrequency(-1), com::E_INVALIDARG);
    QByteArray memories;
    EXPECT_EQ(receiver->GetAllMemories(&memories), com::S_OK);
    EXPECT_EQ(memories.size(), 121000);
    QString text;
    EXPECT_EQ(receiver->GetModelShortName(&text), com::S_OK);
    EXPECT_EQ(text, QStringLiteral("R8B"));

    EXPECT_EQ(receiver->Detach(), com::S_OK);
    EXPECT_EQ(c.server->Activate(0, QString()), com::S_OK);
    c.client.disconnectFromServer();
    EXPECT_EQ(peer.waitForLine(QStringLiteral("CALLS 1")),
        QStringLiteral("CALLS 1 Inquire 129 1|QueryInterface IK4Receiver90|Activate 1 listener|Activate 0 |"
                       "SetInstanceName DCOM Radio 1|Attach sink|GetState|SetFrequency 6000000|SetFrequency -1|Detach"));
    // Calls after the goodbye fail without reaching anything.
    EXPECT_EQ(receiver->Run(1), RPC_E_DISCONNECTED);
}

TEST(RemoteAcrossProcesses, AudioComesByCallbacksAndTheEventBlockByPolling)
{
    Peer peer(peerServer({"--audio-bytes", "512", "--audio-interval", "5"}));
    Connected c(peer.waitForPort());
    ASSERT_TRUE(c.server);

    com::ComPtr<RecordingSinks> sinks(new RecordingSinks);
    ASSERT_EQ(c.server->ConnectServer(sinks.get()), com::S_OK);
    ASSERT_EQ(c.server->ActivateAudio(1), com::S_OK);
    ASSERT_TRUE(waitUntil([&] { return sinks->audio.size() >= 20; }));
    ASSERT_EQ(c.server->ActivateAudio(0), com::S_OK);
    // Packets arrive whole and in the order they were captured.
    for (qsizetype i = 0; i < sinks->audio.size(); ++i) {
        ASSERT_EQ(sinks->audio[i].size(), 512);
        EXPECT_EQ(static_cast<unsigned char>(sinks->audio[i][0]), (i * 512) % 256);
    }
    EXPECT_EQ(c.server->DisconnectServer(), com::S_OK);

    // Polling, while blocking and without.
    TNCBResult ncb;
    EXPECT_EQ(c.server->NCB(&ncb), com::S_OK);
    EXPECT_EQ(ncb, TNCBResult{});
    std::optional<TNCBResult> polled;
    QObject::connect(&c.client, &RemoteClient::ncbDone, [&](HRESULT hr, const TNCBResult& r) {
        EXPECT_EQ(hr, com::S_OK);
        polled = r;
    });
    EXPECT_TRUE(c.client.pollNcb());
    EXPECT_TRUE(c.client.ncbPending());
    EXPECT_FALSE(c.client.pollNcb()); // one poll at a time
    ASSERT_TRUE(waitUntil([&] { return polled.has_value(); }));
    EXPECT_FALSE(c.client.ncbPending());
    EXPECT_EQ(*polled, TNCBResult{});
}

TEST(RemoteAcrossProcesses, ACallThatGetsNoAnswerInTimeFailsAndTheNextOneWorks)
{
    // The server holds SetOptions until the gate file comes, so that call cannot be answered in
    // time however fast or slow the machine is.
    const QString gate = kivo::test::homeFolder() + QStringLiteral("/options-gate");
    Peer peer(peerServer({"--hold-options", gate}));
    RemoteClientOptions options = optionsFor(peer.waitForPort());
    // Long enough for any answer on a busy machine (the held call takes all of it), and within
    // the time after which a silent server counts as gone.
    options.times.callTimeoutMs = 6000;
    Connected c(options.port, QStringLiteral("pw"), options);
    ASSERT_TRUE(c.server);
    com::ComPtr<drivers::IK4Receiver90> receiver;
    ASSERT_EQ(c.server->QueryInterface(drivers::IK4Receiver90::IID, receiver.put()), com::S_OK);

    EXPECT_EQ(receiver->SetOptions(QStringLiteral("slow")), RPC_E_TIMEOUT);
    EXPECT_TRUE(c.client.isConnected());
    // The server finishes the held call: its late answer comes first on the line and is not
    // taken for the next call's.
    QFile(gate).open(QIODevice::WriteOnly);
    QString about;
    EXPECT_EQ(receiver->GetAboutText(&about), com::S_OK);
    EXPECT_EQ(about, QStringLiteral("A receiver for tests"));
    EXPECT_TRUE(c.client.isConnected());
}

TEST(RemoteAcrossProcesses, AClientWaitingLongerThanTheDeadTimeForAnAnswerIsNotTakenForGone)
{
    // The server answers SetOptions after 5 s with its thread free meanwhile; it takes a client
    // it has heard nothing from for 3 s for gone. The waiting client keeps its heartbeat going.
    Peer peer(peerServer({"--slow-options", "5000"}));
    RemoteClientOptions options = optionsFor(peer.waitForPort());
    options.times.callTimeoutMs = 60000;
    Connected c(options.port, QStringLiteral("pw"), options);
    ASSERT_TRUE(c.server);
    com::ComPtr<drivers::IK4Receiver90> receiver;
    ASSERT_EQ(c.server->QueryInterface(drivers::IK4Receiver90::IID, receiver.put()), com::S_OK);

    EXPECT_EQ(receiver->SetOptions(QStringLiteral("slow")), com::S_OK);
    EXPECT_TRUE(c.client.isConnected());
    QString about;
    EXPECT_EQ(receiver->GetAboutText(&about), com::S_OK);
    EXPECT_TRUE(peer.lines().filter(QStringLiteral("ENDED")).isEmpty()) << qPrintable(peer.lines().join('\n'));
}

TEST(RemoteAcrossProcesses, ASecondClientIsAnsweredWithInquireOnly)
{
    Peer peer(peerServer({"--single"}));
    const quint16 port = peer.waitForPort();
    Connected first(port);
    ASSERT_TRUE(first.server);
    Connected second(port);
    ASSERT_TRUE(second.server);
    EXPECT_FALSE(peer.waitForLine(QStringLiteral("SESSION 2 STARTED InquireOnly")).isEmpty());

    QString name;
    std::int32_t platform = 0;
    bool loginNeeded = false;
    QByteArray format;
    EXPECT_EQ(second.server->Inquire(&name, &platform, &loginNeeded, {}, false, &format), com::S_OK);
    EXPECT_EQ(platform, 1);
    com::ComPtr<drivers::IK4Receiver90> receiver;
    EXPECT_EQ(second.server->QueryInterface(drivers::IK4Receiver90::IID, receiver.put()), com::E_ACCESSDENIED);
    EXPECT_EQ(second.server->Activate(1, QStringLiteral("second")), com::E_ACCESSDENIED);
    TNCBResult ncb;
    EXPECT_EQ(second.server->NCB(&ncb), com::E_ACCESSDENIED);
    EXPECT_FALSE(second.client.pollNcb());
    // The first client is served as before.
    EXPECT_EQ(first.server->Activate(1, QStringLiteral("first")), com::S_OK);

    second.client.disconnectFromServer();
    EXPECT_EQ(peer.waitForLine(QStringLiteral("CALLS 2")), QStringLiteral("CALLS 2 Inquire 0 0"));
}

TEST(RemoteAcrossProcesses, AServerThatStopsAnsweringIsNoticedByTheHeartbeat)
{
    Peer peer(peerServer());
    RemoteClientOptions options = optionsFor(peer.waitForPort());
    options.times.heartbeatMs = 100;
    options.times.deadAfterMs = 700;
    Connected c(options.port, QStringLiteral("pw"), options);
    ASSERT_TRUE(c.server);
    std::optional<ClientEnd> ended;
    QObject::connect(&c.client, &RemoteClient::disconnected, [&](ClientEnd why) { ended = why; });

    ::kill(static_cast<pid_t>(peer.pid()), SIGSTOP);
    EXPECT_TRUE(waitUntil([&] { return ended.has_value(); }));
    ::kill(static_cast<pid_t>(peer.pid()), SIGCONT);
    ASSERT_TRUE(ended);
    EXPECT_EQ(*ended, ClientEnd::Vanished);
    EXPECT_FALSE(c.client.isConnected());
    EXPECT_EQ(c.server->CheckAlive(1), RPC_E_DISCONNECTED);
}

// ---- The server here, the client in the peer ------------------------------------------------

namespace {

struct ServerHere {
    QList<com::ComPtr<testkit::FakeServer80>> objects;
    QList<std::pair<quint64, SessionEnd>> ended;
    qint64 droppedAtEnd = 0;
    // After what its handlers use: the server ends its sessions when it goes, and is gone first.
    RemoteServer server;

    explicit ServerHere(RemoteServerSettings settings = {}, int audioBytes = 2048, int audioIntervalMs = 10)
    {
        settings.port = 0;
        server.setVerifier(PasswordVerifier::make(QStringLiteral("pw"), PasswordVerifier::kMinIterations));
        server.setServerObjectFactory([this, audioBytes, audioIntervalMs](RemoteSession&) {
            com::ComPtr<testkit::FakeServer80> object(new testkit::FakeServer80);
            object->audioPacketBytes = audioBytes;
            object->audioIntervalMs = audioIntervalMs;
            objects << object;
            return com::ComPtr<IK4Server80>(object.get());
        });
        QObject::connect(&server, &RemoteServer::sessionEnded, [this](RemoteSession* s, SessionEnd why) {
            ended << std::pair{s->id(), why};
            droppedAtEnd = s->droppedAudioPackets();
            // What a server object does when its client is gone: audio off, serving stopped.
            s->serverObject()->ActivateAudio(0);
            s->serverObject()->Activate(0, QString());
        });
        EXPECT_TRUE(server.listen(settings)) << qPrintable(server.errorString());
    }
    QStringList clientArguments(const QString& script, const QStringList& more = {}) const
    {
        return QStringList{"client", "--host", "127.0.0.1", "--port", QString::number(server.serverPort()),
                   "--password", "pw", "--script", script}
            + more;
    }
};

} // namespace

TEST(RemoteServerWithPeerClients, AClientKilledMidStreamEndsItsSessionAndTheServerGoesOn)
{
    ServerHere here;
    {
        Peer client(here.clientArguments(QStringLiteral("stream")));
        ASSERT_FALSE(client.waitForLine(QStringLiteral("AUDIO 50")).isEmpty());
        client.process().kill();
        ASSERT_TRUE(waitUntil([&] { return !here.ended.isEmpty(); }));
    }
    EXPECT_EQ(here.ended.first().second, SessionEnd::ClosedByClient);
    EXPECT_TRUE(here.server.sessions().isEmpty());
    // The stop sequence ran, and the server object no longer has a client to send to.
    EXPECT_TRUE(here.objects.first()->calls.endsWith(QStringLiteral("Activate 0 ")));
    const qint64 failedBefore = here.objects.first()->audioFailed;
    here.objects.first()->transmit();
    EXPECT_EQ(here.objects.first()->audioFailed, failedBefore + 1);

    Peer next(here.clientArguments(QStringLiteral("login")));
    EXPECT_EQ(next.waitForExit(), 0);
    EXPECT_TRUE(next.hasLine(QStringLiteral("LOGIN Accepted")));
}

TEST(RemoteServerWithPeerClients, AFrozenClientIsNoticedByTheHeartbeatAndNeverBlocksTheServer)
{
    RemoteServerSettings settings;
    settings.times.heartbeatMs = 100;
    settings.times.deadAfterMs = 1500;
    settings.limits.maxQueuedAudio = 8;
    settings.limits.socketHighWaterBytes = 64 * 1024;
    ServerHere here(settings, 2048, 10);
    Peer client(here.clientArguments(QStringLiteral("stream"), {"--heartbeat", "100", "--dead", "1500"}));
    ASSERT_FALSE(client.waitForLine(QStringLiteral("STREAMING")).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return here.objects.size() == 1 && here.objects.first()->audioSent > 20; }));

    ::kill(static_cast<pid_t>(client.pid()), SIGSTOP);
    // A burst of captured audio far larger than the queue: every packet is taken at once (none
    // waits for the frozen client), the oldest are dropped.
    testkit::FakeServer80& object = *here.objects.first();
    for (int i = 0; i < 100; ++i)
        object.transmit();
    EXPECT_EQ(object.audioFailed, 0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(waitUntil([&] { return !here.ended.isEmpty(); }));
    const qint64 elapsed = timer.elapsed();
    ::kill(static_cast<pid_t>(client.pid()), SIGCONT);
    ASSERT_FALSE(here.ended.isEmpty());
    EXPECT_EQ(here.ended.first().second, SessionEnd::Vanished);
    EXPECT_GE(elapsed, 500);
    EXPECT_GT(here.droppedAtEnd, 0);
}
