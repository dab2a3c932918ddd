// The radio window's connection to a receiver on another computer, through the radio server
// kivo4server (platform/remote carries the calls): the login with the password the server
// checks, Inquire, the receiver the server hosts, its events pushed by the server or polled
// with NCB, its audio, and the server's part of closing. Every call on the link has a timeout;
// a call that times out or a link that ends takes the link down at once, so that what follows
// (the close above all) does not wait again, and the window is told.

#include "drivers/common/recontr_common.h"
#include "platform/remote/link/remote_link.h"
#include "platform/rtl/kivo_exceptions.h"
#include "drivers/host/ncb_event_rec.h"
#include "platform/app/user_folder.h"
#include "shell/radio/radio_closing.h"
#include "shell/radio/radio_connection.h"
#include "shell/radio/radio_sinks.h"

#include <QDir>
#include <QTimer>
#include <QUrl>

#include <arpa/inet.h>

namespace kivo::radio {

namespace {

constexpr int kPollMs = 250;
constexpr int kPasswordEntries = 3;

// An IPv6 address as the system reads one, with an optional zone ("fe80::1%eth0").
bool isIPv6Address(const QString& text)
{
    const qsizetype zone = text.indexOf(u'%');
    const QByteArray address = (zone < 0 ? text : text.left(zone)).toLatin1();
    in6_addr parsed {};
    return ::inet_pton(AF_INET6, address.constData(), &parsed) == 1;
}

} // namespace

std::optional<remote::RemoteLinkOptions> ServerAddressOf(const QString& description)
{
    const QString text = description.trimmed();
    if (text.isEmpty() || text.contains(u'/') || text.contains(u'@'))
        return std::nullopt;
    // A bare IPv6 address has more than one colon and no brackets.
    QString host = text;
    int port = -1;
    if (text.count(u':') > 1 && !text.startsWith(u'[')) {
        if (!isIPv6Address(text))
            return std::nullopt;
    } else {
        const QUrl url(QStringLiteral("tcp://") + text);
        if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty())
            return std::nullopt;
        host = url.host();
        port = url.port();
        if (port == 0)
            return std::nullopt;
    }
    remote::RemoteLinkOptions options;
    options.host = host;
    options.port = port < 0 ? remote::kDefaultServerPort : quint16(port);
    return options;
}

QString TrustedServerCertificatesFile()
{
    return userFolder() + QStringLiteral("Radio Servers.pem");
}

bool TRadioConnection::polling() const
{
    return pollTimer_ != nullptr;
}

bool TRadioConnection::linkUp() const
{
    return client_ && client_->isConnected() && !linkLost_;
}

// ---- Opening ---------------------------------------------------------------------------------

bool TRadioConnection::loginToServer(const remote::RemoteLinkOptions& where)
{
    client_ = remote::makeRemoteLink();
    std::optional<QString> password;
    for (int entry = 1;; ++entry) {
        if (!client_->connectToServer(where)) {
            failure_ = client_->errorString();
            return false;
        }
        bool typed = false;
        if (client_->loginNeeded() && !password) {
            // The server checks the password; nothing of it is kept here.
            password = services_.askPassword ? services_.askPassword() : std::nullopt;
            if (!password) {
                failure_ = QStringLiteral("No password was given.");
                return false;
            }
            typed = true;
        }
        remote::LoginResult result = client_->login(password.value_or(QString()));
        // The server gives up a connection that does not log in soon: after a long typing
        // the login is made on a new one.
        if (result == remote::LoginResult::Failed && typed) {
            if (!client_->connectToServer(where)) {
                failure_ = client_->errorString();
                return false;
            }
            result = client_->login(password.value_or(QString()));
        }
        switch (result) {
        case remote::LoginResult::Accepted:
            failure_.clear();
            return true;
        case remote::LoginResult::Refused:
            log(QStringLiteral("Radio %1: the radio server refused the password").arg(slot_));
            failure_ = QStringLiteral("Incorrect Password.");
            if (entry == kPasswordEntries || !services_.retryPassword || !services_.retryPassword())
                return false;
            password.reset();
            break;
        case remote::LoginResult::Busy:
            failure_ = QStringLiteral("The radio server is serving another listener.");
            return false;
        case remote::LoginResult::ServerUnverified:
            failure_ = QStringLiteral("The radio server could not prove that it knows the password.");
            return false;
        case remote::LoginResult::Failed:
            failure_ = client_->errorString();
            return false;
        }
    }
}

