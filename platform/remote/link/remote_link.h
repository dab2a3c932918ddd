#pragma once

// The link of a main program to a radio server, as the program sees it: the client end itself
// (remote_client.h, with the toolkit's network and TLS code) lives in the module
// kivo4mod_remote.so, loaded the first time a receiver on another computer is opened, so that a
// start does not map the network libraries. A program that links the client (tests, the radio
// server's own tools) can put it in place of the module's (setLinkedRemoteLinkMaker).

#include "platform/com/com_ptr.h"
#include "platform/remote/kivo4server_TLB.h"
#include "platform/remote/remote_basics.h"

#include <QString>

#include <functional>
#include <memory>

namespace kivo::remote {

// Where and how a radio server is reached.
struct RemoteLinkOptions {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = kDefaultServerPort;
    // TLS: the server's certificate must name `host` and be signed by an authority of the
    // system or by one of the certificates in `trustedCertificatesFile` (PEM; none when the
    // file is missing or empty).
    bool tls = false;
    QString trustedCertificatesFile;
    RemoteTimes times;
};

// One connection to a radio server, with the calls and rules of RemoteClient (remote_client.h):
// calls block until answered or timed out, on the thread that made the link.
class RemoteLink {
public:
    virtual ~RemoteLink() = default;

    // Connects and reads the greeting; false with errorString().
    virtual bool connectToServer(const RemoteLinkOptions& options) = 0;
    virtual bool loginNeeded() const = 0;
    virtual LoginResult login(const QString& password) = 0;
    // The server object, or null before a login was accepted.
    virtual com::ComPtr<IK4Server80> server() const = 0;
    virtual bool isConnected() const = 0;
    virtual bool inquireOnly() const = 0;
    virtual QString errorString() const = 0;
    virtual void disconnectFromServer() = 0;
    // An NCB call without blocking; `ncbDone` follows. False while one is out.
    virtual bool pollNcb() = 0;
    virtual bool ncbPending() const = 0;

    // Where the link's events go, from the event loop of the link's thread (never inside a
    // call): a polled NCB's answer, and the end of the connection. Empty functions drop them;
    // a handler may set others.
    using NcbDone = std::function<void(com::HRESULT result, const TNCBResult& ncb)>;
    using Ended = std::function<void(ClientEnd reason)>;
    virtual void setEvents(NcbDone ncbDone, Ended ended) = 0;
};

// The module's entry, kivo_remote_link_new: a new link, not connected.
using TRemoteLinkMaker = RemoteLink*();

// A new link: the linked client when a program put one in place, else the module's (loaded on
// first use). Throws std::runtime_error naming the module and what it is for when it cannot be
// loaded.
std::unique_ptr<RemoteLink> makeRemoteLink();
// The client a program links, in place of the module's (null: the module's again).
void setLinkedRemoteLinkMaker(TRemoteLinkMaker* linked);

} // namespace kivo::remote
