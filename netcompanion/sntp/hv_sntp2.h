#pragma once

// ThvSNTP: one SNTP exchange with a time server, asynchronous on the caller's thread.
//
// The socket is connected to the server, so the kernel drops datagrams from any other
// address or port; an answer must arrive within the receive time-out after the request left.
// The send time is kept here (never taken back from the answer), and an answer that fails the
// checks of sntp_packet.h is dropped while the wait goes on: a stray or forged datagram cannot
// end the exchange early, and the exchange fails when no good answer comes in time.

#include "netcompanion/sntp/sntp_packet.h"

#include <QObject>
#include <QString>

class QTimer;
class QUdpSocket;

namespace kivo::net {

// A server name as the list keeps it: "host", "host:port", "[v6 address]" or
// "[v6 address]:port"; the port is 123 unless given.
struct TTimeServerAddress {
    static constexpr quint16 kDefaultPort = 123;

    QString host;
    quint16 port = kDefaultPort;

    // Nothing for an empty host or a port that is not 1 to 65535.
    static std::optional<TTimeServerAddress> parse(const QString& name);
};

enum class TSntpFailure {
    None,
    BadAddress,   // the name is no host, or its port is not a port
    LookupFailed, // the host name is not known
    NoAnswer,     // no answer that passed the checks within the time-out
    Unreachable,  // the server's computer refused the datagram
    SocketError,  // the socket could not be made or used
};

class ThvSNTP : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultReceiveTimeoutMs = 500;
    // How long the host name's lookup and the socket's connection may take before the request
    // is sent.
    static constexpr int kLookupTimeoutMs = 5000;

    explicit ThvSNTP(QObject* parent = nullptr);
    ~ThvSNTP() override;

    // The server: a name as TTimeServerAddress::parse takes it.
    void setHost(const QString& name) { host_ = name; }
    QString host() const { return host_; }
    void setReceiveTimeout(int ms) { receiveTimeoutMs_ = ms; }
    int receiveTimeout() const { return receiveTimeoutMs_; }
    // Server times before this are refused (the build day unless a test says otherwise).
    void setEarliestTime(TUtcTime earliest) { earliest_ = earliest; }

    // Sends one request to the host; ends with exactly one finished(). A query while one runs
    // is ignored (returns false).
    bool Query();
    bool busy() const { return busy_; }

    // The last query's outcome.
    TSntpFailure failure() const { return failure_; }
    // The checks' verdict on the last answer dropped during the last query (None when none was).
    TSntpRefusal lastRefusal() const { return refusal_; }
    // A short English reason for a failure, for the log.
    QString errorText() const;
    // The last good exchange (valid after finished(true)).
    const TSntpExchange& exchange() const { return exchange_; }
    TNtpTimestamp sentTimestamp() const { return sent_; }

signals:
    void finished(bool ok);

private:
    void connected();
    void send();
    void readAnswers();
    void socketFailed();
    void timedOut();
    void finish(TSntpFailure failure);

    QString host_;
    int receiveTimeoutMs_ = kDefaultReceiveTimeoutMs;
    TUtcTime earliest_;
    bool busy_ = false;
    bool sentRequest_ = false;
    QUdpSocket* socket_ = nullptr;
    QTimer* timer_ = nullptr;
    TNtpTimestamp sent_;
    TUtcTime sentAt_;
    TSntpExchange exchange_;
    TSntpFailure failure_ = TSntpFailure::None;
    TSntpRefusal refusal_ = TSntpRefusal::None;
    QString socketError_;
};

} // namespace kivo::net
