#pragma once

// What every emulated receiver is to the emulator framework: bytes from the host in, the
// receiver's answer out. A model keeps its own line buffer and state and never touches a
// file descriptor, so tests drive it directly.

#include <QByteArray>
#include <QString>

namespace kivo::rxemu {

class ReceiverModel {
public:
    virtual ~ReceiverModel() = default;

    // The bytes the host wrote (any split: half a command, several commands); returns what
    // the receiver sends back, possibly nothing.
    virtual QByteArray receive(const QByteArray& bytes) = 0;

    // Short model text for the emulator's start-up line ("Drake R8B").
    virtual QString description() const = 0;
};

} // namespace kivo::rxemu
