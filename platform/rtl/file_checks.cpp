#include "platform/rtl/file_checks.h"

#include "platform/rtl/kivo_exceptions.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivo {

namespace {

constexpr int kMaxCopies = 999;

QString asideName(const QString& path, int number)
{
    return number == 1 ? path + QStringLiteral(".bad") : QStringLiteral("%1.%2.bad").arg(path).arg(number);
}

// Renames without replacing: true when done, false when `to` exists; errno otherwise.
bool renameNoReplace(const QByteArray& from, const QByteArray& to, int& error)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without the no-replace rename: a new link fails on an existing name.
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return true;
        }
        error = errno;
    }
    return false;
}

} // namespace

bool isRegularFile(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString setAsideFile(const QString& path)
{
    const QByteArray from = QFile::encodeName(path);
    for (int n = 1; n <= kMaxCopies; ++n) {
        const QString to = asideName(path, n);
        int error = 0;
        if (renameNoReplace(from, QFile::encodeName(to), error))
            return to;
        if (error != EEXIST)
            throw InOutError(QStringLiteral("Cannot keep \"%1\" as \"%2\": %3").arg(path, to, QString::fromLocal8Bit(std::strerror(error))));
    }
    throw InOutError(QStringLiteral("Cannot keep \"%1\": %2 earlier copies are in the way").arg(path).arg(kMaxCopies));
}

} // namespace kivo
