#include "platform/remote/remote_server.h"

#include "receiver/K4Receiver90LIB_TLB.h"
#include "platform/com/com_object.h"
#include "platform/remote/frame_channel.h"
#include "platform/remote/remote_members.h"
#include "platform/remote/wire_codec.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>

namespace kivo::remote {

using com::ComPtr;
using drivers::IK4Receiver90;
using drivers::IK4Receiver90Events;
using namespace members;
using wire::bytesAt;
using wire::intAt;
using wire::textAt;

QString sessionEndText(SessionEnd reason)
{
    switch (reason) {
    case SessionEnd::ClosedByClient:
        return QStringLiteral("closed by the client");
    case SessionEnd::Vanished:
        return QStringLiteral("client vanished");
    case SessionEnd::ProtocolError:
        return QStringLiteral("invalid data from the client");
    case SessionEnd::Overrun:
        return QStringLiteral("client too slow");
    case SessionEnd::ServerClosed:
        return QStringLiteral("closed by the server");
    }
    return {};
}

namespace {

QByteArray randomBytes(int count)
{
    QByteArray b(count, '\0');
    for (char& c : b)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return b;
}

// Hands each accepted connection over as a QSslSocket, so that TLS can start on it.
class SocketServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        addPendingConnection(socket);
    }
};

} // namespace

// ---- Sessions ---------------------------------------------------------------------------

class ReceiverEventsForwarder;
class ServerEventsForwarder;

struct RemoteSession::Private {
    enum class State { Greeting, WaitingLogin, Serving, Ended };

    RemoteSession* q = nullptr;
    RemoteServer* server = nullptr;
    RemoteServer::Private* serverData = nullptr;
    FrameChannel* channel = nullptr;
    quint64 id = 0;
    QHostAddress peer;
    quint16 peerPort = 0;
    bool encrypted = false;
    State state = State::Greeting;
    SessionAccess access = SessionAccess::Refused;
    QByteArray serverNonce;
    QTimer loginTimer;
    ComPtr<IK4Server80> object;
    ComPtr<IK4Receiver90> receiver;
    ComPtr<ReceiverEventsForwarder> receiverSink;
    ComPtr<ServerEventsForwarder> serverSink;

    void greet();
    void handleFrame(const QByteArray& payload);
    void handleLogin(wire::Reader& reader);
    void handleCall(wire::Reader& reader);
    HRESULT dispatch(std::uint8_t objectId, std::uint8_t member, const wire::Values& in, wire::Values& out);
    HRESULT dispatchServer(std::uint8_t member, const wire::Values& in, wire::Values& out);
    HRESULT dispatchReceiver(std::uint8_t member, const wire::Values& in, wire::Values& out);
    bool pushEvent(std::uint8_t sink, std::uint8_t member, const wire::Values& values);
    bool pushAudio(const QByteArray& data, std::int32_t size);
    void end(SessionEnd reason);
    void refuse(std::uint8_t answer, const QString& busyReason = {});
    void pushOut(const QString& reason);
    void dropSinks();
};

// The client's sinks as the server object and the driver see them: each event goes into the
// session's queue; once the session is gone (cut), events fail with RPC_E_DISCONNECTED.
class EventForwarder {
public:
    using Push = std::function<bool(std::uint8_t sink, std::uint8_t member, const wire::Values& values)>;
    using PushAudio = std::function<bool(const QByteArray& data)>;

    void cut()
    {
        push_ = nullptr;
        pushAudio_ = nullptr;
    }

protected:
    HRESULT forward(std::uint8_t sink, std::uint8_t member, const wire::Values& values) const
    {
        return push_ && push_(sink, member, values) ? com::S_OK : RPC_E_DISCONNECTED;
    }

    Push push_;
    PushAudio pushAudio_;
    int maxAudio_ = 0;
};

class ReceiverEventsForwarder final : public com::ComImplements<IK4Receiver90Events>, public EventForwarder {
public:
    explicit ReceiverEventsForwarder(Push push) { push_ = std::move(push); }