bool TRadioConnection::ConnectRemote()
{
    // A window closed a moment ago may still be closing its link: it ends now.
    TRemoteClosing::finishAllNow();
    const QString computer = entry_.Description.trimmed();
    try {
        const std::optional<remote::RemoteLinkOptions> address = ServerAddressOf(computer);
        if (!address)
            throw OperationError(QStringLiteral("\"%1\" is not the address of a radio server").arg(computer));
        remote::RemoteLinkOptions where = *address;
        where.times = remoteOptions_.times;
        if (entry_.UseTls) {
            // The server's certificate must name the host the entry gives (the default).
            where.tls = true;
            where.trustedCertificatesFile = TrustedServerCertificatesFile();
        }
        bool connected = loginToServer(where);
        // The server lets a second listener ask who it is and nothing more.
        if (connected && client_->inquireOnly()) {
            failure_ = QStringLiteral("The radio server is serving another listener.");
            connected = false;
        }
        if (!connected) {
            log(QStringLiteral("Radio %1: no connection to the radio server at %2: %3").arg(slot_).arg(computer, failure_));
            client_.reset();
            return false;
        }
        client_->setEvents([this](com::HRESULT result, const remote::TNCBResult& ncb) { NCBDone(result, ncb); },
                           [this](remote::ClientEnd reason) { onLinkEnded(reason); });
        server_ = client_->server();

        QString radioName;
        std::int32_t platform = 0;
        bool loginNeeded = false;
        QByteArray streamFormat;
        const com::HRESULT inquired = server_->Inquire(&radioName, &platform, &loginNeeded, remoteOptions_.wantedFormat,
                                                       remoteOptions_.useCallbacks, &streamFormat);
        noteLinkResult(inquired);
        if (com::failed(inquired))
            throw com::ComError(inquired, QStringLiteral("Inquire"));
        if (platform != 1)
            throw OperationError(QStringLiteral("The radio server at %1 has no receiver assigned").arg(computer));
        serverName_ = computer;
        remoteFormat_ = streamFormat;

        com::ComPtr<drivers::IK4Receiver90> receiver;
        const com::HRESULT found = server_.queryInterface(receiver);
        noteLinkResult(found);
        if (com::failed(found) || !receiver)
            throw com::ComError(com::failed(found) ? found : com::E_NOINTERFACE, QStringLiteral("The receiver of the radio server"));
        driver_ = receiver;
        Call call(*this);
        check(callDriver([&](drivers::IK4Receiver90& d) { return d.SetInstanceName(radioName); }), QStringLiteral("SetInstanceName"));
        if (remoteOptions_.useCallbacks) {
            const com::HRESULT hr = server_->ConnectServer(serverSink_.get());
            noteLinkResult(hr);
            check(hr, QStringLiteral("ConnectServer"));
        }
        QString spec;
        check(callDriver([&](drivers::IK4Receiver90& d) { return d.GetOptionsSpec(&spec); }), QStringLiteral("GetOptionsSpec"));
        if (!spec.isEmpty()) {
            QString shortName;
            check(callDriver([&](drivers::IK4Receiver90& d) { return d.GetModelShortName(&shortName); }),
                  QStringLiteral("GetModelShortName"));
            const QString options = services_.editOptions ? services_.editOptions(spec, shortName) : spec;
            check(callDriver([&](drivers::IK4Receiver90& d) { return d.SetOptions(options); }), QStringLiteral("SetOptions"));
        }
        if (!remoteOptions_.useCallbacks) {
            pollTimer_ = new QTimer(this);
            pollTimer_->setInterval(kPollMs);
            connect(pollTimer_, &QTimer::timeout, this, &TRadioConnection::PollServer);
        }
        log(QStringLiteral("Created DCOM Connection to ") + computer);
        return true;
    } catch (const std::exception& e) {
        failure_ = describeError(e).message;
        logError(e, QStringLiteral("CreateDCOMConnection"));
        releaseDriver(false);
        CloseRemote(false);
        return false;
    }
}

// ---- Building --------------------------------------------------------------------------------

void TRadioConnection::BuildRemote()
{
    if (!remoteOptions_.useCallbacks) {
        buildRemoteAfterAttach();
        return;
    }
    check(callDriver([&](drivers::IK4Receiver90& d) { return d.Attach(rxSink_.get()); }), QStringLiteral("Attach"));
    buildStep(kAttachPauseMs, &TRadioConnection::buildRemoteAfterAttach);
}

void TRadioConnection::buildRemoteAfterAttach()
{
    log(QStringLiteral("Radio %1 Connecting to Receiver").arg(slot_));
    {
        const com::HRESULT hr = server_ ? server_->Activate(1, remoteOptions_.userName) : remote::RPC_E_DISCONNECTED;
        noteLinkResult(hr);
        check(hr, QStringLiteral("Activate"));
        activated_ = true;
    }
    readState("GetState");
    check(callDriver([this](drivers::IK4Receiver90& d) { return d.GetModelShortName(&modelShortName_); }),
          QStringLiteral("GetModelShortName"));
    // The table, Run(1) and the rest; the poll timer starts at the end.
    readTable();
}

// ---- Events and audio ------------------------------------------------------------------------

void TRadioConnection::PollServer()
{
    if (!client_ || !server_ || linkLost_ || client_->ncbPending())
        return;
    if (client_->pollNcb())
        log(QStringLiteral("NCB Thread Count 1"));
}

