#pragma once

// One end of a remote connection: frames in and out of a socket, the queues in front of the
// socket and the heartbeat. Both the server's sessions and the client use it.
//
// What goes out waits in three queues, sent in this order: control frames (greeting, login,
// answers to calls, heartbeats), which are never dropped; events, of which at most
// maxQueuedEvents may wait (sendEvent says when there is no room); and audio packets, of which
// at most maxQueuedAudio wait, the oldest dropped for a new one. Frames are handed to the
// socket only while it holds less than socketHighWaterBytes, so a client that reads slowly
// costs the server a bounded amount of memory and never blocks it.
//
// What comes in is read only as far as the current frame needs; a frame length of 0 or over
// the limit ends the connection. On the server, no further frame is read while answers wait to
// go out: a client that sends calls without reading the answers is held back by TCP.

#include "platform/remote/remote_settings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QSslSocket>
#include <QTimer>

#include "platform/remote/wire_codec.h"

namespace kivo::remote {

enum class ChannelEnd {
    Closed,        // the other end closed the connection or said goodbye
    Vanished,      // nothing received for deadAfterMs
    ProtocolError, // an invalid frame
};

class FrameChannel : public QObject {
    Q_OBJECT
public:
    // Takes the socket over (it becomes the channel's child).
    FrameChannel(QSslSocket* socket, const RemoteTimes& times, const RemoteLimits& limits, QObject* parent = nullptr);
    ~FrameChannel() override;

    void setMaxFrameBytes(int bytes);
    // The server's rule: read no further frame while answers wait to go out.
    void setHoldInputWhileAnswering(bool hold) { holdInput_ = hold; }
    // Starts sending heartbeats and watching for the other end's.
    void startHeartbeat();

    void send(const QByteArray& payload);
    // False when maxQueuedEvents events wait already (the event is not queued).
    bool sendEvent(const QByteArray& payload);
    // False when the oldest waiting packet had to be dropped for this one.
    bool sendAudio(const QByteArray& payload);
    qint64 droppedAudio() const { return droppedAudio_; }

    // Blocks up to `msecs` for data from the other end and handles the frames that arrive
    // (for a caller that waits for an answer), sending the heartbeat meanwhile. False when
    // nothing arrived or the channel ended.
    bool waitForFrames(int msecs);

    // Says goodbye (`reason` in the Bye frame), sends what waits and closes. No ended() follows.
    void close(std::uint8_t reason = 0);
    // Cuts the connection at once, without a goodbye. No ended() follows.
    void abort();
    bool isOpen() const { return !ended_; }
    QSslSocket* socket() const { return socket_; }
    // Starts reading (once the connection is up, and after TLS has been agreed).
    void start();

signals:
    // A frame other than a heartbeat or a goodbye (its first byte is its type).
    void frameReceived(const QByteArray& payload);
    // The connection ended from the other side or by the heartbeat; emitted once.
    void ended(kivo::remote::ChannelEnd reason);

private:
    void readInput();
    void pump();
    void checkHeartbeat();
    void fail(ChannelEnd reason);
    void writeFrame(const QByteArray& payload);

    QPointer<QSslSocket> socket_;
    RemoteTimes times_;
    RemoteLimits limits_;
    wire::FrameAssembler assembler_;
    QQueue<QByteArray> control_;
    QQueue<QByteArray> events_;
    QQueue<QByteArray> audio_;
    qint64 droppedAudio_ = 0;
    QTimer heartbeat_;
    QElapsedTimer sinceReceived_;
    QElapsedTimer sinceSent_;
    // What the socket held unread when last looked at.
    qint64 heldInput_ = 0;
    bool started_ = false;
    bool ended_ = false;
    bool reading_ = false;
    bool holdInput_ = false;
};

} // namespace kivo::remote
