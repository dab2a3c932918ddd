/*
 * Runs the temporary update folder's lifecycle through POSIX calls, so each check and change acts
 * on one opened descriptor rather than on a path that could be swapped in between. ClearFolder and
 * PrepareTempUpdateFolder both open the folder with O_NOFOLLOW and hand the descriptor to
 * clearOpenFolder, which takes it over and closes it. PrepareTempUpdateFolder is meant for the
 * start of a run and RemoveTempUpdateFolder for its end, where it clears and then removes the
 * folder.
 */
#include "updater/install/update_folders.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivo::update {

namespace {

QByteArray withoutTrailingSlash(const QString& folder)
{
    QByteArray path = QFile::encodeName(folder);
    // Trailing slashes are dropped because a path ending in "/" is resolved through a link at its
    // last component, which O_NOFOLLOW would then not catch: "/a/temp_update//" becomes
    // "/a/temp_update", while "/" stays "/".
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

// Deletes the files of the open folder `dirFd` (which it takes over); subfolders stay.
bool clearOpenFolder(int dirFd)
{
    // fdopendir takes over dirFd, so closedir closes it below; only when fdopendir fails is it
    // closed by hand, so the caller never closes it.
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return false;
    }
    bool ok = true;
    errno = 0;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW reports a link as a link, never as the folder it points to, so a
        // link to a folder is unlinked as an entry below. A failed stat marks the result false but
        // the other entries are still handled.
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        // Subfolders are left alone, which is why a folder left inside later makes rmdir in
        // RemoveTempUpdateFolder fail.
        if (S_ISDIR(st.st_mode))
            continue;
        // Flag 0 removes files and links only; unlinkat with it never removes a directory.
        if (unlinkat(dirfd(dir), name, 0) != 0)
            ok = false;
    }
    closedir(dir);
    return ok;
}

int openFolderNoFollow(const QByteArray& path)
{
    return open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

QString TempUpdateFolder(const QString& programFolder)
{
    QString folder = programFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QLatin1String(kTempUpdateFolderName) + QLatin1Char('/');
}

bool ClearFolder(const QString& folder)
{
    const int fd = openFolderNoFollow(withoutTrailingSlash(folder));
    if (fd < 0)
        return false;
    return clearOpenFolder(fd);
}

bool PrepareTempUpdateFolder(const QString& folder, QString* error)
{
    const QByteArray path = withoutTrailingSlash(folder);
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // EEXIST is let through so that whatever already stands at the name is examined below. mkdir
    // does not follow a link at the last component, so even a dangling link gives EEXIST here
    // rather than a folder made at its target.
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return fail(QStringLiteral("%1 cannot be made: %2").arg(folder, QString::fromLocal8Bit(strerror(errno))));
    // Whatever is there now: only a real folder of ours is used.
    const int fd = openFolderNoFollow(path);
    if (fd < 0)
        return fail(QStringLiteral("%1 is no folder of its own (%2)").arg(folder, QString::fromLocal8Bit(strerror(errno))));
    struct stat st {};
    // Ownership is read from the opened descriptor, so it describes the same folder that fchmod
    // and the clearing act on.
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
        close(fd);
        return fail(QStringLiteral("%1 belongs to another user").arg(folder));
    }
    // This also undoes a narrowing umask: with umask 0277, mkdir's 0700 comes out as 0500 and is
    // set back to 0700 here.
    if ((st.st_mode & 07777) != 0700 && fchmod(fd, 0700) != 0) {
        const int e = errno;
        close(fd);
        return fail(QStringLiteral("%1 cannot be made private: %2").arg(folder, QString::fromLocal8Bit(strerror(e))));
    }
    // clearOpenFolder closes fd on every path, so no close is needed here.
    if (!clearOpenFolder(fd))
        return fail(QStringLiteral("%1 cannot be emptied").arg(folder));
    return true;
}

bool RemoveTempUpdateFolder(const QString& folder)
{
    if (!ClearFolder(folder))
        return false;
    return rmdir(withoutTrailingSlash(folder).constData()) == 0;
}

} // namespace kivo::update
