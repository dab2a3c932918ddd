#pragma once

// The server's end of remote receiver connections: it listens on the configured address,
// greets each connection, checks its login against the stored verifier before it serves any
// call, and then carries the client's calls to a server object of its own and the server
// object's events (and those of the receiver behind it) back to the client.
//
// Everything runs on the thread that made the RemoteServer: calls reach the server object
// there, and the server object's events and audio may be raised there at any time; they are
// queued for each client (a slow or vanished client never blocks the server; see
// RemoteLimits), and a client that stops answering is noticed by the heartbeat.

#include "platform/com/com_ptr.h"
#include "platform/remote/kivo4server_TLB.h"
#include "platform/remote/password_verifier.h"
#include "platform/remote/remote_settings.h"

#include <QHostAddress>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace kivo::remote {

// What a logged-in client may call.
enum class SessionAccess {
    Full,        // everything
    InquireOnly, // Inquire and nothing else (every other call: E_ACCESSDENIED)
    Refused,     // nothing: the connection is closed at once
};

// Why a session ended.
enum class SessionEnd {
    ClosedByClient, // the client said goodbye or closed its connection
    Vanished,       // the heartbeat found no sign of the client for deadAfterMs
    ProtocolError,  // the client sent something invalid (a length, a count, a frame)
    Overrun,        // the client read too slowly: more than maxQueuedEvents events waited
    ServerClosed,   // the server closed it (close() on the session or the server)
};
QString sessionEndText(SessionEnd reason);

class RemoteServer;

// One logged-in client. It lives from sessionStarted to sessionEnded and is deleted after the
// event loop has run once more; hold it only through those signals.
class RemoteSession : public QObject {
    Q_OBJECT
public:
    ~RemoteSession() override;

    // Counts the sessions from 1 within the server's life.
    quint64 id() const;
    QHostAddress peerAddress() const;
    quint16 peerPort() const;
    bool encrypted() const;
    SessionAccess access() const;
    // The server object that serves this client (the factory's), kept until the session ends.
    com::ComPtr<IK4Server80> serverObject() const;
    // Audio packets dropped because the client read too slowly.
    qint64 droppedAudioPackets() const;
    bool isActive() const;

    // Ends the session from the server's side (sessionEnded with ServerClosed).
    void close();

private:
    friend class RemoteServer;
    RemoteSession();
    struct Private;
    std::unique_ptr<Private> d;
};

class RemoteServer : public QObject {
    Q_OBJECT
public:
    explicit RemoteServer(QObject* parent = nullptr);
    ~RemoteServer() override;

    // The verifier of the password; none: the server asks for no password (a client still
    // goes through the login, with an empty answer).
    void setVerifier(std::optional<PasswordVerifier> verifier);
    // Makes the server object of a session that has just logged in. A null result refuses
    // the session.
    using ServerObjectFactory = std::function<com::ComPtr<IK4Server80>(RemoteSession& session)>;
    void setServerObjectFactory(ServerObjectFactory factory);
    // Decides what a client that has just logged in may call (before its server object is
    // made). The default gives every session full access; a server that serves one client
    // at a time answers InquireOnly while another session is served.
    using AccessPolicy = std::function<SessionAccess(const RemoteSession& session)>;
    void setAccessPolicy(AccessPolicy policy);

    // Listens; false with errorString() when the address or the TLS settings cannot be used.
    bool listen(const RemoteServerSettings& settings);
    // Stops listening and ends every session (ServerClosed).
    void close();
    bool isListening() const;
    QHostAddress serverAddress() const;
    quint16 serverPort() const;
    QString errorString() const;

    // The sessions logged in now, oldest first.
    QList<RemoteSession*> sessions() const;

signals:
    // A client logged in; its server object exists.
    void sessionStarted(kivo::remote::RemoteSession* session);
    // A session ended. The server object is released when the handler returns: a server
    // object runs its stop sequence here (audio, Activate(0), the driver's Run(0) and Detach).
    void sessionEnded(kivo::remote::RemoteSession* session, kivo::remote::SessionEnd reason);
    // A connection gave a wrong answer to the login (or none in time) and was closed.
    void loginRefused(const QHostAddress& peer);
    // A connection was turned away or cut before its login for want of room (`reason` says
    // which limit), or a login was answered busy.
    void connectionRefused(const QHostAddress& peer, const QString& reason);

private:
    friend class RemoteSession;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kivo::remote
