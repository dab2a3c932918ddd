#include "platform/kdb/table_use_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivo::kdb {

namespace {

// The table's path as every program names it: links resolved; a table not made yet by its
// folder's canonical path and its own name.
QString canonicalTablePath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return QDir::cleanPath((folder.isEmpty() ? info.absolutePath() : folder) + u'/' + info.fileName());
}

QString lockFolder()
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath() + QStringLiteral("/kivo4-runtime-%1").arg(::getuid());
    return runtime + QStringLiteral("/kivo4-tables");
}

} // namespace

TableUseLock::~TableUseLock()
{
    release();
}

QString TableUseLock::lockFileOf(const QString& path)
{
    const QByteArray key = QCryptographicHash::hash(canonicalTablePath(path).toUtf8(), QCryptographicHash::Sha256).toHex();
    return lockFolder() + u'/' + QString::fromLatin1(key.left(40)) + QStringLiteral(".lock");
}

TableUseLock::Result TableUseLock::acquire(const QString& path, Kind kind)
{
    release();
    const QString file = lockFileOf(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    // The folders are the user's alone.
    const QByteArray parent = QFile::encodeName(QFileInfo(QFileInfo(file).absolutePath()).absolutePath());
    ::mkdir(parent.constData(), 0700);
    ::mkdir(folder.constData(), 0700);
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Result::Unavailable;
    int rc;
    do {
        rc = ::flock(fd, (kind == Kind::Use ? LOCK_SH : LOCK_EX) | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? Result::HeldElsewhere : Result::Unavailable;
    }
    fd_ = fd;
    return Result::Acquired;
}

void TableUseLock::release()
{
    if (fd_ < 0)
        return;
    ::close(fd_); // the lock ends with the descriptor
    fd_ = -1;
}

bool TableUseLock::inUse(const QString& path)
{
    TableUseLock probe;
    return probe.acquire(path, Kind::Replace) == Result::HeldElsewhere;
}

} // namespace kivo::kdb
