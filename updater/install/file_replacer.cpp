/*
 * Puts each extracted file in place of the installed one and writes the update log's line for it.
 * CopyFileWithRetries repeats copyOnce, which copies into a hidden temporary file beside the
 * destination, sets its mode, flushes it and renames it over the destination, and then carries
 * over the source's access and modification times. TFileReplacer builds both paths from its two
 * folder prefixes and the file name, removes the extracted copy only after a successful copy, and
 * sends the updater's own file to a "new_" name instead of its own.
 */
#include "updater/install/file_replacer.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivo::update {

namespace {

// Each attempt starts from scratch, with a new temporary file, and follows straight on the one
// before without any pause.
constexpr int kCopyAttempts = 3;

// Closes a descriptor on every way out.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Hands the descriptor to the caller so that close() can be called and its result checked; the
    // destructor then leaves it alone.
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Loops because write() may take only part of the buffer, and retries on EINTR; on failure errno
// still holds write()'s error for the caller.
bool writeAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Programs and scripts are made executable when they arrive new.
mode_t modeForNewFile(const char* head, ssize_t size)
{
    // Only the first four bytes of the source are looked at, gathered in `head` across reads; a
    // file shorter than two bytes always gets 0644.
    const bool elf = size >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0;
    const bool script = size >= 2 && head[0] == '#' && head[1] == '!';
    return (elf || script) ? 0755 : 0644;
}

// One attempt: the copy written beside `dest`, flushed, and renamed over it. 0 or errno.
int copyOnce(const QByteArray& source, const QByteArray& dest)
{
    // O_NOFOLLOW makes the open fail when the source name is a symlink, and the fstat below
    // refuses anything that is not a regular file, such as a device or a folder.
    Fd in(open(source.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.valid())
        return errno;
    struct stat sourceStat {};
    if (fstat(in.get(), &sourceStat) != 0)
        return errno;
    if (!S_ISREG(sourceStat.st_mode))
        return EINVAL;

    // An existing regular file keeps its mode; a symlink or a new name takes the new-file rule.
    struct stat destStat {};
    const bool present = lstat(dest.constData(), &destStat) == 0;
    if (present && S_ISDIR(destStat.st_mode))
        return EISDIR;
    const bool existing = present && S_ISREG(destStat.st_mode);

    const int slash = dest.lastIndexOf('/');
    // For example "/opt/kivo/drv.so" gives "/opt/kivo/.drv.so.kivo4update-XXXXXX", and mkostemp
    // fills in the X's. Being in the same folder is what lets rename() replace the old name in one
    // step.
    QByteArray temp = dest.left(slash + 1) + '.' + dest.mid(slash + 1) + ".kivo4update-XXXXXX";
    Fd out(mkostemp(temp.data(), O_CLOEXEC));
    if (!out.valid())
        return errno;
    // Every failure after the temporary file exists passes through this lambda, so a failed
    // attempt leaves no temporary file behind.
    auto failed = [&temp](int error) {
        unlink(temp.constData());
        return error;
    };

    char buffer[64 * 1024];
    char head[4] = {};
    ssize_t headSize = 0;
    for (;;) {
        const ssize_t n = read(in.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failed(errno);
        }
        if (n == 0)
            break;
        if (headSize < ssize_t(sizeof head)) {
            const ssize_t take = std::min<ssize_t>(ssize_t(sizeof head) - headSize, n);
            std::memcpy(head + headSize, buffer, size_t(take));
            headSize += take;
        }
        if (!writeAll(out.get(), buffer, n))
            return failed(errno);
    }
    // Only the permission bits (07777) of an existing file are kept; the file type bits are
    // dropped.
    const mode_t mode = existing ? (destStat.st_mode & 07777) : modeForNewFile(head, headSize);
    // The data is flushed before the rename, so the name never points at a file whose contents
    // have not reached the disk.
    if (fchmod(out.get(), mode) != 0 || fsync(out.get()) != 0)
        return failed(errno);
    // A failing close() can mean that a delayed write error has surfaced, so the attempt is
    // treated as failed.
    if (close(out.release()) != 0)
        return failed(errno);
    if (rename(temp.constData(), dest.constData()) != 0)
        return failed(errno);
    // The new name itself is made lasting with its folder.
    Fd folder(open(slash > 0 ? dest.left(slash).constData() : "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Failing to open or flush the folder does not fail the copy, because the rename has already
    // happened.
    if (folder.valid())
        fsync(folder.get());
    return 0;
}

} // namespace

bool CopyFileWithRetries(const QString& source, const QString& dest, int* errorCode, bool* timesKept)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(QFileInfo(dest).absoluteFilePath());
    int error = 0;
    for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
        error = copyOnce(from, to);
        if (error == 0)
            break;
    }
    // Set on both paths: 0 after a success, otherwise the errno of the third failed attempt.
    // `timesKept` is written only after a success.
    if (errorCode)
        *errorCode = error;
    if (error != 0)
        return false;
    const bool kept = CopyFileTimes(source, dest);
    if (timesKept)
        *timesKept = kept;
    return true;
}

bool CopyFileTimes(const QString& source, const QString& dest)
{
    struct stat st {};
    if (stat(QFile::encodeName(source).constData(), &st) != 0)
        return false;
    // The access time comes first and the modification time second, which is the order utimensat
    // expects.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    return utimensat(AT_FDCWD, QFile::encodeName(dest).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

TFileReplacer::TFileReplacer(QString tempFolder, QString programFolder, QString ownFileName)
    : tempFolder_(std::move(tempFolder))
    , programFolder_(std::move(programFolder))
    , ownFileName_(std::move(ownFileName))
{
}

bool TFileReplacer::IsOwnFile(const QString& name) const
{
    return name.compare(ownFileName_, Qt::CaseInsensitive) == 0;
}

QString TFileReplacer::NewOwnFileName() const
{
    return QStringLiteral("new_") + ownFileName_;
}

TFileReplacer::TResult TFileReplacer::Replace(const QString& name) const
{
    TResult r;
    const QString extracted = tempFolder_ + name;
    // Both folders already end in "/", so plain string joining builds the paths.
    r.ok = CopyFileWithRetries(extracted, programFolder_ + name, &r.errorCode, &r.timesKept);
    if (r.ok) {
        // On failure the extracted copy stays in the temporary folder, where it can still be used.
        QFile::remove(extracted);
        r.logLine = QStringLiteral("Replaced ") + name + (r.timesKept ? QString() : QStringLiteral(" *"));
    } else {
        r.logLine = QStringLiteral("Replace %1 Failed: %2").arg(name).arg(r.errorCode);
    }
    return r;
}

TFileReplacer::TResult TFileReplacer::ReplaceOwnFile(const QString& name) const
{
    TResult r;
    const QString extracted = tempFolder_ + name;
    // The copy is written to "new_" plus the own file name, not to the running updater's file;
    // `name` is only used to find the extracted copy.
    r.ok = CopyFileWithRetries(extracted, programFolder_ + NewOwnFileName(), &r.errorCode, &r.timesKept);
    if (r.ok) {
        QFile::remove(extracted);
        r.logLine = ownFileName_ + QStringLiteral(" will be replaced when KIVO starts.");
    } else {
        r.logLine = QStringLiteral("ReplaceEx %1Failed: %2").arg(name).arg(r.errorCode);
    }
    return r;
}

} // namespace kivo::update
