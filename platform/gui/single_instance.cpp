#include "platform/gui/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace kivo {

namespace {
constexpr char kRaiseRequest[] = "raise\n";
constexpr int kConnectTimeoutMs = 2000;

QString runtimeFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}
} // namespace

QString SingleInstance::keyFor(const QString& executablePath)
{
    QString canonical = QFileInfo(executablePath).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QFileInfo(executablePath).absoluteFilePath();
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex().left(20);
    return QStringLiteral("kivo-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

SingleInstance::SingleInstance(const QString& executablePath, QObject* parent)
    : QObject(parent)
    , key_(keyFor(executablePath))
{
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close();
}

bool SingleInstance::claim()
{
    lock_ = std::make_unique<QLockFile>(QDir(runtimeFolder()).filePath(key_ + QStringLiteral(".lock")));
    // A lock left by a crashed process is taken over (QLockFile checks whether its owner lives).
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        const QLockFile::LockError error = lock_->error();
        lock_.reset();
        if (error != QLockFile::LockFailedError) {
            // The lock cannot be made at all (the runtime folder is unusable): no other
            // instance is known to run, so the program starts rather than ending unseen.
            qWarning("kivo: cannot guard against a second start (lock file error %d)", int(error));
            return true;
        }
        askFirstToRaise();
        return false;
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a server of that name is left over from a crashed instance.
    QLocalServer::removeServer(key_);
    if (server_->listen(key_))
        connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

bool SingleInstance::askFirstToRaise() const
{
    // The first instance takes its lock a moment before it listens: a start in that moment
    // tries again for a little while.
    QLocalSocket socket;
    QDeadlineTimer deadline(kConnectTimeoutMs);
    for (;;) {
        socket.connectToServer(key_);
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    socket.write(kRaiseRequest);
    const bool sent = socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectTimeoutMs);
    return sent;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only the one request exists; anything else is ignored.
            while (socket->canReadLine()) {
                if (socket->readLine(64) == kRaiseRequest)
                    emit raiseRequested();
            }
            if (socket->bytesAvailable() > 64)
                socket->abort();
        });
    }
}

} // namespace kivo