    HRESULT Signal(std::int32_t Level) override { return forward(sinkReceiver, reSignal, {Level}); }
    HRESULT Notify(std::int32_t Kind, std::int32_t Id, std::int32_t Value) override
    {
        return forward(sinkReceiver, reNotify, {Kind, Id, Value});
    }
    HRESULT Message(std::int32_t Kind, const QString& Text) override
    {
        return forward(sinkReceiver, reMessage, {Kind, Text});
    }
};

class ServerEventsForwarder final : public com::ComImplements<IK4Server80Events>, public EventForwarder {
public:
    ServerEventsForwarder(Push push, PushAudio pushAudio, int maxAudio)
    {
        push_ = std::move(push);
        pushAudio_ = std::move(pushAudio);
        maxAudio_ = maxAudio;
    }

    // A packet that cannot wait is dropped by the queue (the oldest first); the call still
    // succeeds, so that the capture goes on.
    HRESULT OnAudio(const QByteArray& Value, std::int32_t Size) override
    {
        if (Size != Value.size() || Size <= 0 || Size > maxAudio_)
            return com::E_INVALIDARG;
        return pushAudio_ && pushAudio_(Value) ? com::S_OK : RPC_E_DISCONNECTED;
    }
    HRESULT OnAlive(std::int32_t Value) override { return forward(sinkServer, seOnAlive, {Value}); }
};

// ---- The server -------------------------------------------------------------------------

struct RemoteServer::Private {
    RemoteServer* q = nullptr;
    SocketServer listener;
    RemoteServerSettings settings;
    std::optional<PasswordVerifier> verifier;
    ServerObjectFactory factory;
    AccessPolicy policy;
    QList<RemoteSession*> pending;
    QList<RemoteSession*> sessions;
    quint64 nextId = 1;
    QString error;

    void accept();
    void makeRoomFor(const QHostAddress& peer);
    void forget(RemoteSession* session);
};

// ---- A session, from its greeting to its end ----------------------------------------------

RemoteSession::RemoteSession()
    : d(std::make_unique<Private>())
{
    d->q = this;
}

RemoteSession::~RemoteSession()
{
    d->dropSinks();
}

quint64 RemoteSession::id() const { return d->id; }
QHostAddress RemoteSession::peerAddress() const { return d->peer; }
quint16 RemoteSession::peerPort() const { return d->peerPort; }
bool RemoteSession::encrypted() const { return d->encrypted; }
SessionAccess RemoteSession::access() const { return d->access; }
ComPtr<IK4Server80> RemoteSession::serverObject() const { return d->object; }
qint64 RemoteSession::droppedAudioPackets() const { return d->channel ? d->channel->droppedAudio() : 0; }
bool RemoteSession::isActive() const { return d->state == Private::State::Serving; }

void RemoteSession::close()
{
    d->end(SessionEnd::ServerClosed);
}

void RemoteSession::Private::greet()
{
    const RemoteServerSettings& settings = serverData->settings;
    serverNonce = randomBytes(wire::kNonceBytes);
    wire::Writer hello(wire::ftHello);
    hello.raw(QByteArray(wire::kMagic, wire::kMagicBytes)).u8(wire::kProtocolVersion);
    if (serverData->verifier)
        hello.u8(1).bytes(serverData->verifier->salt()).i32(serverData->verifier->iterations());
    else
        hello.u8(0).bytes({}).i32(0);
    hello.raw(serverNonce);
    state = State::WaitingLogin;
    channel->send(hello.payload());
    channel->start();
    Q_UNUSED(settings);
}

void RemoteSession::Private::handleFrame(const QByteArray& payload)
{
    const RemoteLimits& limits = serverData->settings.limits;
    wire::Reader reader(payload, limits.maxTextBytes, limits.maxFrameBytes);
    const auto type = static_cast<std::uint8_t>(payload[0]);
    if (state == State::WaitingLogin && type == wire::ftLogin)
        handleLogin(reader);
    else if (state == State::Serving && type == wire::ftCall)
        handleCall(reader);
    else
        end(SessionEnd::ProtocolError);
}

void RemoteSession::Private::refuse(std::uint8_t answer, const QString& busyReason)
{
    loginTimer.stop();
    channel->send(wire::Writer(wire::ftLoginAnswer).u8(answer).u8(0).bytes({}).payload());
    channel->close();
    state = State::Ended;
    if (answer == wire::laRefused)
        emit server->loginRefused(peer);
    else
        emit server->connectionRefused(peer, busyReason);
    serverData->forget(q);
}

