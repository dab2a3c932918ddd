#pragma once

// Dial-up connections: a program that finds the computer offline asks for its dial-up
// connection (a modem, or PPP over Ethernet) to be opened before it goes on the network, and
// closes it again afterwards. network_manager_dial_up.h does it through NetworkManager; tests
// of the programs' runs put a fake in its place.

#include <QString>

#include <functional>

namespace kivo::dialup {

enum class TDialOutcome {
    NothingToDial, // no dial-up connection is set up, or one is already open
    NoService,     // no NetworkManager answers on the system bus
    Dialled,       // a dial-up connection was opened here: close it with HangUp
    Failed,        // the connection could not be opened (Error says why)
};

struct TDialResult {
    TDialOutcome Outcome = TDialOutcome::NothingToDial;
    // The connection's name as the user knows it ("Provider"), when there was one to dial.
    QString Connection;
    // What HangUp needs to close the connection opened here.
    QString Handle;
    // Why the connection could not be opened, or why there is no service.
    QString Error;
};

class IDialUp {
public:
    virtual ~IDialUp() = default;

    // Opens the computer's dial-up connection; `done` is called once, later, on the caller's
    // thread, when it is open, failed or there is nothing to do, and in any case within the
    // dial deadline.
    virtual void Dial(std::function<void(const TDialResult& result)> done) = 0;
    // Closes the connection that `dialled` opened; `done` gets the empty text once it is closed
    // (or was already), or why it could not be closed.
    virtual void HangUp(const TDialResult& dialled, std::function<void(const QString& error)> done) = 0;
};

} // namespace kivo::dialup
