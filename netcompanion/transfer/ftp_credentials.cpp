/*
 * Locates and reads the FTP login file. It opens the file once without following links, then
 * checks the opened descriptor for type, owner and permissions before parsing "name=value" lines
 * into host, user and password. A missing file shows as Exists false, and a refused or unreadable
 * one as Error. Only a file read to the end sets Usable.
 */
#include "netcompanion/transfer/ftp_credentials.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivo::net {

QString DefaultFtpCredentialsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Halvex/")
        + QLatin1String(kFtpCredentialsFileName);
}

TFtpCredentialsFile ReadFtpCredentials(const QString& path)
{
    TFtpCredentialsFile result;
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW makes a symbolic link fail with ELOOP. O_NONBLOCK stops a FIFO at this path from
    // blocking the open, and the S_ISREG check below then refuses it.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return result;
        result.Exists = true;
        result.Error = error == ELOOP
            ? QStringLiteral("FTP login file %1 refused: it is a symbolic link, not a plain file").arg(path)
            : QStringLiteral("FTP login file %1 cannot be read: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
        return result;
    }
    result.Exists = true;

    // The checks look at the file that was opened, so it cannot be swapped in between.
    struct stat info {};
    QFile file;
    if (::fstat(fd, &info) != 0)
        result.Error = QStringLiteral("FTP login file %1 cannot be read: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    else if (!S_ISREG(info.st_mode))
        result.Error = QStringLiteral("FTP login file %1 refused: it is not a plain file").arg(path);
    else if (info.st_uid != ::geteuid())
        result.Error = QStringLiteral("FTP login file %1 refused: it belongs to another user").arg(path);
    else if ((info.st_mode & 077) != 0)
        result.Error = QStringLiteral("FTP login file %1 refused: others may read or change it; make it readable "
                                      "by you alone (chmod 600)")
                           .arg(path);
    else if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        result.Error = QStringLiteral("FTP login file %1 cannot be read: %2").arg(path, file.errorString());
    if (!result.Error.isEmpty()) {
        ::close(fd);
        return result;
    }
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    ::close(fd);

    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Lines without '=' are skipped. The split is at the first '=', so "password = a=b" yields
        // the value "a=b".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed().toLower();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("host"))
            result.Host = value;
        else if (key == QLatin1String("user"))
            result.User = value;
        else if (key == QLatin1String("password"))
            result.Password = value;
    }
    // Set even when no known key was found, in which case the fields stay empty.
    result.Usable = true;
    return result;
}

} // namespace kivo::net
