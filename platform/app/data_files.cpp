#include "platform/app/data_files.h"

#include "platform/app/file_writer.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivo {

namespace {

// Names tried for a set-aside copy before giving up.
constexpr int kMaxSetAsideNames = 1000;

bool nameTaken(const QByteArray& native)
{
    struct stat st {};
    return ::lstat(native.constData(), &st) == 0 || errno != ENOENT;
}

// Renames without ever replacing what the new name holds.
bool renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: look first, then rename.
    return !nameTaken(to) && ::rename(from.constData(), to.constData()) == 0;
}

} // namespace

DataFileRead readDataFile(const QString& path, qint64 maxBytes, QByteArray& bytes)
{
    bytes.clear();
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return errno == ENOENT ? DataFileRead::Missing : DataFileRead::Unreadable;
    if (!S_ISREG(st.st_mode))
        return DataFileRead::NotRegular;
    // Non-blocking, in case something else was put there between the look and the open.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? DataFileRead::Missing : DataFileRead::Unreadable;
    DataFileRead result = DataFileRead::Ok;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result = DataFileRead::NotRegular;
    } else {
        bytes.resize(static_cast<qsizetype>(std::max<qint64>(0, maxBytes)));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = DataFileRead::Unreadable;
                break;
            }
            if (n == 0)
                break;
            got += n;
        }
        bytes.resize(result == DataFileRead::Ok ? got : 0);
    }
    ::close(fd);
    return result;
}

QString setAsideDamagedFile(const QString& path)
{
    const QByteArray from = QFile::encodeName(path);
    for (int n = 0; n < kMaxSetAsideNames; ++n) {
        const QString name = n == 0 ? path + QStringLiteral(".bad") : path + QStringLiteral(".bad.%1").arg(n);
        const QByteArray to = QFile::encodeName(name);
        if (nameTaken(to))
            continue;
        if (renameNoReplace(from, to))
            return name;
        if (errno != EEXIST)
            return {};
        // Taken a moment ago by someone else: the next number.
    }
    return {};
}

bool writeDataFile(const QString& path, const QByteArray& bytes, QString* error)
{
    FileWriteError failure;
    const bool ok = writeFile(path, bytes, &failure, FileAccess::UserOnly);
    if (!ok && error)
        *error = failure.reason;
    return ok;
}

} // namespace kivo
