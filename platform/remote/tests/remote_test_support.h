#pragma once

#include "tests/support/kivo_test_support.h"

// Helpers of the remote layer's tests: the test peer as a second process, a certificate made
// for the test, and a raw connection that speaks the wire format by hand.

#include "platform/remote/password_verifier.h"
#include "platform/remote/wire_codec.h"

#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTcpSocket>

#include <memory>

namespace kivo::remote::testsupport {

// remote_test_peer running with `arguments`; its lines of output are collected.
class Peer {
public:
    explicit Peer(const QStringList& arguments, const QString& program = {});
    ~Peer();
    // Waits until a line starting with `prefix` has come (already or within the time); the
    // line, or an empty text.
    QString waitForLine(const QString& prefix, int timeoutMs = kivo::test::kGenerousWaitMs);
    bool hasLine(const QString& prefix) const;
    // The port of a serving peer (after "LISTENING").
    quint16 waitForPort();
    QStringList lines() const { return lines_; }
    QProcess& process() { return process_; }
    qint64 pid() const { return process_.processId(); }
    // The exit code once it ended within the time, -1 otherwise.
    int waitForExit(int timeoutMs = 10000);

private:
    void collect();
    QProcess process_;
    QByteArray partial_;
    QStringList lines_;
};

QString peerProgram();

// A self-signed certificate for 127.0.0.1 and localhost with its key, made by openssl in the
// test's folder; null when openssl is missing.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
    QString certificateFile;
    QString keyFile;
    bool valid() const { return !certificate.isNull() && !key.isNull(); }
};
TestCertificate makeSelfSignedCertificate(const QString& commonName = QStringLiteral("localhost"));

// A connection that sends and reads frames by hand.
class RawConnection {
public:
    // Connects to the loopback port, from `source` when given (another loopback address
    // stands for another computer).
    bool connectTo(quint16 port, const QHostAddress& source = {});
    void sendFrame(const QByteArray& payload);
    void sendBytes(const QByteArray& bytes);
    // The next frame's payload, or an empty array when none comes in time.
    QByteArray readFrame(int timeoutMs = kivo::test::kGenerousWaitMs);
    // Logs in with `password` (with a server that has no verifier, any password), reading the
    // greeting first unless it has come already; `after` follows the proof in the login frame.
    bool login(const QString& password, const QByteArray& after = {});
    // The answer code of the last login (wire::laAccepted ...), -1 when none came.
    int lastLoginAnswer() const { return lastAnswer_; }
    // Whether the other end has closed the connection within the time.
    bool waitForClose(int timeoutMs = kivo::test::kGenerousWaitMs);
    QTcpSocket& socket() { return socket_; }

private:
    QTcpSocket socket_;
    QByteArray buffer_;
    QByteArray hello_;
    int lastAnswer_ = -1;
};

} // namespace kivo::remote::testsupport
