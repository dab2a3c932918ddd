/*
 * Owns the radio server's parts and wires them together: a TServerState holding the served
 * receiver and settings, a TServerAudioCapture linked into that state, and a remote::RemoteServer
 * that makes one TK4Server80 per session over the shared state. Changes come back as signals. The
 * state's status callback records serving and the user and emits servingChanged, and the capture's
 * streamingChanged is forwarded. Free functions read, write and parse where the server listens.
 * ListenAsSet applies stored listen values only when they differ from the last applied ones, and
 * on failure goes back to the previous address.
 */
#include "server/program/server_host.h"

#include "platform/registry/registry.h"
#include "platform/remote/remote_server.h"
#include "server/object/server_object.h"
#include "server/settings/server_audio_capture.h"
#include "server/settings/server_settings.h"
#include "core/kivo4_settings.h"
#include "drivers/host/cat_common.h"
#include "platform/rtl/kivo_exceptions.h"

namespace kivo::server {

// ---- Where the server listens --------------------------------------------------------------

remote::RemoteServerSettings ReadListenSettings()
{
    // Converts the stored listen values; an exception from the conversion reaches the caller.
    return RemoteServerSettingsOf(ReadListenValues());
}

void WriteListenSettings(const QString& address, quint16 port)
{
    // Read-modify-write, so any other stored listen values are kept.
    TListenSettings values = ReadListenValues();
    values.Address = address;
    values.Port = port;
    WriteListenValues(values);
}

// Returns false and leaves settings untouched on bad input; a missing part keeps the old value.
// "[::1]:8080" gives ::1 and 8080, "host:9000" splits at the one colon, ":9000" changes only the
// port, "::1" (several colons) is taken as an address alone, and empty text fails.
bool ParseListenAddress(const QString& text, remote::RemoteServerSettings& settings)
{
    QString host = text.trimmed();
    QString port;
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        const QString rest = host.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
            return false;
        port = rest.mid(1);
        host = host.mid(1, close - 1);
    } else if (host.count(QLatin1Char(':')) == 1) {
        port = host.section(QLatin1Char(':'), 1);
        host = host.section(QLatin1Char(':'), 0, 0);
    }
    QHostAddress address = settings.address;
    if (!host.isEmpty() && !address.setAddress(host))
        return false;
    quint16 number = settings.port;
    if (!port.isEmpty()) {
        bool ok = false;
        const uint p = port.toUInt(&ok);
        if (!ok || p > 65535)
            return false;
        number = quint16(p);
    }
    // Text that names neither an address nor a port, such as "" or "[]", is rejected.
    if (host.isEmpty() && port.isEmpty())
        return false;
    settings.address = address;
    settings.port = number;
    return true;
}

// ---- The host ------------------------------------------------------------------------------

TServerHost::TServerHost(std::function<void(const QString&)> log,
                         std::function<void(const std::exception&, const QString&)> logError, QObject* parent)
    : QObject(parent)
    , log_(std::move(log))
    , logError_(std::move(logError))
    , settings_(std::make_unique<TServerSettings>())
    , listenValues_(ReadListenValues())
{
    TServerServices services;
    services.log = log_;
    services.logError = logError_;
    // Serving and user are stored before the signal, so handlers that call Serving() see the new
    // state; the user is cleared when serving ends.
    services.status = [this](bool serving, const QString& user) {
        serving_ = serving;
        user_ = serving ? user : QString();
        emit servingChanged(serving, user_);
    };
    state_ = std::make_unique<TServerState>(services);
    // The capture takes the settings afresh at each start.
    audio_ = std::make_unique<TServerAudioCapture>(*state_);
    connect(audio_.get(), &TServerAudioCapture::streamingChanged, this, &TServerHost::streamingChanged);
    state_->Audio = audio_.get();

    server_ = std::make_unique<remote::RemoteServer>();
    // One client is served; another that logs in meanwhile gets Inquire only.
    server_->setAccessPolicy([this](const remote::RemoteSession& session) {
        // The first active session with Full access keeps it; any other session that logs in
        // meanwhile gets InquireOnly.
        for (const remote::RemoteSession* other : server_->sessions())
            if (other != &session && other->isActive() && other->access() == remote::SessionAccess::Full)
                return remote::SessionAccess::InquireOnly;
        return remote::SessionAccess::Full;
    });
    server_->setServerObjectFactory([this](remote::RemoteSession& session) {
        // The second argument is true for any session without Full access, so an inquire-only
        // client gets a restricted server object over the same state.
        auto object = TK4Server80::create(*state_, session.access() != remote::SessionAccess::Full);
        return com::ComPtr<remote::IK4Server80>(object.get());
    });
    connect(server_.get(), &remote::RemoteServer::sessionStarted, this, [this](remote::RemoteSession* s) {
        log_(QStringLiteral("Client %1 connected from %2%3")
                 .arg(s->id())
                 .arg(s->peerAddress().toString(),
                      s->access() == remote::SessionAccess::Full ? QString() : QStringLiteral(" (Inquire only)")));
    });
    // ClientGone runs before the log line, so what the client left running is stopped as soon as
    // its session ends.
    connect(server_.get(), &remote::RemoteServer::sessionEnded, this,
            [this](remote::RemoteSession* s, remote::SessionEnd why) {
                // The client is gone: whatever it left running stops now.
                if (auto* object = dynamic_cast<TK4Server80*>(s->serverObject().get()))
                    object->ClientGone();
                log_(QStringLiteral("Client %1 gone: %2").arg(s->id()).arg(remote::sessionEndText(why)));
            });
    connect(server_.get(), &remote::RemoteServer::loginRefused, this, [this](const QHostAddress& peer) {
        log_(QStringLiteral("Login refused from %1").arg(peer.toString()));
    });
    // A connection cut before its login (a computer holding too many waiting connections, too
    // many listeners already) is logged, so that a listener kept out can be told why.
    connect(server_.get(), &remote::RemoteServer::connectionRefused, this,
            [this](const QHostAddress& peer, const QString& reason) {
                log_(QStringLiteral("Connection from %1 turned away: %2").arg(peer.toString(), reason));
            });
}

