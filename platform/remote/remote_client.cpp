#include "platform/remote/remote_client.h"

#include "receiver/K4Receiver90LIB_TLB.h"
#include "platform/com/com_object.h"
#include "platform/remote/frame_channel.h"
#include "platform/remote/password_verifier.h"
#include "platform/remote/remote_members.h"
#include "platform/remote/wire_codec.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QPointer>
#include <QQueue>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QThread>

namespace kivo::remote {

using com::ComPtr;
using drivers::IK4Receiver90;
using drivers::IK4Receiver90Events;
using namespace members;
using wire::bytesAt;
using wire::intAt;
using wire::textAt;

namespace {


class ServerProxy;
class ReceiverProxy;

} // namespace

// The connection as the proxies see it. Lives on the thread that made the RemoteClient.
class ClientCore : public QObject {
public:
    enum class State { Idle, Greeted, LoggedIn, Ended };

    struct Answer {
        HRESULT result = com::S_OK;
        wire::Values values;
    };
    // An event, or the answer of a poll, waiting to be delivered from the event loop.
    struct Delivery {
        std::uint8_t sink = 0; // 0: the answer of a poll
        std::uint8_t member = 0;
        wire::Values values;
        HRESULT result = com::S_OK;
    };

    ClientCore(RemoteClient* client) : client_(client), thread_(QThread::currentThread()) {}
    ~ClientCore() override { shutDown(ClientEnd::ClosedByClient, false); }

    bool connectToServer(const RemoteClientOptions& options);
    LoginResult login(const QString& password);
    HRESULT call(std::uint8_t object, std::uint8_t member, const wire::Values& in, wire::Values* out = nullptr);
    bool pollNcb();
    void shutDown(ClientEnd reason, bool announce);

    State state = State::Idle;
    bool loginNeeded = true;
    bool inquireOnly = false;
    bool encrypted = false;
    QString error;
    quint32 ncbCall = 0;
    ComPtr<IK4Receiver90Events> receiverSink;
    ComPtr<IK4Server80Events> serverSink;
    ComPtr<IK4Server80> server;
    ComPtr<IK4Receiver90> receiver;

private:
    void handleFrame(const QByteArray& payload);
    void handleHello(wire::Reader& reader);
    void handleLoginAnswer(wire::Reader& reader);
    void handleReply(wire::Reader& reader);
    void handleEvent(wire::Reader& reader);
    bool validAnswer(const Member* member, const wire::Values& values) const;
    void queueDelivery(Delivery delivery);
    void deliver();
    bool waitUntil(const std::function<bool()>& done, QDeadlineTimer deadline);
    void protocolError();

    RemoteClient* client_;
    QThread* thread_;
    RemoteClientOptions options_;
    FrameChannel* channel_ = nullptr;
    QByteArray salt_;
    int iterations_ = 0;
    QByteArray serverNonce_;
    std::optional<std::uint8_t> loginAnswer_;
    QByteArray expectedSignature_;
    bool serverUnverified_ = false;
    ClientEnd lastEnd_ = ClientEnd::ClosedByClient;
    quint32 nextCall_ = 0;
    QHash<quint32, const Member*> pending_;
    QHash<quint32, Answer> answers_;
    QQueue<Delivery> deliveries_;
    bool deliveryQueued_ = false;
};

namespace {

class ReceiverProxy final : public com::ComImplements<IK4Receiver90> {
public:
    explicit ReceiverProxy(ClientCore* core) : core_(core) {}

