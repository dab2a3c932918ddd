#pragma once

// The client's end of a remote receiver connection: it connects to a radio server, logs in,
// and hands out the server object K4Server80 as an IK4Server80 whose calls go to the server.
// A QueryInterface of it for IK4Receiver90 gives the receiver that the server hosts; sinks
// given to the receiver's Attach and to ConnectServer receive the server's events.
//
// Calls block the calling thread until the answer arrives or callTimeoutMs has passed
// (RPC_E_TIMEOUT); they must be made on the thread that made the RemoteClient
// (RPC_E_WRONG_THREAD otherwise). Events are delivered to the sinks on that thread from its
// event loop, in the order the server raised them, never inside a call. NCB can also be
// polled without blocking (pollNcb).

#include "platform/com/com_ptr.h"
#include "platform/remote/kivo4server_TLB.h"
#include "platform/remote/remote_settings.h"

#include <QObject>

#include <memory>

namespace kivo::remote {

class RemoteClient : public QObject {
    Q_OBJECT
public:
    explicit RemoteClient(QObject* parent = nullptr);
    // Disconnects; proxies still held answer RPC_E_DISCONNECTED from then on.
    ~RemoteClient() override;

    // Connects (with TLS when the options ask for it) and reads the server's greeting.
    // False with errorString() when that fails within loginTimeoutMs.
    bool connectToServer(const RemoteClientOptions& options);
    // Whether the server asks for a password (from its greeting).
    bool loginNeeded() const;
    // Logs in with `password` (ignored when none is needed). After Refused the server has
    // closed the connection: connect again for another try.
    LoginResult login(const QString& password);

    // The server object, or null before a login was accepted.
    com::ComPtr<IK4Server80> server() const;
    // Logged in and the connection is up.
    bool isConnected() const;
    bool encrypted() const;
    // The server serves another client: this session may call Inquire and nothing else.
    bool inquireOnly() const;
    QString errorString() const;

    // Says goodbye and closes the connection.
    void disconnectFromServer();

    // Sends an NCB call without blocking; ncbDone follows when its answer (or a failure) is
    // in. False when an earlier poll has not been answered yet (nothing is sent).
    bool pollNcb();
    bool ncbPending() const;

signals:
    void ncbDone(kivo::com::HRESULT result, const kivo::remote::TNCBResult& ncb);
    // The connection ended (emitted from the event loop, never inside a call).
    void disconnected(kivo::remote::ClientEnd reason);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kivo::remote
