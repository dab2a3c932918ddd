/*
 * Runs the test peer as a second process and speaks the remote wire format by hand for the remote
 * layer's tests. Peer starts a program, by default remote_test_peer beside the test binary, and
 * collects its standard output line by line; tests wait for a line by its prefix, and waitForPort
 * reads the port from the "LISTENING" line. RawConnection buffers socket bytes and cuts
 * length-prefixed frames from them. It keeps the greeting frame so that login() can answer its
 * challenge without reading it again. makeSelfSignedCertificate runs openssl and loads the files
 * it writes.
 */
#include "remote_test_support.h"

#include "tests/support/kivo_test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>

namespace kivo::remote::testsupport {

QString peerProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/remote_test_peer");
}

// Standard error is forwarded to the test's own, so only standard output becomes lines_, gathered
// through the readyRead connection as it arrives.
Peer::Peer(const QStringList& arguments, const QString& program)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { collect(); });
    process_.start(program.isEmpty() ? peerProgram() : program, arguments);
    process_.waitForStarted(kivo::test::kGenerousWaitMs);
}

// A peer that is still running is killed and awaited for up to five seconds, so no server outlives
// its test or keeps holding its port.
Peer::~Peer()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

// Bytes after the last newline stay in partial_ until a later read completes them: with partial_
// holding "LISTENING 4012\nSES", one line is added and "SES" remains.
void Peer::collect()
{
    partial_ += process_.readAllStandardOutput();
    qsizetype end;
    while ((end = partial_.indexOf('\n')) >= 0) {
        lines_ << QString::fromUtf8(partial_.left(end));
        partial_.remove(0, end + 1);
    }
}

bool Peer::hasLine(const QString& prefix) const
{
    for (const QString& line : lines_)
        if (line.startsWith(prefix))
            return true;
    return false;
}

QString Peer::waitForLine(const QString& prefix, int timeoutMs)
{
    kivo::test::waitUntil([&] { return hasLine(prefix) || process_.state() == QProcess::NotRunning; }, timeoutMs);
    // Output left unread when the process ended or the wait ran out is collected once more before
    // the search, which returns the earliest matching line.
    collect();
    for (const QString& line : lines_)
        if (line.startsWith(prefix))
            return line;
    return {};
}

quint16 Peer::waitForPort()
{
    // The second space-separated word of "LISTENING 40123" gives 40123; without such a line the
    // text is empty and the port is 0, which the tests assert against.
    return static_cast<quint16>(waitForLine(QStringLiteral("LISTENING")).section(' ', 1, 1).toUInt());
}

int Peer::waitForExit(int timeoutMs)
{
    if (!kivo::test::waitUntil([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs))
        return -1;
    collect();
    // A crash counts as -1, the same as running past the time.
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

TestCertificate makeSelfSignedCertificate(const QString& commonName)
{
    TestCertificate t;
    const QString folder = kivo::test::homeFolder();
    t.certificateFile = QDir(folder).filePath(QStringLiteral("server-cert.pem"));
    t.keyFile = QDir(folder).filePath(QStringLiteral("server-key.pem"));
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::ForwardedChannels);
    openssl.start(QStringLiteral("openssl"),
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=" + commonName, "-addext",
            "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", t.keyFile, "-out", t.certificateFile});
    // On failure the certificate and key stay null, so valid() is false; -nodes leaves the key
    // unencrypted, so QSslKey loads it without a passphrase.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return t;
    QFile cert(t.certificateFile);
    QFile key(t.keyFile);
    if (cert.open(QIODevice::ReadOnly))
        t.certificate = QSslCertificate(cert.readAll(), QSsl::Pem);
    if (key.open(QIODevice::ReadOnly))
        t.key = QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem);
    return t;
}

bool RawConnection::connectTo(quint16 port, const QHostAddress& source)
{
    // Binding before connecting makes the connection come from `source`; a failed bind returns
    // false without connecting.
    if (!source.isNull() && !socket_.bind(source))
        return false;
    socket_.connectToHost(QHostAddress::LocalHost, port);
    return socket_.waitForConnected(kivo::test::kGenerousWaitMs);
}

void RawConnection::sendBytes(const QByteArray& bytes)
{
    socket_.write(bytes);
    socket_.flush();
}

void RawConnection::sendFrame(const QByteArray& payload)
{
    sendBytes(wire::frame(payload));
}

QByteArray RawConnection::readFrame(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (buffer_.size() >= 4) {
            // A frame is a four-byte little-endian length followed by that many payload bytes: 03
            // 00 00 00 and then three bytes yields those three, and any bytes beyond them stay in
            // buffer_ for the next call.
            const auto length = qFromLittleEndian<quint32>(buffer_.constData());
            if (buffer_.size() >= 4 + static_cast<qsizetype>(length)) {
                QByteArray payload = buffer_.mid(4, length);
                buffer_.remove(0, 4 + length);
                // The greeting is kept so that login() can use it even when the caller has read it
                // first.
                if (!payload.isEmpty() && payload[0] == wire::ftHello)
                    hello_ = payload;
                return payload;
            }
        }
        if (deadline.hasExpired())
            return {};
        if (!kivo::test::waitUntil([&] { return socket_.bytesAvailable() > 0 || socket_.state() != QAbstractSocket::ConnectedState; },
                static_cast<int>(deadline.remainingTime())))
            return {};
        // The wait ended because the socket left the connected state with nothing to read, so no
        // frame can come.
        if (socket_.bytesAvailable() == 0)
            return {};
        buffer_ += socket_.readAll();
    }
}

bool RawConnection::login(const QString& password, const QByteArray& after)
{
    // The greeting is read here only if no earlier readFrame has kept one.
    if (hello_.isEmpty())
        readFrame();
    const QByteArray hello = hello_;
    if (hello.isEmpty())
        return false;
    // The greeting's fields are read in order: magic, one skipped byte, whether a proof is needed,
    // salt, iteration count and server nonce; only the nonce, read last, is checked.
    wire::Reader reader(hello, 1024, 1024);
    reader.raw(wire::kMagicBytes);
    reader.u8();
    const auto needed = reader.u8();
    const auto salt = reader.bytes(64);
    const auto iterations = reader.i32();
    const auto nonce = reader.raw(wire::kNonceBytes);
    if (!nonce)
        return false;
    // The client nonce is a fixed run of 'c' bytes; the proof covers the magic and both nonces,
    // and it stays empty when the server needs none.
    QByteArray clientNonce(wire::kNonceBytes, 'c');
    QByteArray proof;
    if (*needed)
        proof = PasswordVerifier::answer(password, *salt, *iterations,
            QByteArray(wire::kMagic, wire::kMagicBytes) + *nonce + clientNonce)
                    .proof;
    sendFrame(wire::Writer(wire::ftLogin).raw(clientNonce).bytes(proof).raw(after).payload());
    const QByteArray answer = readFrame();
    // Anything other than a login-answer frame of at least two bytes, including no frame at all,
    // records -1.
    lastAnswer_ = answer.size() >= 2 && answer[0] == wire::ftLoginAnswer ? static_cast<std::uint8_t>(answer[1]) : -1;
    return answer.size() >= 2 && answer[0] == wire::ftLoginAnswer && answer[1] == wire::laAccepted;
}

bool RawConnection::waitForClose(int timeoutMs)
{
    return kivo::test::waitUntil(
        [&] {
            // Incoming bytes are read and dropped on each check, so any frame not yet taken from
            // the socket is lost.
            socket_.readAll();
            return socket_.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
}

} // namespace kivo::remote::testsupport