TServerHost::~TServerHost()
{
    // Close stops listening and audio first. The server goes before the capture, and state_->Audio
    // is cleared before audio_ is destroyed, so the state never points at a freed capture.
    Close();
    server_.reset();
    if (state_)
        state_->Audio = nullptr;
    audio_.reset();
}

bool TServerHost::ReadServedReceiver()
{
    radio::TReceiverEntry entry;
    // A failed read clears the entry, so a removed receiver shows as not assigned.
    if (radio::ReadReceiverEntry(radio::ServerDCOMRadioKey(), entry))
        state_->ServedEntry = entry;
    else
        state_->ServedEntry.reset();
    return state_->ServedEntry.has_value();
}

void TServerHost::ReadServerSettings()
{
    // On a read error the previous settings stay in settings_ and are applied again below.
    try {
        *settings_ = server::ReadServerSettings();
    } catch (const std::exception& e) {
        logError_(e, QStringLiteral("ReadServerSettings"));
    }
    ApplyServerSettings(*settings_, *state_);
    // The login verifier is rebuilt from the same settings, so password changes take effect for
    // the next login.
    server_->setVerifier(LoginVerifier(*settings_));
}

bool TServerHost::ListenAsSet()
{
    const TListenSettings values = ReadListenValues();
    // Unchanged values return true without touching the socket, so clients stay connected.
    if (listenValues_ == values)
        return true;
    // Kept so that a failed change can listen on the old address again.
    const remote::RemoteServerSettings before = listening_;
    try {
        const remote::RemoteServerSettings settings = RemoteServerSettingsOf(values);
        if (Listen(settings)) {
            listenValues_ = values;
            return true;
        }
        logError_(OperationError(QStringLiteral("Cannot listen on %1 port %2: %3")
                                     .arg(settings.address.toString())
                                     .arg(settings.port)
                                     .arg(ErrorString())),
                  QStringLiteral("Listen"));
    } catch (const std::exception& e) {
        logError_(e, QStringLiteral("Listen"));
    }
    // Reached on both a refused listen and an exception; the result of relistening on the old
    // address is not checked.
    Listen(before);
    return false;
}

bool TServerHost::Listen(const remote::RemoteServerSettings& settings)
{
    if (!server_->listen(settings))
        return false;
    listening_ = settings;
    // The port is taken from the server's report rather than from the request, so Port() and the
    // log show the port actually in use.
    listening_.port = server_->serverPort();
    log_(QStringLiteral("Listening on %1 port %2").arg(Address()).arg(Port()));
    return true;
}

QString TServerHost::ErrorString() const
{
    return server_->errorString();
}

quint16 TServerHost::Port() const
{
    return server_->serverPort();
}

QString TServerHost::Address() const
{
    return server_->serverAddress().toString();
}

void TServerHost::Close()
{
    if (server_)
        server_->close();
    if (audio_)
        audio_->Stop();
}

bool TServerHost::Streaming() const
{
    // False when the capture is gone, as after destruction starts.
    return audio_ && audio_->Running();
}

} // namespace kivo::server

#include "moc_server_host.cpp"