    HRESULT Attach(IK4Receiver90Events* Events) override
    {
        const HRESULT hr = call(rmAttach, {std::int32_t{Events ? 1 : 0}});
        if (com::succeeded(hr) && core_)
            core_->receiverSink = ComPtr<IK4Receiver90Events>(Events);
        return hr;
    }
    HRESULT Detach() override
    {
        const HRESULT hr = call(rmDetach, {});
        if (core_)
            core_->receiverSink = nullptr;
        return hr;
    }
    HRESULT Command(std::int32_t Kind, std::int32_t Id, std::int32_t Value) override
    {
        return call(rmCommand, {Kind, Id, Value});
    }
    HRESULT GetState(QByteArray* Value) override { return get(rmGetState, Value, {}); }
    HRESULT Run(std::int32_t Value) override { return call(rmRun, {Value}); }
    HRESULT GetModelName(QString* Value) override { return get(rmGetModelName, Value, {}); }
    HRESULT GetFrequency(std::int32_t* Value) override { return get(rmGetFrequency, Value, {}); }
    HRESULT SetFrequency(std::int32_t Value) override { return call(rmSetFrequency, {Value}); }
    HRESULT GetModeIndex(std::int32_t* Value) override { return get(rmGetModeIndex, Value, {}); }
    HRESULT SetModeIndex(std::int32_t Value) override { return call(rmSetModeIndex, {Value}); }
    HRESULT GetInstanceName(QString* Value) override { return get(rmGetInstanceName, Value, {}); }
    HRESULT SetInstanceName(const QString& Value) override { return call(rmSetInstanceName, {Value}); }
    HRESULT GetAllMemories(QByteArray* Value) override { return get(rmGetAllMemories, Value, {}); }
    HRESULT SetAllMemories(const QByteArray& Value) override { return call(rmSetAllMemories, {Value}); }
    HRESULT GetMemory(std::int32_t Index, QByteArray* Value) override { return get(rmGetMemory, Value, {Index}); }
    HRESULT SetMemory(std::int32_t Index, const QByteArray& Value) override
    {
        return call(rmSetMemory, {Index, Value});
    }
    HRESULT GetOptionsSpec(QString* Value) override { return get(rmGetOptionsSpec, Value, {}); }
    HRESULT SetOptions(const QString& Value) override { return call(rmSetOptions, {Value}); }
    HRESULT GetModelShortName(QString* Value) override { return get(rmGetModelShortName, Value, {}); }
    HRESULT GetAboutText(QString* Value) override { return get(rmGetAboutText, Value, {}); }

private:
    HRESULT call(std::uint8_t member, const wire::Values& in, wire::Values* out = nullptr)
    {
        return core_ ? core_->call(objReceiver, member, in, out) : RPC_E_DISCONNECTED;
    }
    template <class T>
    HRESULT get(std::uint8_t member, T* value, const wire::Values& in)
    {
        if (!value)
            return com::E_POINTER;
        wire::Values out;
        const HRESULT hr = call(member, in, &out);
        *value = out.isEmpty() ? T{} : std::get<T>(out[0]);
        return hr;
    }

    QPointer<ClientCore> core_;
};

class ServerProxy final : public com::ComImplements<IK4Server80> {
public:
    explicit ServerProxy(ClientCore* core) : core_(core) {}

    // The receiver behind the server object: the server makes it on the first request.
    HRESULT QueryInterface(const QUuid& iid, void** object) override
    {
        if (iid != IK4Receiver90::IID)
            return ComImplements::QueryInterface(iid, object);
        if (!object)
            return com::E_POINTER;
        *object = nullptr;
        if (!core_)
            return RPC_E_DISCONNECTED;
        if (!core_->receiver) {
            const HRESULT hr = call(smQueryReceiver, {});
            if (com::failed(hr))
                return hr;
            if (!core_)
                return RPC_E_DISCONNECTED;
            core_->receiver = ComPtr<IK4Receiver90>(new ReceiverProxy(core_));
        }
        core_->receiver->AddRef();
        *object = core_->receiver.get();
        return com::S_OK;
    }