void RemoteSession::Private::handleLogin(wire::Reader& reader)
{
    const auto clientNonce = reader.raw(wire::kNonceBytes);
    const auto proof = reader.bytes(PasswordVerifier::kKeyBytes);
    if (!clientNonce || !proof || !reader.atEnd()) {
        refuse(wire::laRefused);
        return;
    }
    const QByteArray authMessage = QByteArray(wire::kMagic, wire::kMagicBytes) + serverNonce + *clientNonce;
    const auto& verifier = serverData->verifier;
    if (verifier && !verifier->verify(authMessage, *proof)) {
        refuse(wire::laRefused);
        return;
    }
    loginTimer.stop();
    id = serverData->nextId++;
    access = serverData->policy ? serverData->policy(*q) : SessionAccess::Full;
    QString busy = QStringLiteral("the server takes no session now");
    if (access == SessionAccess::InquireOnly) {
        const qsizetype inquiring = std::count_if(serverData->sessions.cbegin(), serverData->sessions.cend(),
            [](const RemoteSession* s) { return s->access() == SessionAccess::InquireOnly; });
        if (inquiring >= serverData->settings.limits.maxInquireOnlySessions) {
            busy = QStringLiteral("%1 sessions with Inquire only are open already").arg(inquiring);
            access = SessionAccess::Refused;
        }
    }
    if (access != SessionAccess::Refused && serverData->factory)
        object = serverData->factory(*q);
    if (access == SessionAccess::Refused || !object) {
        object = nullptr;
        refuse(wire::laBusy, busy);
        return;
    }
    state = State::Serving;
    channel->setMaxFrameBytes(serverData->settings.limits.maxFrameBytes);
    channel->send(wire::Writer(wire::ftLoginAnswer)
                      .u8(wire::laAccepted)
                      .u8(access == SessionAccess::InquireOnly ? 1 : 0)
                      .bytes(verifier ? verifier->serverSignature(authMessage) : QByteArray())
                      .payload());
    serverData->pending.removeOne(q);
    serverData->sessions.append(q);
    emit server->sessionStarted(q);
}

void RemoteSession::Private::handleCall(wire::Reader& reader)
{
    const auto callId = reader.u32();
    const auto objectId = reader.u8();
    const auto memberId = reader.u8();
    const Member* member = objectId && memberId ? callMember(*objectId, *memberId) : nullptr;
    if (!callId || !member) {
        end(SessionEnd::ProtocolError);
        return;
    }
    const auto in = reader.values(member->in);
    if (!in || !reader.atEnd()) {
        end(SessionEnd::ProtocolError);
        return;
    }
    wire::Values out = emptyValues(member->out);
    HRESULT hr = com::E_ACCESSDENIED;
    if (access == SessionAccess::Full || (*objectId == objServer && *memberId == smInquire))
        hr = com::guarded([&] { return dispatch(*objectId, *memberId, *in, out); });
    if (state != State::Serving)
        return;
    if (wire::signatureOf(out) != member->out)
        out = emptyValues(member->out);
    channel->send(wire::Writer(wire::ftReply).u32(*callId).i32(hr).values(out).payload());
}

HRESULT RemoteSession::Private::dispatch(std::uint8_t objectId, std::uint8_t member, const wire::Values& in,
    wire::Values& out)
{
    return objectId == objServer ? dispatchServer(member, in, out) : dispatchReceiver(member, in, out);
}

