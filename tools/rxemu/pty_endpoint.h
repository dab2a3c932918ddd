#pragma once

// The emulator's end of a pseudo-terminal pair. The host opens the slave device (its path is
// what a user or a test gives the host as the receiver's port); the emulator reads and writes
// the master. The emulator keeps the slave open itself, so a host may close and reopen the
// port without the master seeing a hang-up.

#include <QString>

namespace kivo::rxemu {

class PtyEndpoint {
public:
    PtyEndpoint() = default;
    ~PtyEndpoint();
    PtyEndpoint(const PtyEndpoint&) = delete;
    PtyEndpoint& operator=(const PtyEndpoint&) = delete;

    // Opens a new pair in raw mode (no echo, no line editing, 8 bits); false with error().
    bool open();
    // Makes `linkPath` a symbolic link to the slave (replacing an old link, never a file);
    // the link is removed again when the endpoint closes.
    bool makeLink(const QString& linkPath);
    void close();

    int masterFd() const { return master_; }
    QString slavePath() const { return slavePath_; }
    QString error() const { return error_; }

private:
    int master_ = -1;
    int slaveKeep_ = -1;
    QString slavePath_;
    QString link_;
    QString error_;
};

} // namespace kivo::rxemu
