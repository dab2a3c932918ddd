#include "platform/kdb/table_use_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>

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

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int retrying(const std::function<int()>& call)
{
    int rc;
    do {
        rc = call();
    } while (rc < 0 && errno == EINTR);
    return rc;
}

constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

// The lock file `name` opened for reading (a flock needs no more), made when it is missing:
// readable by whoever may read the table, whatever the umask. -1 with errno when it cannot be.
int openLockFile(const QByteArray& name, const QByteArray& table)
{
    int fd = retrying([&] { return ::open(name.constData(), kOpenFlags); });
    if (fd < 0 && errno == ENOENT) {
        mode_t mode = 0644;
        struct stat st {};
        if (::stat(table.constData(), &st) == 0)
            mode = (st.st_mode & 0444) | S_IWUSR;
        fd = retrying([&] { return ::open(name.constData(), kOpenFlags | O_CREAT | O_EXCL, mode); });
        if (fd >= 0)
            ::fchmod(fd, mode);
        else if (errno == EEXIST)
            fd = retrying([&] { return ::open(name.constData(), kOpenFlags); });
    }
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Descriptors of table files that hold (or looked for) uses on the files themselves, one per
// file, kept while the process runs: closing one would drop the locks SQLite holds on the file.
struct TableFileHolds {
    struct Entry {
        int fd = -1;
        int uses = 0;
    };
    std::mutex mutex;
    QHash<QString, Entry> entries; // by device and inode

    // The entry of the file at `path` (opened when new); nullptr with errno when it cannot be.
    // A look for others' uses has a descriptor of its own: a lock never conflicts with one
    // taken through the same descriptor, so this process's own uses would not be seen.
    enum class Purpose { Hold, Look };
    Entry* entryOf(const QByteArray& path, QString& key, Purpose purpose)
    {
        struct stat st {};
        if (::stat(path.constData(), &st) != 0)
            return nullptr;
        key = QStringLiteral("%1:%2:%3")
                  .arg(purpose == Purpose::Hold ? QLatin1String("hold") : QLatin1String("look"))
                  .arg(qulonglong(st.st_dev))
                  .arg(qulonglong(st.st_ino));
        auto it = entries.find(key);
        if (it != entries.end())
            return &it.value();
        const int fd = retrying([&] { return ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
        if (fd < 0)
            return nullptr;
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
            ::close(fd); // replaced meanwhile; this descriptor was never used for a lock
            errno = EAGAIN;
            return nullptr;
        }
        return &entries.insert(key, Entry{fd, 0}).value();
    }
};

TableFileHolds& tableFileHolds()
{
    static TableFileHolds holds;
    return holds;
}

struct flock useByte(short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = TableUseLock::kTableUseByte;
    lock.l_len = 1;
    return lock;
}

} // namespace

TableUseLock::~TableUseLock()
{
    release();
}

QString TableUseLock::lockFileOf(const QString& path)
{
    const QFileInfo table(canonicalTablePath(path));
    return table.absolutePath() + QStringLiteral("/.") + table.fileName() + QStringLiteral("-lock");
}

TableUseLock::Result TableUseLock::acquire(const QString& path, Kind kind)
{
    release();
    reason_.clear();
    const QString table = canonicalTablePath(path);
    const QByteArray tableName = QFile::encodeName(table);
    const QByteArray lockName = QFile::encodeName(lockFileOf(path));
    const int fd = openLockFile(lockName, tableName);
    const int openError = errno;

    if (fd >= 0) {
        if (retrying([&] { return ::flock(fd, (kind == Kind::Use ? LOCK_SH : LOCK_EX) | LOCK_NB); }) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Result::HeldElsewhere;
            reason_ = QStringLiteral("Cannot lock \"%1\": %2").arg(QFile::decodeName(lockName), systemText(error));
            return Result::Unavailable;
        }
        fd_ = fd;
        if (kind == Kind::Use)
            return Result::Acquired;
        // A use held on the table file itself, by a reader who could not make the lock file.
        TableFileHolds& holds = tableFileHolds();
        std::lock_guard guard(holds.mutex);
        QString key;
        if (TableFileHolds::Entry* entry = holds.entryOf(tableName, key, TableFileHolds::Purpose::Look)) {
            struct flock probe = useByte(F_WRLCK);
            if (::fcntl(entry->fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) {
                ::close(fd_);
                fd_ = -1;
                return Result::HeldElsewhere;
            }
        }
        return Result::Acquired;
    }

    if (kind == Kind::Replace) {
        reason_ = QStringLiteral("Cannot make the lock file \"%1\": %2").arg(QFile::decodeName(lockName), systemText(openError));
        return Result::Unavailable;
    }
    // A use without a lock file: on the table file.
    {
        TableFileHolds& holds = tableFileHolds();
        std::lock_guard guard(holds.mutex);
        QString key;
        TableFileHolds::Entry* entry = holds.entryOf(tableName, key, TableFileHolds::Purpose::Hold);
        if (!entry) {
            reason_ = QStringLiteral("Cannot make the lock file \"%1\" (%2), nor lock the table: %3")
                          .arg(QFile::decodeName(lockName), systemText(openError), systemText(errno));
            return Result::Unavailable;
        }
        if (entry->uses == 0) {
            struct flock lock = useByte(F_RDLCK);
            if (retrying([&] { return ::fcntl(entry->fd, F_OFD_SETLK, &lock); }) != 0) {
                const int error = errno;
                if (error == EAGAIN || error == EACCES)
                    return Result::HeldElsewhere;
                reason_ = QStringLiteral("Cannot lock the table \"%1\": %2").arg(table, systemText(error));
                return Result::Unavailable;
            }
        }
        ++entry->uses;
        tableHold_ = true;
        tableKey_ = key;
    }
    // A wizard that made the lock file meanwhile holds it alone.
    const int late = retrying([&] { return ::open(lockName.constData(), kOpenFlags); });
    if (late >= 0) {
        if (retrying([&] { return ::flock(late, LOCK_SH | LOCK_NB); }) != 0) {
            ::close(late);
            release();
            return Result::HeldElsewhere;
        }
        fd_ = late;
    }
    return Result::Acquired;
}

void TableUseLock::release()
{
    if (fd_ >= 0)
        ::close(fd_); // the lock ends with the descriptor
    fd_ = -1;
    if (!tableHold_)
        return;
    tableHold_ = false;
    TableFileHolds& holds = tableFileHolds();
    std::lock_guard guard(holds.mutex);
    auto it = holds.entries.find(tableKey_);
    if (it != holds.entries.end() && --it->uses == 0) {
        struct flock unlock = useByte(F_UNLCK);
        ::fcntl(it->fd, F_OFD_SETLK, &unlock); // the descriptor itself stays open
    }
}

bool TableUseLock::inUse(const QString& path)
{
    TableUseLock probe;
    return probe.acquire(path, Kind::Replace) == Result::HeldElsewhere;
}

} // namespace kivo::kdb