    HRESULT Activate(std::int32_t Value, const QString& UserName) override
    {
        return call(smActivate, {Value, UserName});
    }
    HRESULT ReadControls(QByteArray* Value) override
    {
        wire::Values out;
        const HRESULT hr = call(smReadControls, {}, &out);
        if (Value)
            *Value = out.isEmpty() ? QByteArray() : bytesAt(out, 0);
        return hr;
    }
    HRESULT ConnectServer(IK4Server80Events* Value) override
    {
        const HRESULT hr = call(smConnectServer, {std::int32_t{Value ? 1 : 0}});
        if (com::succeeded(hr) && core_)
            core_->serverSink = ComPtr<IK4Server80Events>(Value);
        return hr;
    }
    HRESULT ActivateAudio(std::int32_t Value) override { return call(smActivateAudio, {Value}); }
    HRESULT Inquire(QString* RadioName, std::int32_t* Platform, bool* LoginNeeded, const QByteArray& WaveFormat,
        bool aUseCallbacks, QByteArray* StreamFormat) override
    {
        if (!RadioName || !Platform || !LoginNeeded || !StreamFormat)
            return com::E_POINTER;
        wire::Values out;
        const HRESULT hr = call(smInquire, {WaveFormat, std::int32_t{aUseCallbacks ? 1 : 0}}, &out);
        if (out.size() != 4)
            out = emptyValues("tiib");
        *RadioName = textAt(out, 0);
        *Platform = intAt(out, 1);
        *LoginNeeded = intAt(out, 2) != 0;
        *StreamFormat = bytesAt(out, 3);
        return hr;
    }
    HRESULT InstallRxInt(std::int32_t Value) override { return call(smInstallRxInt, {Value}); }
    HRESULT DisconnectServer() override
    {
        const HRESULT hr = call(smDisconnectServer, {});
        if (core_)
            core_->serverSink = nullptr;
        return hr;
    }
    HRESULT CheckAlive(std::int32_t Value) override { return call(smCheckAlive, {Value}); }
    HRESULT NCB(TNCBResult* NCB1) override
    {
        if (!NCB1)
            return com::E_POINTER;
        wire::Values out;
        const HRESULT hr = call(smNCB, {}, &out);
        *NCB1 = ncbFromValues(out);
        return hr;
    }

    static TNCBResult ncbFromValues(const wire::Values& out)
    {
        TNCBResult r;
        if (out.size() != 1 + TNCBResult::kPacketCount)
            return r;
        r.record = bytesAt(out, 0);
        for (int i = 0; i < TNCBResult::kPacketCount; ++i)
            r.packets[i] = bytesAt(out, i + 1);
        return r;
    }

private:
    HRESULT call(std::uint8_t member, const wire::Values& in, wire::Values* out = nullptr)
    {
        return core_ ? core_->call(objServer, member, in, out) : RPC_E_DISCONNECTED;
    }

