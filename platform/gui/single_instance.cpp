#include "platform/gui/single_instance.h"

#include "platform/app/user_folder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The lock is an exclusive flock(2) on a file of the runtime folder. The system lets go of it
// when its owner ends however it ends, so whatever a crash, a full disk or another program left
// at that place never stands in the way of a start: only a running owner does.

namespace kivo {

namespace {

constexpr char kRaiseRequest[] = "raise\n";
constexpr int kConnectTimeoutMs = 2000;
// A caller that sends more than this without ending its line is sending no request.
constexpr qsizetype kLongestLine = 64;

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// A folder of this user's own that no one else may enter (made so when it is missing).
bool isPrivateFolder(const QString& folder, bool create)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return false;
    if (create && !QFileInfo::exists(folder)) {
        makePrivateFolder(folder);
    }
    struct stat st {};
    if (::lstat(encoded(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) != 0) {
        // Only a folder we made ourselves is put right; a runtime folder given to us with
        // wider rights is left to its owner and not used.
        if (!create || ::chmod(encoded(folder).constData(), 0700) != 0)
            return false;
    }
    return true;
}

// The address of the socket file `path`; false (ENAMETOOLONG) when the path does not fit.
bool socketAddress(const QByteArray& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// A new stream socket, not blocking, and `address` set to `path`; -1 (errno) when there is none.
int unixSocket(const QByteArray& path, sockaddr_un& address)
{
    if (!socketAddress(path, address))
        return -1;
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// A socket listening at `path`, that only this user may reach; -1 (errno) when none can be had.
int listeningSocket(const QByteArray& path)
{
    sockaddr_un address;
    const int fd = unixSocket(path, address);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (::chmod(path.constData(), 0700) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.constData());
        errno = error;
        return -1;
    }
    return fd;
}

// A socket connected to the one listening at `path`, without waiting; -1 (errno) when no one
// takes the call now.
int connectedSocket(const QByteArray& path)
{
    sockaddr_un address;
    const int fd = unixSocket(path, address);
    if (fd < 0)
        return -1;
    int connected;
    while ((connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address)) != 0
           && errno == EINTR) {
    }
    if (connected != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Writes all of `bytes` to the non-blocking socket `fd` before `deadline`.
bool sendAll(int fd, QByteArrayView bytes, const QDeadlineTimer& deadline)
{
    while (!bytes.isEmpty()) {
        const ssize_t sent = ::send(fd, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes = bytes.sliced(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || deadline.hasExpired())
            return false;
        pollfd writable{fd, POLLOUT, 0};
        ::poll(&writable, 1, int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return true;
}

QString describe(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISLNK(mode))
        return QStringLiteral("a link");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("not a file");
}

} // namespace

RaiseLines takeRaiseLines(QByteArray& pending)
{
    RaiseLines lines;
    qsizetype start = 0;
    for (qsizetype end; (end = pending.indexOf('\n', start)) >= 0; start = end + 1) {
        if (QByteArrayView(pending).sliced(start, end + 1 - start) == kRaiseRequest)
            ++lines.requests;
    }
    pending.remove(0, start);
    lines.overlong = pending.size() > kLongestLine;
    return lines;
}

QString SingleInstance::keyFor(const QString& executablePath)
{
    QString canonical = QFileInfo(executablePath).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QFileInfo(executablePath).absoluteFilePath();
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex().left(20);
    return QStringLiteral("kivo-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

QString SingleInstance::runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime, false))
        return QDir::cleanPath(runtime);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return {};
    const QString own = QDir::cleanPath(cache + QStringLiteral("/kivo4/runtime"));
    return isPrivateFolder(own, true) ? own : QString();
}

QString SingleInstance::lockFileFor(const QString& executablePath)
{
    const QString folder = runtimeFolder();
    return folder.isEmpty() ? QString() : folder + u'/' + keyFor(executablePath) + QStringLiteral(".lock");
}

SingleInstance::SingleInstance(const QString& executablePath, QObject* parent)
    : QObject(parent)
    , key_(keyFor(executablePath))
{
}

SingleInstance::~SingleInstance()
{
    for (auto& [fd, caller] : callers_) {
        caller.notifier.reset();
        ::close(fd);
    }
    serverNotifier_.reset();
    if (serverFd_ >= 0) {
        ::close(serverFd_);
        ::unlink(encoded(socketFile_).constData());
    }
    if (lockFd_ >= 0) {
        // Deleted while it is still held, so that no start takes the file that is going.
        ::unlink(encoded(lockFile_).constData());
        ::close(lockFd_);
    }
}

SingleInstance::LockResult SingleInstance::takeLock(const QByteArray& path)
{
    // A file deleted by an instance that ends, between our open and our lock, is not the lock
    // any more: then the file now at the path is tried.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Non-blocking and without following a link: only a regular file is used.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0)
            return LockUnusable;
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            errno = EINVAL;
            return LockUnusable;
        }
        int locked;
        while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return LockHeld;
            errno = error;
            return LockUnusable;
        }
        struct stat now {};
        if (::stat(path.constData(), &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino) {
            lockFd_ = fd;
            return LockTaken;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return LockUnusable;
}

SingleInstance::Claim SingleInstance::claim()
{
    const QString folder = runtimeFolder();
    if (folder.isEmpty()) {
        message_ = QStringLiteral("No private runtime folder: a second start of this program is not prevented");
        qWarning("kivo: %s", qPrintable(message_));
        return Unguarded;
    }
    const QString lock = folder + u'/' + key_ + QStringLiteral(".lock");
    const QByteArray path = encoded(lock);

    // Whatever stands at the lock's place and is no file is nobody's lock: it goes.
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        const bool removed = S_ISDIR(st.st_mode) ? QDir(lock).removeRecursively() : ::unlink(path.constData()) == 0;
        message_ = QStringLiteral("The single-instance lock \"%1\" was %2 and is taken over").arg(lock, describe(st.st_mode));
        if (!removed)
            message_ += QStringLiteral(" (it could not be removed)");
    }
    const bool existed = ::lstat(path.constData(), &st) == 0;

    switch (takeLock(path)) {
    case LockTaken:
        break;
    case LockHeld:
        if (askFirstToRaise())
            return AnotherRaised;
        message_ = QStringLiteral("KIVO 4 is already running from this program file, but it does not answer. "
                                  "End that program, then start again.");
        return AnotherNotAnswering;
    case LockUnusable:
        // The lock cannot be made at all: no other instance is known to run, so the program
        // starts rather than ending unseen.
        message_ = QStringLiteral("The single-instance lock \"%1\" cannot be made (%2): a second start of this "
                                  "program is not prevented").arg(lock, QString::fromLocal8Bit(std::strerror(errno)));
        qWarning("kivo: %s", qPrintable(message_));
        return Unguarded;
    }
    lockFile_ = lock;

    // The lock is ours. An instance that ends deletes its lock, so one that was there was left
    // by an instance that did not end normally (or by something else altogether).
    if (existed && message_.isEmpty())
        message_ = QStringLiteral("The single-instance lock \"%1\" left behind is taken over").arg(lock);
    const QByteArray owner = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    if (::ftruncate(lockFd_, 0) == 0)
        (void)::pwrite(lockFd_, owner.constData(), size_t(owner.size()), 0);
    if (!message_.isEmpty())
        qWarning("kivo: %s", qPrintable(message_));
    listen(folder);
    return First;
}

void SingleInstance::listen(const QString& folder)
{
    const QString socket = folder + u'/' + key_ + QStringLiteral(".socket");
    const QByteArray path = encoded(socket);
    // We hold the lock, so whatever has the socket's name is left over from an ended instance.
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0)
        S_ISDIR(st.st_mode) ? (void)QDir(socket).removeRecursively() : (void)::unlink(path.constData());
    serverFd_ = listeningSocket(path);
    if (serverFd_ < 0) {
        qWarning("kivo: a later start cannot bring this one to the front: %s", std::strerror(errno));
        return;
    }
    socketFile_ = socket;
    serverNotifier_ = std::make_unique<QSocketNotifier>(serverFd_, QSocketNotifier::Read);
    connect(serverNotifier_.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
}

bool SingleInstance::askFirstToRaise() const
{
    const QString folder = runtimeFolder();
    const QByteArray path = encoded(folder + u'/' + key_ + QStringLiteral(".socket"));
    // The first instance takes its lock a moment before it listens: a start in that moment
    // tries again for a little while.
    const QDeadlineTimer deadline(kConnectTimeoutMs);
    int fd;
    while ((fd = connectedSocket(path)) < 0) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    const bool sent = sendAll(fd, kRaiseRequest, QDeadlineTimer(kConnectTimeoutMs));
    ::close(fd);
    return sent;
}

void SingleInstance::acceptConnections()
{
    for (;;) {
        const int fd = ::accept4(serverFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // none waiting any more
        }
        Caller& caller = callers_[fd];
        caller.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(caller.notifier.get(), &QSocketNotifier::activated, this, [this, fd] { readFrom(fd); });
    }
}

void SingleInstance::readFrom(int fd)
{
    const auto found = callers_.find(fd);
    if (found == callers_.end())
        return;
    char buffer[256];
    ssize_t got;
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) < 0 && errno == EINTR) {
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    RaiseLines lines;
    if (got > 0) {
        QByteArray& pending = found->second.pending;
        pending.append(buffer, got);
        lines = takeRaiseLines(pending);
    }
    // Gone: the caller hung up, failed, or sends a line longer than any request.
    if (got <= 0 || lines.overlong)
        drop(fd);
    for (int i = 0; i < lines.requests; ++i)
        emit raiseRequested();
}

void SingleInstance::drop(int fd)
{
    const auto found = callers_.find(fd);
    if (found == callers_.end())
        return;
    // Called from the notifier's own signal: it goes once that has returned.
    QSocketNotifier* notifier = found->second.notifier.release();
    notifier->setEnabled(false);
    notifier->deleteLater();
    callers_.erase(found);
    ::close(fd);
}

} // namespace kivo

#include "moc_single_instance.cpp"
