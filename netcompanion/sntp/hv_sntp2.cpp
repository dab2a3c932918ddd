/*
 * Runs one SNTP exchange per Query(). The host is parsed, a UDP socket is connected to it, and a
 * single-shot timer limits the lookup and connection phase. Once the socket is connected, a
 * request goes out with random bits below the microsecond. The timer then limits the wait, while
 * readAnswers() drops each datagram the checks refuse. busy_, sentRequest_ and failure_ gate every
 * handler, so a signal arriving after finish() changes nothing. finish() tears down the socket and
 * timer and queues finished(), so Query() must return before the end is heard.
 */
#include "netcompanion/sntp/hv_sntp2.h"

#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTimer>
#include <QUdpSocket>

namespace kivo::net {

namespace {

using namespace std::chrono;

TUtcTime clockNow()
{
    return time_point_cast<nanoseconds>(system_clock::now());
}

std::optional<quint16> portOf(const QString& text)
{
    bool ok = false;
    // "123" gives 123; "0", "70000", non-digits and a leading '+' give nothing.
    const uint port = text.toUInt(&ok);
    if (!ok || port == 0 || port > 65535 || text.startsWith(u'+'))
        return std::nullopt;
    return quint16(port);
}

// The fraction bits below a microsecond (2^32 / 10^6 is about 4295 units): the clock does not
// fill them, so they carry random bits that an off-path sender must guess as well.
constexpr std::uint32_t kBelowMicrosecond = 0xFFF;

} // namespace

std::optional<TTimeServerAddress> TTimeServerAddress::parse(const QString& name)
{
    const QString text = name.trimmed();
    TTimeServerAddress address;
    QString portText;
    // "[::1]:124" gives host "::1" with port 124, and "[::1]" keeps port 123. "[::1]:" and
    // "[::1]x" give nothing.
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        address.host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return std::nullopt;
            portText = rest.mid(1);
            if (portText.isEmpty())
                return std::nullopt;
        }
    } else if (text.count(u':') == 1) {
        const qsizetype colon = text.indexOf(u':');
        address.host = text.left(colon);
        portText = text.mid(colon + 1);
        if (portText.isEmpty())
            return std::nullopt;
    } else {
        address.host = text; // a name, or a bare IPv6 address
    }
    // Input such as "", ":123" or "[]" leaves the host empty and is refused.
    if (address.host.isEmpty() || address.host.contains(u' '))
        return std::nullopt;
    if (!portText.isEmpty()) {
        const auto port = portOf(portText);
        if (!port)
            return std::nullopt;
        address.port = *port;
    }
    return address;
}

ThvSNTP::ThvSNTP(QObject* parent)
    : QObject(parent)
    , earliest_(buildDay())
{
}

ThvSNTP::~ThvSNTP() = default;

bool ThvSNTP::Query()
{
    if (busy_)
        return false;
    busy_ = true;
    sentRequest_ = false;
    failure_ = TSntpFailure::None;
    refusal_ = TSntpRefusal::None;
    socketError_.clear();
    // Clearing both makes exchange() and sentTimestamp() describe only this query.
    exchange_ = {};
    sent_ = {};

    const auto address = TTimeServerAddress::parse(host_);
    if (!address) {
        // The failure is reported through the queued finished(), so Query() still returns true and
        // the caller hears the end later.
        finish(TSntpFailure::BadAddress);
        return true;
    }

    socket_ = new QUdpSocket(this);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &ThvSNTP::timedOut);
    connect(socket_, &QUdpSocket::connected, this, &ThvSNTP::connected);
    connect(socket_, &QUdpSocket::readyRead, this, &ThvSNTP::readAnswers);
    connect(socket_, &QUdpSocket::errorOccurred, this, &ThvSNTP::socketFailed);
    // The first timer phase covers the lookup and connection. send() restarts the same timer with
    // the receive time-out.
    timer_->start(kLookupTimeoutMs);
    socket_->connectToHost(address->host, address->port);
    return true;
}

void ThvSNTP::connected()
{
    if (busy_ && !sentRequest_ && failure_ == TSntpFailure::None)
        send();
}