    QPointer<ClientCore> core_;
};

} // namespace

// ---- Connecting and logging in ----------------------------------------------------------

bool ClientCore::waitUntil(const std::function<bool()>& done, QDeadlineTimer deadline)
{
    while (!done()) {
        if (!channel_ || !channel_->isOpen() || deadline.hasExpired())
            return false;
        channel_->waitForFrames(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    return true;
}

bool ClientCore::connectToServer(const RemoteClientOptions& options)
{
    shutDown(ClientEnd::ClosedByClient, false);
    options_ = options;
    state = State::Idle;
    error.clear();
    loginAnswer_.reset();
    serverUnverified_ = false;
    const QDeadlineTimer deadline(options.times.loginTimeoutMs);

    auto* socket = new QSslSocket;
    if (options.tls.enabled) {
        if (!QSslSocket::supportsSsl()) {
            delete socket;
            error = RemoteClient::tr("TLS is not available on this computer");
            return false;
        }
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> authorities = config.caCertificates();
        authorities += options.tls.trustedCertificates;
        config.setCaCertificates(authorities);
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        config.setProtocol(QSsl::TlsV1_2OrLater);
        socket->setSslConfiguration(config);
        if (!options.tls.peerName.isEmpty())
            socket->setPeerVerifyName(options.tls.peerName);
        socket->connectToHostEncrypted(options.host, options.port);
        if (!socket->waitForEncrypted(static_cast<int>(deadline.remainingTime()))) {
            error = socket->errorString();
            delete socket;
            return false;
        }
        encrypted = true;
    } else {
        socket->connectToHost(options.host, options.port);
        if (!socket->waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            error = socket->errorString();
            delete socket;
            return false;
        }
        encrypted = false;
    }
    channel_ = new FrameChannel(socket, options.times, options.limits, this);
    connect(channel_, &FrameChannel::frameReceived, this, [this](const QByteArray& payload) { handleFrame(payload); });
    connect(channel_, &FrameChannel::ended, this, [this](ChannelEnd why) {
        shutDown(why == ChannelEnd::Vanished         ? ClientEnd::Vanished
                 : why == ChannelEnd::ProtocolError ? ClientEnd::ProtocolError
                                                    : ClientEnd::ClosedByServer,
            true);
    });
    channel_->start();
    // A server that closes the connection before its greeting (one that turns this
    // connection away) is told apart from one that keeps silent.
    if (!waitUntil([this] { return state != State::Idle; }, deadline) || state != State::Greeted) {
        if (error.isEmpty())
            error = channel_ && channel_->isOpen() ? RemoteClient::tr("The server did not greet in time")
                             : RemoteClient::tr("The server closed the connection before its greeting");
        shutDown(ClientEnd::ClosedByClient, false);
        return false;
    }
    return true;
}

LoginResult ClientCore::login(const QString& password)
{
    if (state != State::Greeted || !channel_)
        return LoginResult::Failed;
    QByteArray clientNonce(wire::kNonceBytes, '\0');
    for (char& c : clientNonce)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    const QByteArray authMessage = QByteArray(wire::kMagic, wire::kMagicBytes) + serverNonce_ + clientNonce;
    PasswordVerifier::ClientAnswer answer;
    if (loginNeeded)
        answer = PasswordVerifier::answer(password, salt_, iterations_, authMessage);
    expectedSignature_ = answer.expectedServerSignature;
    channel_->send(wire::Writer(wire::ftLogin).raw(clientNonce).bytes(answer.proof).payload());

    const QDeadlineTimer deadline(options_.times.loginTimeoutMs);
    if (!waitUntil([this] { return loginAnswer_.has_value(); }, deadline)) {
        error = RemoteClient::tr("The server did not answer the login");
        shutDown(ClientEnd::ClosedByClient, false);
        return LoginResult::Failed;
    }
    if (*loginAnswer_ != wire::laAccepted) {
        shutDown(ClientEnd::ClosedByClient, false);
        error = *loginAnswer_ == wire::laBusy ? RemoteClient::tr("The server takes no session now")
                                              : RemoteClient::tr("The server refused the password");
        return *loginAnswer_ == wire::laBusy ? LoginResult::Busy : LoginResult::Refused;
    }
    if (state != State::LoggedIn) {
        shutDown(ClientEnd::ClosedByClient, false);
        if (error.isEmpty())
            error = RemoteClient::tr("The server could not prove that it knows the password");
        return serverUnverified_ ? LoginResult::ServerUnverified : LoginResult::Failed;
    }
    return LoginResult::Accepted;
}

void ClientCore::shutDown(ClientEnd reason, bool announce)
{
    const bool wasLoggedIn = state == State::LoggedIn;
    if (wasLoggedIn)
        lastEnd_ = reason;
    if (channel_) {
        channel_->close();
        channel_->deleteLater();
        channel_ = nullptr;
    }
    state = state == State::Idle ? State::Idle : State::Ended;
    pending_.clear();
    answers_.clear();
    ncbCall = 0;
    receiverSink = nullptr;
    serverSink = nullptr;
    server = nullptr;
    receiver = nullptr;
    if (announce && wasLoggedIn)
        QMetaObject::invokeMethod(client_, [c = QPointer<RemoteClient>(client_), reason] {
            if (c)
                emit c->disconnected(reason);
        }, Qt::QueuedConnection);
}

void ClientCore::protocolError()
{
    if (error.isEmpty())
        error = RemoteClient::tr("The server sent invalid data");
    shutDown(ClientEnd::ProtocolError, true);
}

// ---- Frames from the server -------------------------------------------------------------

void ClientCore::handleFrame(const QByteArray& payload)
{
    wire::Reader reader(payload, options_.limits.maxTextBytes, options_.limits.maxFrameBytes);
    const auto type = static_cast<std::uint8_t>(payload[0]);
    if (state == State::Idle && type == wire::ftHello)
        handleHello(reader);
    else if (state == State::Greeted && type == wire::ftLoginAnswer && !loginAnswer_)
        handleLoginAnswer(reader);
    else if (state == State::LoggedIn && type == wire::ftReply)
        handleReply(reader);
    else if (state == State::LoggedIn && type == wire::ftEvent)
        handleEvent(reader);
    else
        protocolError();
}

void ClientCore::handleHello(wire::Reader& reader)
{
    const auto magic = reader.raw(wire::kMagicBytes);
    const auto version = reader.u8();
    const auto needed = reader.u8();
    const auto salt = reader.bytes(PasswordVerifier::kSaltBytes);
    const auto iterations = reader.i32();
    const auto nonce = reader.raw(wire::kNonceBytes);
    if (!nonce || !reader.atEnd() || *magic != QByteArray(wire::kMagic, wire::kMagicBytes)) {
        error = RemoteClient::tr("This is not a radio server");
        protocolError();
        return;
    }
    if (*version != wire::kProtocolVersion) {
        error = RemoteClient::tr("The radio server speaks another version of the protocol");
        protocolError();
        return;
    }
    loginNeeded = *needed != 0;
    if (loginNeeded
        && (salt->size() != PasswordVerifier::kSaltBytes || *iterations < PasswordVerifier::kMinIterations
            || *iterations > PasswordVerifier::kMaxIterations)) {
        protocolError();
        return;
    }
    salt_ = *salt;
    iterations_ = *iterations;
    serverNonce_ = *nonce;
    state = State::Greeted;
}

void ClientCore::handleLoginAnswer(wire::Reader& reader)
{
    const auto code = reader.u8();
    const auto access = reader.u8();
    const auto signature = reader.bytes(PasswordVerifier::kKeyBytes);
    if (!signature || !reader.atEnd() || *code > wire::laBusy || *access > 1) {
        protocolError();
        return;
    }
    loginAnswer_ = *code;
    inquireOnly = *access == 1;
    if (*code != wire::laAccepted)
        return;
    // What follows the answer belongs to the session already: it is read as such.
    if (loginNeeded && !sameSecret(*signature, expectedSignature_)) {
        serverUnverified_ = true;
        error = RemoteClient::tr("The server could not prove that it knows the password");
        shutDown(ClientEnd::ClosedByClient, false);
        return;
    }
    state = State::LoggedIn;
    channel_->setMaxFrameBytes(options_.limits.maxFrameBytes);
    channel_->startHeartbeat();
    server = ComPtr<IK4Server80>(new ServerProxy(this));
}

bool ClientCore::validAnswer(const Member* member, const wire::Values& values) const
{
    if (member == callMember(objServer, smNCB)) {
        const QByteArray& record = std::get<QByteArray>(values[0]);
        if (!record.isEmpty() && record.size() != TNCBResult::kRecordSize)
            return false;
        for (int i = 1; i < values.size(); ++i)
            if (std::get<QByteArray>(values[i]).size() > options_.limits.maxAudioPacketBytes)
                return false;
    }
    return true;
}

void ClientCore::handleReply(wire::Reader& reader)
{
    const auto callId = reader.u32();
    const auto result = reader.i32();
    if (!result) {
        protocolError();
        return;
    }
    const Member* member = pending_.value(*callId);
    if (!member)
        return; // the answer of a call that timed out
    const auto values = reader.values(member->out);
    if (!values || !reader.atEnd() || !validAnswer(member, *values)) {
        protocolError();
        return;
    }
    pending_.remove(*callId);
    if (*callId == ncbCall) {
        ncbCall = 0;
        queueDelivery({0, 0, *values, *result});
        return;
    }
    answers_.insert(*callId, {*result, *values});
}

void ClientCore::handleEvent(wire::Reader& reader)
{
    const auto sink = reader.u8();
    const auto memberId = reader.u8();
    const Member* member = sink && memberId ? eventMember(*sink, *memberId) : nullptr;
    if (!member) {
        protocolError();
        return;
    }
    const auto values = reader.values(member->in);
    if (!values || !reader.atEnd()) {
        protocolError();
        return;
    }
    if (*sink == sinkServer && *memberId == seOnAudio) {
        const QByteArray& data = std::get<QByteArray>((*values)[0]);
        if (data.isEmpty() || data.size() > options_.limits.maxAudioPacketBytes || data.size() != intAt(*values, 1)) {
            protocolError();
            return;
        }
    }
    queueDelivery({*sink, *memberId, *values, com::S_OK});
}

// ---- Calls and deliveries ---------------------------------------------------------------

HRESULT ClientCore::call(std::uint8_t object, std::uint8_t member, const wire::Values& in, wire::Values* out)
{
    const Member* m = callMember(object, member);
    if (out)
        *out = m ? emptyValues(m->out) : wire::Values{};
    if (QThread::currentThread() != thread_)
        return RPC_E_WRONG_THREAD;
    if (state != State::LoggedIn || !channel_ || !m)
        return RPC_E_DISCONNECTED;
    if (inquireOnly && !(object == objServer && member == smInquire))
        return com::E_ACCESSDENIED;
    const quint32 id = ++nextCall_;
    pending_.insert(id, m);
    channel_->send(wire::Writer(wire::ftCall).u32(id).u8(object).u8(member).values(in).payload());
    const bool answered = waitUntil([this, id] { return answers_.contains(id); },
        QDeadlineTimer(options_.times.callTimeoutMs));
    if (!answered) {
        pending_.remove(id);
        if (state == State::LoggedIn)
            return RPC_E_TIMEOUT;
        return lastEnd_ == ClientEnd::ProtocolError ? RPC_E_INVALID_DATA : RPC_E_DISCONNECTED;
    }
    const Answer answer = answers_.take(id);
    if (out)
        *out = answer.values;
    return answer.result;
}

bool ClientCore::pollNcb()
{
    if (ncbCall != 0 || state != State::LoggedIn || !channel_ || inquireOnly || QThread::currentThread() != thread_)
        return false;
    ncbCall = ++nextCall_;
    pending_.insert(ncbCall, callMember(objServer, smNCB));
    channel_->send(wire::Writer(wire::ftCall).u32(ncbCall).u8(objServer).u8(smNCB).values({}).payload());
    return true;
}

void ClientCore::queueDelivery(Delivery delivery)
{
    deliveries_.enqueue(std::move(delivery));
    if (!deliveryQueued_) {
        deliveryQueued_ = true;
        QMetaObject::invokeMethod(this, &ClientCore::deliver, Qt::QueuedConnection);
    }
}

void ClientCore::deliver()
{
    deliveryQueued_ = false;
    while (!deliveries_.isEmpty()) {
        const Delivery e = deliveries_.dequeue();
        const wire::Values& v = e.values;
        if (e.sink == 0) {
            emit client_->ncbDone(e.result, ServerProxy::ncbFromValues(v));
        } else if (e.sink == sinkReceiver && receiverSink) {
            const ComPtr<IK4Receiver90Events> sink = receiverSink;
            if (e.member == reSignal)
                sink->Signal(intAt(v, 0));
            else if (e.member == reNotify)
                sink->Notify(intAt(v, 0), intAt(v, 1), intAt(v, 2));
            else
                sink->Message(intAt(v, 0), textAt(v, 1));
        } else if (e.sink == sinkServer && serverSink) {
            const ComPtr<IK4Server80Events> sink = serverSink;
            if (e.member == seOnAudio)
                sink->OnAudio(bytesAt(v, 0), intAt(v, 1));
            else
                sink->OnAlive(intAt(v, 0));
        }
    }
}

// ---- RemoteClient -----------------------------------------------------------------------

struct RemoteClient::Private {
    ClientCore* core = nullptr;
};

RemoteClient::RemoteClient(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->core = new ClientCore(this);
    d->core->setParent(this);
}

RemoteClient::~RemoteClient()
{
    delete d->core;
}

bool RemoteClient::connectToServer(const RemoteClientOptions& options) { return d->core->connectToServer(options); }
bool RemoteClient::loginNeeded() const { return d->core->loginNeeded; }
LoginResult RemoteClient::login(const QString& password) { return d->core->login(password); }
ComPtr<IK4Server80> RemoteClient::server() const { return d->core->server; }
bool RemoteClient::isConnected() const { return d->core->state == ClientCore::State::LoggedIn; }
bool RemoteClient::encrypted() const { return d->core->encrypted; }
bool RemoteClient::inquireOnly() const { return d->core->inquireOnly; }
QString RemoteClient::errorString() const { return d->core->error; }
bool RemoteClient::pollNcb() { return d->core->pollNcb(); }
bool RemoteClient::ncbPending() const { return d->core->ncbCall != 0; }

void RemoteClient::disconnectFromServer()
{
    d->core->shutDown(ClientEnd::ClosedByClient, true);
}

} // namespace kivo::remote

#include "moc_remote_client.cpp"