HRESULT RemoteSession::Private::dispatchServer(std::uint8_t member, const wire::Values& in, wire::Values& out)
{
    IK4Server80* s = object.get();
    switch (member) {
    case smActivate:
        return s->Activate(intAt(in, 0), textAt(in, 1));
    case smReadControls: {
        QByteArray value;
        const HRESULT hr = s->ReadControls(&value);
        out = {value};
        return hr;
    }
    case smConnectServer: {
        ComPtr<ServerEventsForwarder> sink;
        if (intAt(in, 0) != 0)
            sink = ComPtr<ServerEventsForwarder>(new ServerEventsForwarder(
                [this](std::uint8_t k, std::uint8_t m, const wire::Values& v) { return pushEvent(k, m, v); },
                [this](const QByteArray& data) { return pushAudio(data, static_cast<std::int32_t>(data.size())); },
                serverData->settings.limits.maxAudioPacketBytes));
        const HRESULT hr = s->ConnectServer(sink.get());
        if (com::succeeded(hr)) {
            if (serverSink)
                serverSink->cut();
            serverSink = sink;
        }
        return hr;
    }
    case smActivateAudio:
        return s->ActivateAudio(intAt(in, 0));
    case smInquire: {
        QString radioName;
        std::int32_t platform = 0;
        bool loginNeeded = serverData->verifier.has_value();
        QByteArray streamFormat;
        const HRESULT hr = s->Inquire(&radioName, &platform, &loginNeeded, bytesAt(in, 0), intAt(in, 1) != 0, &streamFormat);
        out = {radioName, platform, std::int32_t{loginNeeded ? 1 : 0}, streamFormat};
        return hr;
    }
    case smInstallRxInt:
        return s->InstallRxInt(intAt(in, 0));
    case smDisconnectServer: {
        const HRESULT hr = s->DisconnectServer();
        if (serverSink)
            serverSink->cut();
        serverSink = nullptr;
        return hr;
    }
    case smCheckAlive:
        return s->CheckAlive(intAt(in, 0));
    case smNCB: {
        TNCBResult ncb;
        const HRESULT hr = s->NCB(&ncb);
        out = {ncb.record};
        for (const QByteArray& packet : ncb.packets)
            out.append(packet);
        return hr;
    }
    case smQueryReceiver:
        if (receiver)
            return com::S_OK;
        return s->QueryInterface(IK4Receiver90::IID, receiver.put());
    }
    return com::E_NOTIMPL;
}

HRESULT RemoteSession::Private::dispatchReceiver(std::uint8_t member, const wire::Values& in, wire::Values& out)
{
    IK4Receiver90* r = receiver.get();
    if (!r)
        return com::E_NOINTERFACE;
    // A getter's out value, as the single out value of the answer.
    auto take = [r, &out]<class T>(HRESULT (IK4Receiver90::*getter)(T*)) {
        T value{};
        const HRESULT hr = (r->*getter)(&value);
        out = {value};
        return hr;
    };
    switch (member) {
    case rmAttach: {
        ComPtr<ReceiverEventsForwarder> sink;
        if (intAt(in, 0) != 0)
            sink = ComPtr<ReceiverEventsForwarder>(new ReceiverEventsForwarder(
                [this](std::uint8_t k, std::uint8_t m, const wire::Values& v) { return pushEvent(k, m, v); }));
        const HRESULT hr = r->Attach(sink.get());
        if (com::succeeded(hr)) {
            if (receiverSink)
                receiverSink->cut();
            receiverSink = sink;
        }
        return hr;
    }
    case rmDetach: {
        const HRESULT hr = r->Detach();
        if (receiverSink)
            receiverSink->cut();
        receiverSink = nullptr;
        return hr;
    }
    case rmCommand:
        return r->Command(intAt(in, 0), intAt(in, 1), intAt(in, 2));
    case rmGetState:
        return take(&IK4Receiver90::GetState);
    case rmRun:
        return r->Run(intAt(in, 0));
    case rmGetModelName:
        return take(&IK4Receiver90::GetModelName);
    case rmGetFrequency:
        return take(&IK4Receiver90::GetFrequency);
    case rmSetFrequency:
        return r->SetFrequency(intAt(in, 0));
    case rmGetModeIndex:
        return take(&IK4Receiver90::GetModeIndex);
    case rmSetModeIndex:
        return r->SetModeIndex(intAt(in, 0));
    case rmGetInstanceName:
        return take(&IK4Receiver90::GetInstanceName);
    case rmSetInstanceName:
        return r->SetInstanceName(textAt(in, 0));
    case rmGetAllMemories:
        return take(&IK4Receiver90::GetAllMemories);
    case rmSetAllMemories:
        return r->SetAllMemories(bytesAt(in, 0));
    case rmGetMemory: {
        QByteArray v;
        const HRESULT hr = r->GetMemory(intAt(in, 0), &v);
        out = {v};
        return hr;
    }
    case rmSetMemory:
        return r->SetMemory(intAt(in, 0), bytesAt(in, 1));
    case rmGetOptionsSpec:
        return take(&IK4Receiver90::GetOptionsSpec);
    case rmSetOptions:
        return r->SetOptions(textAt(in, 0));
    case rmGetModelShortName:
        return take(&IK4Receiver90::GetModelShortName);
    case rmGetAboutText:
        return take(&IK4Receiver90::GetAboutText);
    }
    return com::E_NOTIMPL;
}

