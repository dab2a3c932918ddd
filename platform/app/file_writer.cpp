/*
 * Writes a whole file by building a hidden temporary file beside the target, checking every write,
 * the flush, the fsync and the close, and only then renaming it over the target. open resolves
 * symbolic links and chooses how the file is created. writeData gathers small writes in held_ and
 * passes large ones to writeOut. commit drains, syncs, closes, renames and syncs the folder. The
 * first failure is kept in error_ and makes every later step refuse, and removeTemporary then
 * unlinks the half-written file.
 */
#include "platform/app/file_writer.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kivo {

namespace {

// Small writes are gathered up to this size before they go out.
constexpr qsizetype kHeldBytes = 64 * 1024;
// Links followed at most before the name counts as a loop (as the kernel's ELOOP).
constexpr int kMaxLinks = 40;

// Test hook shared by every FileWriter in the process; atomic so it can be set and read from
// different threads.
std::atomic<FileWriteStep> gFailingStep{FileWriteStep::None};
std::atomic<int> gFailingCode{0};

// The errno a step gets from the test hook, or 0.
int injected(FileWriteStep step)
{
    return gFailingStep.load() == step ? gFailingCode.load() : 0;
}

// No slash means the current folder, a leading slash alone the root: "a/b" gives "a", "/b" gives
// "/".
QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArray(".");
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

// `path` with every symbolic link at the name followed (a link to a file yet to be made
// names that file).
QByteArray followLinks(QByteArray path)
{
    // Each pass resolves one link; after 40 passes the last name reached is returned as it stands.
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat st {};
        // A missing name or a non-link ends the walk, which is how a link to a file not yet made
        // yields that file's name.
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        // A target that fills the whole buffer may be cut short, so it is not used and the current
        // name is returned.
        if (n <= 0 || n >= target.size())
            return path;
        target.truncate(n);
        // A relative target is read from the link's own folder: "/home/u/cfg" pointing to
        // "data/cfg" becomes "/home/u/data/cfg".
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    return path;
}

// Makes the new file `name` (its "XXXXXX" replaced by a free name) as every program makes a new
// file: asking for 0666, which the umask or the folder's default access list narrows. -1 and
// errno when it cannot be made.
int createAsEveryProgramDoes(QByteArray& name)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The caller's trailing "XXXXXX" is replaced with new random letters on each attempt.
    const qsizetype at = name.size() - 6;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (qsizetype i = at; i < name.size(); ++i)
            name[i] = kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
        // O_EXCL fails rather than take over a name another file holds; O_NOFOLLOW refuses a link
        // at that name.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        // Only a taken name is retried; success or any other error returns at once, with errno as
        // open left it.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

QString describe(FileWriteStep step, const QString& path, const QString& why)
{
    const QString where = QDir::toNativeSeparators(path);
    switch (step) {
    case FileWriteStep::Create:
        return QStringLiteral("Cannot create \"%1\": %2").arg(where, why);
    case FileWriteStep::Rename:
        return QStringLiteral("Cannot replace \"%1\": %2").arg(where, why);
    default:
        return QStringLiteral("Cannot write \"%1\": %2").arg(where, why);
    }
}

} // namespace

FileWriter::FileWriter(const QString& path, FileAccess access, QObject* parent)
    : QIODevice(parent), path_(path), access_(access)
{
}

FileWriter::~FileWriter()
{
    removeTemporary();
}

void FileWriter::failStepForTesting(FileWriteStep step, int code)
{
    gFailingCode = code;
    gFailingStep = step;
}

bool FileWriter::fail(FileWriteStep step, int code)
{
    // Only the first failure is kept, so a later step's error cannot hide the cause; the result is
    // false either way.
    if (!error_) {
        error_.step = step;
        error_.code = code;
        error_.reason = QString::fromLocal8Bit(std::strerror(code));
        error_.text = describe(step, path_, error_.reason);
        setErrorString(error_.text);
    }
    return false;
}

bool FileWriter::open()
{
    // A second open on a writer that already holds a file is refused with EBUSY, and the first
    // temporary file stays in use.
    if (fd_ >= 0 || isOpen())
        return fail(FileWriteStep::Create, EBUSY);
    // The earlier failure is cleared, so the same writer can be opened again after commit or
    // cancel.
    error_ = {};
    held_.clear();
    if (path_.isEmpty())
        return fail(FileWriteStep::Create, ENOENT);
    // The link chain is resolved here so the rename replaces the linked file and the link itself
    // stays.
    target_ = followLinks(QFile::encodeName(path_));
    struct stat old {};
    const bool exists = ::stat(target_.constData(), &old) == 0;
    // Only a regular file, or nothing, may be replaced: a folder gives EISDIR, a FIFO or device
    // EINVAL.
    if (exists && !S_ISREG(old.st_mode))
        return fail(FileWriteStep::Create, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);

    const qsizetype slash = target_.lastIndexOf('/');
    // The temporary file lies in the target's own folder so the final rename stays on one file
    // system: "/d/a.cfg" gets "/d/.a.cfg.XXXXXX".
    QByteArray name = folderOf(target_) + '/' + '.' + target_.mid(slash + 1) + ".XXXXXX";
    if (const int code = injected(FileWriteStep::Create))
        return fail(FileWriteStep::Create, code);
    // Only a new user document starts at 0666 narrowed by the umask; every other case starts at
    // 0600 from mkostemp.
    const int fd = access_ == FileAccess::UserDocument && !exists
        ? createAsEveryProgramDoes(name)
        : ::mkostemp(name.data(), O_CLOEXEC); // 0600 whatever the umask
    if (fd < 0)
        return fail(FileWriteStep::Create, errno);
    fd_ = fd;
    temporary_ = name;
    // An existing file's mode is copied onto the temporary file unless UserOnly asks for 0600; a
    // failed chmod removes the temporary file before reporting.
    if (exists && access_ != FileAccess::UserOnly && (old.st_mode & 0777) != 0600
        && ::fchmod(fd_, old.st_mode & 0777) != 0) {
        const int code = errno;
        removeTemporary();
        return fail(FileWriteStep::Create, code);
    }
    // Unbuffered, so QIODevice keeps no buffer of its own and held_ alone does the gathering.
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return true;
}

