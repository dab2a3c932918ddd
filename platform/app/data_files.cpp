#include "platform/app/data_files.h"

#include "platform/app/file_writer.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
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

namespace {

// Opens `path` for reading when it is a regular file (a link to one counts); `fd` is -1 unless Ok.
DataFileRead openDataFile(const QString& path, int& fd, struct stat& st)
{
    fd = -1;
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0)
        return errno == ENOENT ? DataFileRead::Missing : DataFileRead::Unreadable;
    if (!S_ISREG(st.st_mode))
        return DataFileRead::NotRegular;
    // Non-blocking, in case something else was put there between the look and the open.
    fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? DataFileRead::Missing : DataFileRead::Unreadable;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fd = -1;
        return DataFileRead::NotRegular;
    }
    return DataFileRead::Ok;
}

// Fills `into` from `fd` up to its end or `want` bytes; the count read, or -1 on an error.
qint64 readUpTo(int fd, char* into, qint64 want)
{
    qint64 got = 0;
    while (got < want) {
        const ssize_t n = ::read(fd, into + got, static_cast<size_t>(want - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

// The buffer of readDataFileInBlocks. A block of a few hundred kilobytes is memory the program
// has not touched before (the allocator maps it anew), and a first touch of each of its pages
// is a fault: about a hundred for a block, which cost more, in a first start here, than the
// reading. Such a buffer is mapped with its pages made at once, in the one system call; a
// smaller one, or one that cannot be mapped, is ordinary memory. (A huge page instead was
// tried: its allocation sometimes waits for the system to make room for one, and cost more.)
class BlockBuffer {
public:
    explicit BlockBuffer(qint64 bytes)
        : size_(static_cast<std::size_t>(std::max<qint64>(1, bytes)))
    {
        if (size_ >= kMappedFrom) {
            void* at = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
            if (at != MAP_FAILED) {
                data_ = static_cast<char*>(at);
                mapped_ = true;
            }
        }
        if (!data_) {
            plain_.resize(static_cast<qsizetype>(size_));
            data_ = plain_.data();
        }
    }
    ~BlockBuffer()
    {
        if (mapped_)
            ::munmap(data_, size_);
    }
    BlockBuffer(const BlockBuffer&) = delete;
    BlockBuffer& operator=(const BlockBuffer&) = delete;

    char* data() const { return data_; }
    qint64 size() const { return static_cast<qint64>(size_); }

private:
    // Smaller blocks come from the allocator's memory already in use.
    static constexpr std::size_t kMappedFrom = 128 * 1024;

    std::size_t size_;
    char* data_ = nullptr;
    bool mapped_ = false;
    QByteArray plain_;
};

} // namespace

DataFileRead readDataFile(const QString& path, qint64 maxBytes, QByteArray& bytes)
{
    bytes.clear();
    int fd = -1;
    struct stat st {};
    DataFileRead result = openDataFile(path, fd, st);
    if (result != DataFileRead::Ok)
        return result;
    const qint64 limit = std::max<qint64>(0, maxBytes);
    // Room for the file as it is now and one byte more, which tells that it ended there; a
    // file that grows meanwhile is read on, up to the limit.
    qint64 room = std::min<qint64>(limit, std::max<qint64>(0, st.st_size) + 1);
    bytes.resize(static_cast<qsizetype>(room));
    qint64 got = 0;
    for (;;) {
        const qint64 n = readUpTo(fd, bytes.data() + got, room - got);
        if (n < 0) {
            result = DataFileRead::Unreadable;
            break;
        }
        got += n;
        if (got < room || room == limit)
            break;
        room = std::min<qint64>(limit, room * 2);
        bytes.resize(static_cast<qsizetype>(room));
    }
    bytes.resize(result == DataFileRead::Ok ? static_cast<qsizetype>(got) : 0);
    if (bytes.capacity() > bytes.size() + 4096)
        bytes.squeeze();
    ::close(fd);
    return result;
}

MappedDataFile::~MappedDataFile()
{
    unmap();
}

void MappedDataFile::unmap()
{
    if (data_ && size_ > 0)
        ::munmap(const_cast<char*>(data_), static_cast<size_t>(size_));
    data_ = nullptr;
    size_ = 0;
}

DataFileRead MappedDataFile::map(const QString& path, qint64 maxBytes)
{
    unmap();
    int fd = -1;
    struct stat st {};
    const DataFileRead result = openDataFile(path, fd, st);
    if (result != DataFileRead::Ok)
        return result;
    const qint64 length = std::min<qint64>(std::max<qint64>(0, maxBytes), std::max<qint64>(0, st.st_size));
    if (length > 0) {
        void* at = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (at == MAP_FAILED) {
            ::close(fd);
            return DataFileRead::Unreadable;
        }
        data_ = static_cast<const char*>(at);
        size_ = static_cast<qsizetype>(length);
    }
    // The mapping keeps the file; the descriptor is not needed for it.
    ::close(fd);
    return DataFileRead::Ok;
}

DataFileRead readDataFileInBlocks(const QString& path, qint64 blockBytes, qint64 maxBytes,
                                  const std::function<bool(QByteArrayView block)>& block)
{
    int fd = -1;
    struct stat st {};
    DataFileRead result = openDataFile(path, fd, st);
    if (result != DataFileRead::Ok)
        return result;
    const BlockBuffer buffer(blockBytes);
    qint64 left = std::max<qint64>(0, maxBytes);
    while (left > 0) {
        const qint64 n = readUpTo(fd, buffer.data(), std::min<qint64>(left, buffer.size()));
        if (n < 0) {
            result = DataFileRead::Unreadable;
            break;
        }
        if (n == 0 || !block(QByteArrayView(buffer.data(), n)) || n < std::min<qint64>(left, buffer.size()))
            break;
        left -= n;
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

bool writeDataFile(const QString& path, const QByteArray& bytes, QString* error, FileAccess access)
{
    FileWriteError failure;
    const bool ok = writeFile(path, bytes, &failure, access);
    if (!ok && error)
        *error = failure.reason;
    return ok;
}

} // namespace kivo
