#pragma once

// What every emulated receiver is to the emulator framework: bytes from the host in, the
// receiver's answer out. A model keeps its own line buffer and state and never touches a
// file descriptor, so tests drive it directly; it remembers the latest commands it took, for
// the tests that check what a host sent.

#include <QByteArray>
#include <QList>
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

    // The latest commands received (at most kHistorySize; an emulator that runs for hours keeps
    // no more), oldest first, each as the model cuts it; and how many it received in all.
    static constexpr int kHistorySize = 1000;
    const QList<QByteArray>& commands() const { return commands_; }
    qint64 commandCount() const { return commandCount_; }

protected:
    void remember(const QByteArray& command)
    {
        commands_.append(command);
        ++commandCount_;
        if (commands_.size() > kHistorySize)
            commands_.removeFirst();
    }

private:
    QList<QByteArray> commands_;
    qint64 commandCount_ = 0;
};

} // namespace kivo::rxemu
