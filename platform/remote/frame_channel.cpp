#include "platform/remote/frame_channel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>

namespace kivo::remote {

namespace {

// What the socket may buffer of what the other end sent before TCP holds it back.
constexpr qint64 kSocketReadBuffer = 64 * 1024;
// How long a closed connection may take to send what it still holds.
constexpr int kLingerMs = 5000;

} // namespace

FrameChannel::FrameChannel(QSslSocket* socket, const RemoteTimes& times, const RemoteLimits& limits, QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , times_(times)
    , limits_(limits)
    , assembler_(limits.maxLoginFrameBytes)
{
    socket_->setParent(this);
    socket_->setReadBufferSize(kSocketReadBuffer);
    // Bytes that come are a sign of the other end, read into frames at once or held back.
    connect(socket_, &QIODevice::readyRead, this, [this] { sinceReceived_.restart(); });
    connect(socket_, &QIODevice::readyRead, this, &FrameChannel::readInput);
    connect(socket_, &QIODevice::bytesWritten, this, &FrameChannel::pump);
    connect(socket_, &QAbstractSocket::disconnected, this, [this] { fail(ChannelEnd::Closed); });
    connect(socket_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::SocketTimeoutError)
            fail(ChannelEnd::Closed);
    });
    heartbeat_.setInterval(std::max(20, std::min(times_.heartbeatMs, times_.deadAfterMs) / 2));
    connect(&heartbeat_, &QTimer::timeout, this, &FrameChannel::checkHeartbeat);
    sinceReceived_.start();
    sinceSent_.start();
}

FrameChannel::~FrameChannel() = default;

void FrameChannel::setMaxFrameBytes(int bytes)
{
    assembler_.setMaxFrameBytes(bytes);
}

void FrameChannel::start()
{
    started_ = true;
    readInput();
}

void FrameChannel::startHeartbeat()
{
    sinceReceived_.restart();
    heartbeat_.start();
}

void FrameChannel::send(const QByteArray& payload)
{
    if (ended_)
        return;
    control_.enqueue(payload);
    pump();
}

bool FrameChannel::sendEvent(const QByteArray& payload)
{
    if (ended_)
        return true;
    if (events_.size() >= limits_.maxQueuedEvents)
        return false;
    events_.enqueue(payload);
    pump();
    return true;
}

bool FrameChannel::sendAudio(const QByteArray& payload)
{
    if (ended_)
        return true;
    bool kept = true;
    while (!audio_.isEmpty() && audio_.size() >= limits_.maxQueuedAudio) {
        audio_.dequeue();
        ++droppedAudio_;
        kept = false;
    }
    audio_.enqueue(payload);
    pump();
    return kept;
}

void FrameChannel::writeFrame(const QByteArray& payload)
{
    socket_->write(wire::frame(payload));
    sinceSent_.restart();
}

void FrameChannel::pump()
{
    if (ended_ || !socket_ || socket_->state() != QAbstractSocket::ConnectedState)
        return;
    while (socket_->bytesToWrite() < limits_.socketHighWaterBytes) {
        if (!control_.isEmpty())
            writeFrame(control_.dequeue());
        else if (!events_.isEmpty())
            writeFrame(events_.dequeue());
        else if (!audio_.isEmpty())
            writeFrame(audio_.dequeue());
        else
            break;
    }
    // Answers have gone out: read the calls that were held back.
    if (control_.isEmpty() && started_ && socket_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &FrameChannel::readInput, Qt::QueuedConnection);
}

void FrameChannel::readInput()
{
    if (!started_ || ended_ || reading_ || !socket_)
        return;
    reading_ = true;
    while (!ended_ && !(holdInput_ && !control_.isEmpty()) && socket_->bytesAvailable() > 0) {
        const auto status = assembler_.readFrom(*socket_);
        if (status == wire::FrameAssembler::Status::Invalid) {
            fail(ChannelEnd::ProtocolError);
            break;
        }
        if (status != wire::FrameAssembler::Status::Frame)
            continue;
        const QByteArray payload = assembler_.takeFrame();
        sinceReceived_.restart();
        const auto type = static_cast<std::uint8_t>(payload[0]);
        if (type == wire::ftHeartbeat)
            continue;
        if (type == wire::ftBye) {
            fail(ChannelEnd::Closed);
            break;
        }
        emit frameReceived(payload);
    }
    if (socket_)
        heldInput_ = socket_->bytesAvailable();
    reading_ = false;
}