void ThvSNTP::send()
{
    sentRequest_ = true;
    TNtpTimestamp ts = toNtpTimestamp(time_point_cast<microseconds>(clockNow()));
    // Bits above the microsecond keep the clock's value, and the bits below are replaced with
    // random ones. checkAnswer() compares the answer against sent_, so a forged answer must also
    // match these bits.
    ts.fraction = (ts.fraction & ~kBelowMicrosecond) | (QRandomGenerator::global()->generate() & kBelowMicrosecond);
    sent_ = ts;
    // sentAt_ is taken from the randomised timestamp, so the exchange's first time is exactly what
    // was sent.
    sentAt_ = fromNtpTimestamp(ts);
    const QByteArray request = TSntpPacket::request(sent_).encode();
    // A partial write is treated as a failure like any other.
    if (socket_->write(request) != request.size()) {
        socketError_ = socket_->errorString();
        finish(socket_->error() == QAbstractSocket::ConnectionRefusedError ? TSntpFailure::Unreachable
                                                                           : TSntpFailure::SocketError);
        return;
    }
    timer_->start(receiveTimeoutMs_);
}

void ThvSNTP::readAnswers()
{
    // Every pending datagram is drained here. The conditions are tested on each pass because
    // finish() clears socket_ and sets failure_.
    while (busy_ && failure_ == TSntpFailure::None && socket_ && socket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_->receiveDatagram(1024);
        const TUtcTime t4 = clockNow();
        // Datagrams that arrive before the request has left are discarded.
        if (!datagram.isValid() || !sentRequest_)
            continue;
        const QByteArray data = datagram.data();
        const TSntpRefusal refusal = checkAnswer(data, sent_, earliest_);
        if (refusal != TSntpRefusal::None) {
            refusal_ = refusal;
            continue;
        }
        // The result of decode() is dereferenced only after checkAnswer() accepted the same bytes.
        const TSntpPacket answer = *TSntpPacket::decode(data);
        // The four times are the send, the server's receive, the server's transmit and the local
        // arrival.
        exchange_ = {sentAt_, fromNtpTimestamp(answer.receive), fromNtpTimestamp(answer.transmit), t4};
        finish(TSntpFailure::None);
        return;
    }
}

void ThvSNTP::socketFailed()
{
    if (!busy_ || failure_ != TSntpFailure::None || !socket_)
        return;
    socketError_ = socket_->errorString();
    switch (socket_->error()) {
    case QAbstractSocket::HostNotFoundError:
        finish(TSntpFailure::LookupFailed);
        break;
    case QAbstractSocket::ConnectionRefusedError:
        finish(TSntpFailure::Unreachable);
        break;
    default:
        finish(TSntpFailure::SocketError);
        break;
    }
}

void ThvSNTP::timedOut()
{
    if (busy_ && failure_ == TSntpFailure::None)
        finish(sentRequest_ ? TSntpFailure::NoAnswer : TSntpFailure::LookupFailed);
}

void ThvSNTP::finish(TSntpFailure failure)
{
    failure_ = failure;
    if (timer_)
        timer_->stop();
    if (socket_) {
        // Disconnecting before abort() keeps the socket's own signals from re-entering these
        // handlers.
        socket_->disconnect(this);
        socket_->abort();
        // deleteLater() is used because finish() may be running inside one of the socket's
        // signals.
        socket_->deleteLater();
        socket_ = nullptr;
    }
    if (timer_) {
        timer_->deleteLater();
        timer_ = nullptr;
    }
    // Never inside Query(): the caller hears of the end from the event loop.
    QMetaObject::invokeMethod(
        this,
        [this, ok = failure == TSntpFailure::None] {
            // busy_ clears only here, so a Query() made before finished() is delivered is still
            // refused.
            busy_ = false;
            emit finished(ok);
        },
        Qt::QueuedConnection);
}

QString ThvSNTP::errorText() const
{
    switch (failure_) {
    case TSntpFailure::None:
        return {};
    case TSntpFailure::BadAddress:
        return QStringLiteral("\"%1\" is not a time server's address").arg(host_);
    case TSntpFailure::LookupFailed:
        return socketError_.isEmpty() ? QStringLiteral("the server's name could not be looked up")
                                      : QStringLiteral("the server's name could not be looked up: %1").arg(socketError_);
    case TSntpFailure::NoAnswer:
        // When answers came but every one was refused, the last refusal is named.
        return refusal_ == TSntpRefusal::None ? QStringLiteral("no answer within %1 ms").arg(receiveTimeoutMs_)
                                              : QStringLiteral("no good answer within %1 ms (%2)")
                                                    .arg(receiveTimeoutMs_)
                                                    .arg(refusalText(refusal_));
    case TSntpFailure::Unreachable:
        return QStringLiteral("the server's computer refused the request");
    case TSntpFailure::SocketError:
        return QStringLiteral("network error: %1").arg(socketError_);
    }
    return {};
}

} // namespace kivo::net

#include "moc_hv_sntp2.cpp"