void TRadioConnection::NCBDone(com::HRESULT result, const remote::TNCBResult& ncb)
{
    if (closed_)
        return;
    if (com::failed(result)) {
        logError(com::ComError(result, QStringLiteral("NCB")), QStringLiteral("RxServer.NCB"));
        noteLinkResult(result);
        return;
    }
    QPointer<TRadioConnection> alive(this);
    int count = 0;
    for (const QByteArray& packet : ncb.packets) {
        if (packet.isEmpty())
            continue;
        ServerAudio(packet, std::int32_t(packet.size()));
        ++count;
    }
    log(QStringLiteral("Buffers Obtained: %1").arg(count));
    if (ncb.record.isEmpty() || !alive)
        return;
    const std::optional<server::TNCBEventRec> events = server::TNCBEventRec::decode(ncb.record);
    if (!events) {
        logError(OperationError(QStringLiteral("the event record of %1 bytes is not a valid one").arg(ncb.record.size())),
                 QStringLiteral("SxMessageNCB V1"));
        return;
    }
    // A close asked for by one of the events (Notify 0/9) waits until all have been handed on.
    Call call(*this);
    // The reader has checked that the entries up to each count are filled.
    for (int k = 0; k < events->NotifyCount && !closed_; ++k) {
        const server::TNCBNotifyEntry& e = events->Notify[std::size_t(k)];
        RxOnUpdateStatus(e.Kind, e.Id, e.Value);
    }
    for (int k = 0; k < events->MessageCount && !closed_; ++k) {
        const server::TNCBMessageEntry& m = events->Messages[std::size_t(k)];
        DriverMessage(m.Kind, m.Text);
    }
    if (events->Level > 0 && !closed_)
        DriverSignal(events->Level);
}

void TRadioConnection::ServerAudio(const QByteArray& data, std::int32_t size)
{
    if (closed_ || size <= 0 || size > data.size())
        return;
    emit remoteAudio(size == data.size() ? data : data.left(size));
}

// ---- The link --------------------------------------------------------------------------------

void TRadioConnection::noteLinkResult(com::HRESULT hr)
{
    if (kind_ != TConnectionKind::Dcom || !client_ || linkLost_)
        return;
    if (hr != remote::RPC_E_TIMEOUT && hr != remote::RPC_E_DISCONNECTED && hr != remote::RPC_E_INVALID_DATA)
        return;
    // Whatever went wrong, the link is of no more use: later calls fail at once.
    onLinkEnded(hr == remote::RPC_E_TIMEOUT ? remote::ClientEnd::Vanished
                : hr == remote::RPC_E_INVALID_DATA ? remote::ClientEnd::ProtocolError
                                                    : remote::ClientEnd::ClosedByServer);
}

void TRadioConnection::onLinkEnded(remote::ClientEnd reason)
{
    if (linkLost_ || reason == remote::ClientEnd::ClosedByClient)
        return;
    linkLost_ = true;
    if (pollTimer_)
        pollTimer_->stop();
    QString why;
    switch (reason) {
    case remote::ClientEnd::ClosedByServer:
        why = QStringLiteral("the radio server closed the connection");
        break;
    case remote::ClientEnd::Vanished:
        why = QStringLiteral("the radio server does not answer");
        break;
    case remote::ClientEnd::ProtocolError:
        why = QStringLiteral("the radio server sent something invalid");
        break;
    case remote::ClientEnd::ClosedByClient:
        break;
    }
    const QString text = QStringLiteral("Radio %1: %2 (%3).").arg(slot_).arg(why, serverName_);
    log(text);
    // The calls still to come fail at once instead of waiting for their timeout; the
    // disconnect itself is made from the event loop, never inside a call of the link.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (client_)
                client_->disconnectFromServer();
        },
        Qt::QueuedConnection);
    if (!closed_)
        QMetaObject::invokeMethod(this, [this, text] { if (!closed_) emit linkLost(text); }, Qt::QueuedConnection);
}

// ---- Closing ---------------------------------------------------------------------------------

void TRadioConnection::CloseRemote(bool tell)
{
    if (pollTimer_) {
        pollTimer_->stop();
        delete pollTimer_;
        pollTimer_ = nullptr;
    }
    if (!client_)
        return;
    // The server's part goes on after this window has closed, with its pauses: the link and
    // what it needs go with it.
    client_->setEvents({}, {});
    if (serverSink_)
        serverSink_->disconnect();
    TRemoteClosing::Steps steps;
    steps.activated = activated_;
    steps.useCallbacks = remoteOptions_.useCallbacks;
    if (linkLost_)
        client_->disconnectFromServer();
    TRemoteClosing::start(std::move(client_), std::exchange(server_, nullptr), serverSink_, steps, services_.pause,
                          closingLog());
    activated_ = false;
    if (tell)
        emit remoteAudioWanted(false);
}

} // namespace kivo::radio
