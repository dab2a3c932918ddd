#pragma once

// What the two ends of a remote receiver connection are set up with: where the server
// listens, whether the connection is encrypted, and the limits and times both ends keep to.

#include "platform/remote/remote_basics.h"

#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <cstdint>

namespace kivo::remote {

// Limits of what one end accepts and keeps for the other.
struct RemoteLimits {
    // Largest frame after the login (a control table of 310014 bytes fits).
    int maxFrameBytes = 1 << 20;
    // Largest frame before the login: a stranger gets no large buffer.
    int maxLoginFrameBytes = 512;
    // Largest audio packet.
    int maxAudioPacketBytes = 64 * 1024;
    // Largest text in a call (an options text, a message).
    int maxTextBytes = 64 * 1024;
    // Events waiting for a client that reads too slowly; one more ends the session.
    int maxQueuedEvents = 1000;
    // Audio packets waiting for a client that reads too slowly; one more drops the oldest.
    int maxQueuedAudio = 32;
    // Bytes handed to the socket and not yet sent, above which the queue waits.
    int socketHighWaterBytes = 256 * 1024;
    // Connections that have not logged in yet. When every slot is taken, a newcomer makes
    // room by pushing out the oldest of them: a stranger who keeps connections open never
    // keeps a listener out.
    int maxPendingLogins = 8;
    // Connections from one address that have not logged in yet; a further one from that
    // address pushes out that address's oldest, so one stranger holds at most these slots.
    int maxPendingLoginsPerAddress = 4;
    // Sessions allowed only Inquire (a second listener while one is served); one more is told
    // that the server is busy.
    int maxInquireOnlySessions = 4;
};

// TLS of the server: its certificate chain (own certificate first) and private key.
struct ServerTls {
    bool enabled = false;
    QList<QSslCertificate> certificateChain;
    QSslKey privateKey;
};

// TLS of the client. `trustedCertificates` are the certificates (or their authorities) the
// client accepts from the server in addition to the system's; `peerName` is the name the
// server's certificate must carry (the host name when empty).
struct ClientTls {
    bool enabled = false;
    QList<QSslCertificate> trustedCertificates;
    QString peerName;
};

struct RemoteServerSettings {
    // Loopback unless the user chooses otherwise.
    QHostAddress address = QHostAddress::LocalHost;
    // 0 lets the system choose (tests); serverPort() tells which.
    quint16 port = kDefaultServerPort;
    ServerTls tls;
    RemoteTimes times;
    RemoteLimits limits;
};

struct RemoteClientOptions {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = kDefaultServerPort;
    ClientTls tls;
    RemoteTimes times;
    RemoteLimits limits;
};

} // namespace kivo::remote