bool RemoteSession::Private::pushEvent(std::uint8_t sink, std::uint8_t member, const wire::Values& values)
{
    if (state != State::Serving)
        return false;
    if (!channel->sendEvent(wire::Writer(wire::ftEvent).u8(sink).u8(member).values(values).payload())) {
        // The client reads too slowly to follow its receiver: end the session once the
        // server object has finished raising this event.
        QMetaObject::invokeMethod(q, [this] { end(SessionEnd::Overrun); }, Qt::QueuedConnection);
        return false;
    }
    return true;
}

bool RemoteSession::Private::pushAudio(const QByteArray& data, std::int32_t size)
{
    if (state != State::Serving)
        return false;
    channel->sendAudio(wire::Writer(wire::ftEvent)
                           .u8(sinkServer)
                           .u8(seOnAudio)
                           .values({data, size})
                           .payload());
    return true;
}

void RemoteSession::Private::dropSinks()
{
    if (receiverSink)
        receiverSink->cut();
    if (serverSink)
        serverSink->cut();
    receiverSink = nullptr;
    serverSink = nullptr;
}

void RemoteSession::Private::end(SessionEnd reason)
{
    if (state == State::Ended)
        return;
    const bool wasServing = state == State::Serving;
    state = State::Ended;
    loginTimer.stop();
    if (receiverSink)
        receiverSink->cut();
    if (serverSink)
        serverSink->cut();
    if (channel->isOpen())
        channel->close();
    if (wasServing) {
        serverData->sessions.removeOne(q);
        emit server->sessionEnded(q, reason);
    } else {
        emit server->loginRefused(peer);
    }
    dropSinks();
    receiver = nullptr;
    object = nullptr;
    serverData->forget(q);
}

// A connection that has not logged in is cut to make room for a newer one.
void RemoteSession::Private::pushOut(const QString& reason)
{
    if (state == State::Ended)
        return;
    state = State::Ended;
    loginTimer.stop();
    channel->abort();
    emit server->connectionRefused(peer, reason);
    serverData->forget(q);
}

// ---- The server -------------------------------------------------------------------------

// Pushes out, when the newcomer from `peer` finds no room, the oldest connection of the address
// that holds the most slots (its own address once that holds its share): a stranger who keeps
// opening connections pushes out his own, never a listener's from another address.
void RemoteServer::Private::makeRoomFor(const QHostAddress& peer)
{
    const auto same = [](const QHostAddress& a, const QHostAddress& b) {
        return a.isEqual(b, QHostAddress::TolerantConversion);
    };
    const auto waitingFrom = [&](const QHostAddress& address) {
        return std::count_if(pending.cbegin(), pending.cend(),
            [&](const RemoteSession* s) { return same(s->d->peer, address); });
    };
    const RemoteLimits& limits = settings.limits;
    std::optional<QHostAddress> crowded;
    QString reason;
    if (const qsizetype own = waitingFrom(peer); own > 0 && own >= limits.maxPendingLoginsPerAddress) {
        crowded = peer;
        reason = QStringLiteral("%1 connections from this address wait for a login").arg(own);
    } else if (!pending.isEmpty() && pending.size() >= limits.maxPendingLogins) {
        qsizetype most = 0;
        for (const RemoteSession* s : std::as_const(pending))
            if (const qsizetype n = waitingFrom(s->d->peer); n > most) {
                most = n;
                crowded = s->d->peer;
            }
        reason = QStringLiteral("all %1 login slots are taken").arg(pending.size());
    }
    if (!crowded)
        return;
    const auto oldest = std::find_if(pending.cbegin(), pending.cend(),
        [&](const RemoteSession* s) { return same(s->d->peer, *crowded); });
    (*oldest)->d->pushOut(reason);
}

void RemoteServer::Private::forget(RemoteSession* session)
{
    pending.removeOne(session);
    sessions.removeOne(session);
    session->deleteLater();
}

