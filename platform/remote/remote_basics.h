#pragma once

// What both ends of a remote receiver connection agree on and what a program that reaches a
// radio server needs to know of the link, without the network code itself: the default port,
// the times of a connection, how a login came out and why a connection ended.

#include <QtGlobal>

namespace kivo::remote {

// The port the radio server listens on unless the user sets another.
inline constexpr quint16 kDefaultServerPort = 47801;

// Times of a connection, in milliseconds.
struct RemoteTimes {
    // A call that gets no answer within this time fails with RPC_E_TIMEOUT.
    int callTimeoutMs = 5000;
    // Connecting, the greeting and the login together.
    int loginTimeoutMs = 10000;
    // Either end sends a heartbeat when it has sent nothing else for this long ...
    int heartbeatMs = 2000;
    // ... and takes the other end for gone when it has received nothing for this long.
    int deadAfterMs = 10000;
};

enum class LoginResult {
    Accepted,
    Refused,          // a wrong password: the server has closed the connection
    Busy,             // the password was right, but the server takes no session now
    ServerUnverified, // the server's answer did not prove that it holds the verifier
    Failed,           // no connection, no answer in time, or an invalid answer
};

// Why the connection to the server ended.
enum class ClientEnd {
    ClosedByClient, // disconnectFromServer
    ClosedByServer, // the server closed the connection (or ended the session)
    Vanished,       // the heartbeat found no sign of the server for deadAfterMs
    ProtocolError,  // the server sent something invalid
};

} // namespace kivo::remote