bool FrameChannel::waitForFrames(int msecs)
{
    if (ended_ || !socket_)
        return false;
    socket_->flush();
    const QDeadlineTimer deadline(std::max(0, msecs));
    // No event loop runs while this end waits, so no timer sends its heartbeat: the wait does,
    // in slices, or the other end would take this one for gone while it waits for a long answer.
    while (socket_->bytesAvailable() == 0) {
        qint64 slice = deadline.remainingTime();
        if (heartbeat_.isActive()) {
            if (sinceSent_.elapsed() >= times_.heartbeatMs && control_.isEmpty()) {
                send(wire::Writer(wire::ftHeartbeat).payload());
                if (ended_ || !socket_)
                    return false;
                socket_->flush();
            }
            // Until the next heartbeat is due (a whole interval while other frames still wait to go).
            const qint64 untilBeat = times_.heartbeatMs - sinceSent_.elapsed();
            slice = std::min<qint64>(slice, untilBeat > 0 ? untilBeat : std::max(1, times_.heartbeatMs));
        }
        if (socket_->waitForReadyRead(int(std::max<qint64>(0, slice))))
            break;
        if (ended_ || !socket_ || socket_->state() != QAbstractSocket::ConnectedState || deadline.hasExpired())
            return false;
    }
    readInput();
    return !ended_;
}

void FrameChannel::checkHeartbeat()
{
    if (ended_)
        return;
    if (sinceReceived_.elapsed() > times_.deadAfterMs) {
        // This end may have been kept from reading for a while (a long call on its thread), and
        // this check come before the input that arrived meanwhile: what waits in the system is
        // taken in first (its arrival restarts the count).
        if (socket_)
            socket_->waitForReadyRead(0);
        if (ended_)
            return;
        // Within a call made from this channel's own input (a driver that waits with the event
        // loop running), the socket reads what comes but tells no one: bytes held unread that
        // were not there before are a sign of the other end too.
        if (socket_ && socket_->bytesAvailable() != heldInput_) {
            heldInput_ = socket_->bytesAvailable();
            sinceReceived_.restart();
        }
        if (sinceReceived_.elapsed() > times_.deadAfterMs) {
            fail(ChannelEnd::Vanished);
            return;
        }
    }
    if (sinceSent_.elapsed() >= times_.heartbeatMs && control_.isEmpty())
        send(wire::Writer(wire::ftHeartbeat).payload());
}

void FrameChannel::fail(ChannelEnd reason)
{
    if (ended_)
        return;
    abort();
    emit ended(reason);
}

void FrameChannel::abort()
{
    if (ended_)
        return;
    ended_ = true;
    heartbeat_.stop();
    control_.clear();
    events_.clear();
    audio_.clear();
    if (socket_)
        socket_->abort();
}

void FrameChannel::close(std::uint8_t reason)
{
    if (ended_)
        return;
    heartbeat_.stop();
    events_.clear();
    audio_.clear();
    if (socket_ && socket_->state() == QAbstractSocket::ConnectedState) {
        while (!control_.isEmpty())
            writeFrame(control_.dequeue());
        writeFrame(wire::Writer(wire::ftBye).u8(reason).payload());
        // The socket outlives the channel until what it holds has gone out (or a few seconds
        // have passed), so that the last answer and the goodbye reach the other end; and the
        // application's end at the latest, when its event loop ends first.
        QSslSocket* socket = socket_;
        socket_ = nullptr;
        disconnect(socket, nullptr, this, nullptr);
        QObject* application = QCoreApplication::instance();
        if (!application) {
            // The application is ending: no event loop runs again to let it linger.
            socket->flush();
            delete socket;
        } else {
            socket->setParent(application->thread() == socket->thread() ? application : nullptr);
            connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(kLingerMs, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
            socket->disconnectFromHost();
        }
    }
    control_.clear();
    ended_ = true;
}

} // namespace kivo::remote

#include "moc_frame_channel.cpp"