void RemoteServer::Private::accept()
{
    while (QTcpSocket* pendingSocket = listener.nextPendingConnection()) {
        auto* socket = static_cast<QSslSocket*>(pendingSocket);
        // The oldest stranger makes room, never the newcomer: whoever keeps connections open
        // without logging in cannot keep a listener out.
        makeRoomFor(socket->peerAddress());
        if (settings.limits.maxPendingLogins <= 0 || settings.limits.maxPendingLoginsPerAddress <= 0) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* session = new RemoteSession;
        session->setParent(q);
        RemoteSession::Private* sd = session->d.get();
        sd->server = q;
        sd->serverData = this;
        sd->peer = socket->peerAddress();
        sd->peerPort = socket->peerPort();
        sd->encrypted = settings.tls.enabled;
        sd->channel = new FrameChannel(socket, settings.times, settings.limits, session);
        sd->channel->setHoldInputWhileAnswering(true);
        pending.append(session);

        QObject::connect(sd->channel, &FrameChannel::frameReceived, session,
            [sd](const QByteArray& payload) { sd->handleFrame(payload); });
        QObject::connect(sd->channel, &FrameChannel::ended, session, [sd](ChannelEnd why) {
            sd->end(why == ChannelEnd::Vanished         ? SessionEnd::Vanished
                    : why == ChannelEnd::ProtocolError ? SessionEnd::ProtocolError
                                                       : SessionEnd::ClosedByClient);
        });
        sd->loginTimer.setSingleShot(true);
        QObject::connect(&sd->loginTimer, &QTimer::timeout, session, [sd] { sd->end(SessionEnd::Vanished); });
        sd->loginTimer.start(settings.times.loginTimeoutMs);
        sd->channel->startHeartbeat();

        if (settings.tls.enabled) {
            QSslConfiguration config = socket->sslConfiguration();
            config.setLocalCertificateChain(settings.tls.certificateChain);
            config.setPrivateKey(settings.tls.privateKey);
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            config.setProtocol(QSsl::TlsV1_2OrLater);
            socket->setSslConfiguration(config);
            QObject::connect(socket, &QSslSocket::encrypted, session, [sd] { sd->greet(); });
            socket->startServerEncryption();
        } else {
            sd->greet();
        }
    }
}

RemoteServer::RemoteServer(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->q = this;
    connect(&d->listener, &QTcpServer::newConnection, this, [this] { d->accept(); });
}

RemoteServer::~RemoteServer()
{
    close();
}

void RemoteServer::setVerifier(std::optional<PasswordVerifier> verifier)
{
    d->verifier = std::move(verifier);
}

void RemoteServer::setServerObjectFactory(ServerObjectFactory factory)
{
    d->factory = std::move(factory);
}

void RemoteServer::setAccessPolicy(AccessPolicy policy)
{
    d->policy = std::move(policy);
}

bool RemoteServer::listen(const RemoteServerSettings& settings)
{
    close();
    d->error.clear();
    if (settings.tls.enabled) {
        if (!QSslSocket::supportsSsl()) {
            d->error = tr("TLS is not available on this computer");
            return false;
        }
        if (settings.tls.certificateChain.isEmpty() || settings.tls.certificateChain.first().isNull()
            || settings.tls.privateKey.isNull()) {
            d->error = tr("TLS needs a certificate and its private key");
            return false;
        }
    }
    d->settings = settings;
    if (!d->listener.listen(settings.address, settings.port)) {
        d->error = d->listener.errorString();
        return false;
    }
    return true;
}

void RemoteServer::close()
{
    d->listener.close();
    const QList<RemoteSession*> all = d->pending + d->sessions;
    for (RemoteSession* session : all)
        session->d->end(SessionEnd::ServerClosed);
}

bool RemoteServer::isListening() const { return d->listener.isListening(); }
QHostAddress RemoteServer::serverAddress() const { return d->listener.serverAddress(); }
quint16 RemoteServer::serverPort() const { return d->listener.serverPort(); }
QString RemoteServer::errorString() const { return d->error; }
QList<RemoteSession*> RemoteServer::sessions() const { return d->sessions; }

} // namespace kivo::remote

#include "moc_remote_server.cpp"