qint64 FileWriter::readData(char*, qint64)
{
    // The device is write-only; every read fails.
    return -1;
}

qint64 FileWriter::writeData(const char* data, qint64 size)
{
    // After any failure, further writes are refused, so a file with a gap in it is never
    // committed.
    if (error_ || fd_ < 0)
        return -1;
    if (const int code = injected(FileWriteStep::Write))
        return fail(FileWriteStep::Write, code), -1;
    // Held bytes that would pass 64 KiB go out first; a write of 64 KiB or more then goes straight
    // out. With 60 KiB held, a 10 KiB write sends the 60 KiB and holds the 10 KiB.
    if (held_.size() + size > kHeldBytes) {
        if (!flushHeld(FileWriteStep::Write))
            return -1;
        if (size >= kHeldBytes)
            return writeOut(data, size, FileWriteStep::Write) ? size : -1;
    }
    held_.append(data, qsizetype(size));
    return size;
}

bool FileWriter::writeOut(const char* data, qint64 size, FileWriteStep step)
{
    if (const int code = injected(step))
        return fail(step, code);
    // write may take fewer bytes than asked, so the loop moves past what it took; EINTR retries
    // the same bytes.
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(step, errno);
        // A write that takes nothing without an error counts as a full disk rather than looping
        // forever.
        if (n == 0)
            return fail(step, ENOSPC);
        data += n;
        size -= n;
    }
    return true;
}

bool FileWriter::flushHeld(FileWriteStep step)
{
    // held_ is emptied before writing, so a failed flush leaves nothing to be written twice.
    const QByteArray held = std::exchange(held_, {});
    return writeOut(held.constData(), held.size(), step);
}

bool FileWriter::commit()
{
    // With no file open there is nothing to commit; EBADF is reported only when no earlier failure
    // explains it.
    if (fd_ < 0) {
        QIODevice::close();
        return error_ ? false : fail(FileWriteStep::Create, EBADF);
    }
    // Each step runs only while all before it succeeded, but the descriptor is closed in every
    // case.
    bool ok = !error_;
    if (ok)
        ok = flushHeld(FileWriteStep::Flush);
    if (ok) {
        const int code = injected(FileWriteStep::Sync);
        if (code || ::fsync(fd_) != 0)
            ok = fail(FileWriteStep::Sync, code ? code : errno);
    }
    const int fd = std::exchange(fd_, -1);
    // close can report a deferred write error, so it counts as part of the sync step.
    if (::close(fd) != 0 && ok)
        ok = fail(FileWriteStep::Sync, errno);
    if (ok) {
        const int code = injected(FileWriteStep::Rename);
        // rename replaces the target in one step, so readers see either the old file or the
        // complete new one; clearing temporary_ keeps removeTemporary from unlinking the file now
        // in place.
        if (code || ::rename(temporary_.constData(), target_.constData()) != 0)
            ok = fail(FileWriteStep::Rename, code ? code : errno);
        else
            temporary_.clear();
    }
    if (ok) {
        // The rename itself to the disk; a folder that cannot be synced (some file systems
        // refuse it) changes nothing about the file now in place.
        const int folder = ::open(folderOf(target_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    // After a failure this unlinks the temporary file; after success it only clears held_.
    removeTemporary();
    QIODevice::close();
    return ok;
}

void FileWriter::cancel()
{
    removeTemporary();
    QIODevice::close();
}

void FileWriter::removeTemporary()
{
    // Both members are emptied as they are used, so a second call does nothing.
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (!temporary_.isEmpty())
        ::unlink(std::exchange(temporary_, {}).constData());
    held_.clear();
}

bool writeFile(const QString& path, const QByteArray& bytes, FileWriteError* error, FileAccess access)
{
    FileWriter file(path, access);
    // A write that takes fewer bytes than given counts as a failure; evaluation stops at the first
    // step that fails.
    const bool ok = file.open() && file.write(bytes) == bytes.size() && file.commit();
    if (!ok) {
        // cancel leaves error_ alone, so the reason is still there to copy out.
        file.cancel();
        if (error)
            *error = file.error();
    }
    return ok;
}

} // namespace kivo
