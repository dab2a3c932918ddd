/*
 * Writes exactly one named member of a CAB archive into a folder through libmspack, with a custom
 * mspack_system. Its callbacks open for reading only the archive path, and for writing they create
 * only the one target name, inside a folder descriptor opened without following links.
 * ExtractCabMember checks the name, self-tests the library, opens folder and archive, requires
 * exactly one matching member within the size cap, extracts it and removes a partial file on
 * failure. TCabExtractor runs that function on its own thread and sends finished() back to the
 * extractor's thread.
 */
#include "updater/install/cab_extractor.h"

#include "updater/core/plain_file_name.h"

#include <QFile>

#include <mspack.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivo::update {

namespace {

// The name as the archive stores it: UTF-8 when the member says so, else Latin-1.
QString memberName(const mscabd_file* file)
{
    // Members without the UTF-8 flag are decoded as Latin-1.
    if (file->attribs & MSCAB_ATTRIB_UTF_NAME)
        return QString::fromUtf8(file->filename);
    return QString::fromLatin1(file->filename);
}

// Each phrase is written to follow "CAB <name>", as in "CAB a.cab is no CAB archive".
QString archiveErrorText(int error)
{
    switch (error) {
    case MSPACK_ERR_OPEN:
        return QStringLiteral("cannot be opened");
    case MSPACK_ERR_READ:
        return QStringLiteral("is cut short or cannot be read");
    case MSPACK_ERR_WRITE:
        return QStringLiteral("could not be written");
    case MSPACK_ERR_SEEK:
        return QStringLiteral("is cut short (seek failed)");
    case MSPACK_ERR_NOMEMORY:
        return QStringLiteral("needs more memory than there is");
    case MSPACK_ERR_SIGNATURE:
        return QStringLiteral("is no CAB archive");
    case MSPACK_ERR_DATAFORMAT:
        return QStringLiteral("is damaged (bad data format)");
    case MSPACK_ERR_CHECKSUM:
        return QStringLiteral("is damaged (checksum)");
    case MSPACK_ERR_DECRUNCH:
        return QStringLiteral("is damaged (decompression failed)");
    default:
        return QStringLiteral("failed (archive error %1)").arg(error);
    }
}

// ---- The file callbacks: one archive read, one new file written ----------------------------

struct CabSystem;

// Every mspack_file handed to libmspack is really one of these. Only the written file has output
// set, so cabWrite refuses any write to the archive.
struct CabFile {
    int fd = -1;
    CabSystem* output = nullptr; // the system of the one new file; none for the archive
};

struct CabSystem {
    mspack_system base; // first: libmspack hands this pointer back to open()
    QByteArray archive; // the only file opened for reading
    int folderFd = -1;  // the folder the one new file is made in
    QByteArray output;  // its name there, which extract() passes back to open()
    qint64 sizeCap = 0;
    qint64 written = 0;
    bool created = false;
    bool overCap = false;
    int createErrno = 0;
};

CabSystem* systemOf(mspack_system* self)
{
    return reinterpret_cast<CabSystem*>(self);
}

mspack_file* cabOpen(mspack_system* self, const char* filename, int mode)
{
    CabSystem* sys = systemOf(self);
    int fd = -1;
    CabSystem* output = nullptr;
    // The path must match exactly, so any other file libmspack asks for, such as another cabinet,
    // is refused.
    if (mode == MSPACK_SYS_OPEN_READ && sys->archive == filename) {
        fd = open(filename, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        // A FIFO, a device or a folder at the archive path is refused rather than read.
        if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            close(fd);
            fd = -1;
        }
    } else if (mode == MSPACK_SYS_OPEN_WRITE && !sys->created && sys->output == filename) {
        fd = openat(sys->folderFd, filename, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            sys->created = true;
        else
            sys->createErrno = errno;
        output = sys;
    }
    // Anything else (another file, updating, appending) is never opened.
    if (fd < 0)
        return nullptr;
    auto* file = new CabFile;
    file->fd = fd;
    file->output = output;
    return reinterpret_cast<mspack_file*>(file);
}

CabFile* fileOf(mspack_file* file)
{
    return reinterpret_cast<CabFile*>(file);
}

void cabClose(mspack_file* file)
{
    if (!file)
        return;
    close(fileOf(file)->fd);
    delete fileOf(file);
}

int cabRead(mspack_file* file, void* buffer, int bytes)
{
    for (;;) {
        const ssize_t n = read(fileOf(file)->fd, buffer, size_t(bytes));
        // Returns -1 on a real error and 0 at end of file; only an interrupted read is retried.
        if (n >= 0 || errno != EINTR)
            return int(n);
    }
}

int cabWrite(mspack_file* file, void* buffer, int bytes)
{
    CabFile* f = fileOf(file);
    CabSystem* sys = f->output;
    if (!sys)
        return -1;
    // With a cap of 1000, 990 bytes written and a 20-byte block: 1010 > 1000, so overCap is set
    // and the write fails, which fails the extraction.
    if (sys->written + bytes > sys->sizeCap) {
        sys->overCap = true;
        return -1;
    }
    const char* data = static_cast<const char*>(buffer);
    int left = bytes;
    while (left > 0) {
        const ssize_t n = write(f->fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        data += n;
        left -= int(n);
    }
    sys->written += bytes;
    return bytes;
}

int cabSeek(mspack_file* file, off_t offset, int mode)
{
    // Translates libmspack's seek modes to lseek's; any mode other than start or current is taken
    // as end.
    const int whence = mode == MSPACK_SYS_SEEK_START ? SEEK_SET : mode == MSPACK_SYS_SEEK_CUR ? SEEK_CUR : SEEK_END;
    return lseek(fileOf(file)->fd, offset, whence) < 0 ? -1 : 0;
}

off_t cabTell(mspack_file* file)
{
    return lseek(fileOf(file)->fd, 0, SEEK_CUR);
}

// libmspack's messages are discarded; failures are reported through last_error and the return
// codes.
void cabMessage(mspack_file*, const char*, ...)
{
}

void* cabAlloc(mspack_system*, size_t bytes)
{
    return std::malloc(bytes);
}

void cabFree(void* ptr)
{
    std::free(ptr);
}

void cabCopy(void* src, void* dest, size_t bytes)
{
    // memmove, because libmspack may copy between overlapping ranges.
    std::memmove(dest, src, bytes);
}

// Owns the decompressor and the opened archive.
class Cabinet {
public:
    // cabd_ is null if the decompressor cannot be made; the caller checks decompressor() before
    // using it.
    explicit Cabinet(CabSystem& sys)
        : cabd_(mspack_create_cab_decompressor(&sys.base))
    {
    }
    // The cabinet is closed through the decompressor, so it is closed before the decompressor is
    // destroyed.
    ~Cabinet()
    {
        if (cab_)
            cabd_->close(cabd_, cab_);
        if (cabd_)
            mspack_destroy_cab_decompressor(cabd_);
    }
    Cabinet(const Cabinet&) = delete;
    Cabinet& operator=(const Cabinet&) = delete;

    mscab_decompressor* decompressor() const { return cabd_; }
    mscabd_cabinet* open(const QByteArray& path)
    {
        cab_ = cabd_->open(cabd_, path.constData());
        return cab_;
    }

private:
    mscab_decompressor* cabd_;
    mscabd_cabinet* cab_ = nullptr;
};

} // namespace

TCabExtraction ExtractCabMember(const QString& cabPath, const QString& member, const QString& folder, qint64 sizeCap)
{
    TCabExtraction r;
    // Returns a copy of r marked as failed, so each check can end the function in one statement.
    auto refuse = [&r](const QString& why) {
        r.ok = false;
        r.reason = why;
        return r;
    };
    if (!IsPlainFileName(member))
        return refuse(QStringLiteral("\"%1\" is no plain file name").arg(member));

    CabSystem sys {};
    sys.base = mspack_system{cabOpen, cabClose, cabRead, cabWrite, cabSeek, cabTell, cabMessage,
                             cabAlloc, cabFree, cabCopy, nullptr};
    int selftest = MSPACK_ERR_OK;
    // Checks that the type sizes this program was built with agree with the library's, since the
    // callbacks pass off_t values.
    MSPACK_SYS_SELFTEST(selftest);
    if (selftest != MSPACK_ERR_OK)
        return refuse(QStringLiteral("The CAB library does not match this program (error %1)").arg(selftest));
    sys.archive = QFile::encodeName(cabPath);
    sys.output = QFile::encodeName(member);
    sys.sizeCap = sizeCap;
    QByteArray folderPath = QFile::encodeName(folder);
    while (folderPath.size() > 1 && folderPath.endsWith('/'))
        folderPath.chop(1);
    sys.folderFd = open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sys.folderFd < 0)
        return refuse(QStringLiteral("The folder %1 cannot be used: %2").arg(folder, QString::fromLocal8Bit(strerror(errno))));
    // Declared before the Cabinet, so the archive is closed before the folder descriptor is.
    struct FolderCloser {
        int fd;
        ~FolderCloser() { close(fd); }
    } folderCloser{sys.folderFd};

    Cabinet cabinet(sys);
    mscab_decompressor* cabd = cabinet.decompressor();
    if (!cabd)
        return refuse(QStringLiteral("The CAB library cannot be started"));
    // The part after the last '/', or the whole path when there is none (-1 + 1 gives 0).
    const QString cabName = cabPath.mid(cabPath.lastIndexOf(QLatin1Char('/')) + 1);
    mscabd_cabinet* cab = cabinet.open(sys.archive);
    if (!cab)
        return refuse(QStringLiteral("CAB %1 %2").arg(cabName, archiveErrorText(cabd->last_error(cabd))));

    mscabd_file* wanted = nullptr;
    int matches = 0;
    // Every member is compared, so a name stored twice is found and refused rather than picking
    // one of them.
    for (mscabd_file* file = cab->files; file; file = file->next) {
        if (memberName(file) == member) {
            wanted = file;
            ++matches;
        }
    }
    if (matches == 0)
        return refuse(QStringLiteral("CAB %1 holds no file %2").arg(cabName, member));
    if (matches > 1)
        return refuse(QStringLiteral("CAB %1 holds %2 more than once").arg(cabName, member));
    // Checks the size the archive declares before anything is written; cabWrite still checks the
    // bytes actually produced.
    if (qint64(wanted->length) > sizeCap)
        return refuse(QStringLiteral("%1 in CAB %2 is larger than %3 bytes").arg(member, cabName).arg(sizeCap));

    const int error = cabd->extract(cabd, wanted, sys.output.constData());
    // A run that reports success but writes a different byte count is still a failure and is
    // reported below as a short read.
    if (error != MSPACK_ERR_OK || sys.written != qint64(wanted->length)) {
        if (sys.created)
            unlinkat(sys.folderFd, sys.output.constData(), 0);
        // When the target could not be created, the reason is that error and not the archive error
        // it led to.
        if (!sys.created && sys.createErrno != 0)
            return refuse(QStringLiteral("%1 cannot be created in %2: %3")
                              .arg(member, folder, QString::fromLocal8Bit(strerror(sys.createErrno))));
        if (sys.overCap)
            return refuse(QStringLiteral("%1 in CAB %2 is larger than %3 bytes").arg(member, cabName).arg(sizeCap));
        return refuse(QStringLiteral("%1 from CAB %2: the archive %3")
                          .arg(member, cabName, archiveErrorText(error == MSPACK_ERR_OK ? MSPACK_ERR_READ : error)));
    }
    r.ok = true;
    // Built from the trimmed folder path, so "/x/" and "/x" both give "/x/<member>".
    r.path = QString::fromLocal8Bit(folderPath) + QLatin1Char('/') + member;
    return r;
}

// worker_ has no parent so it can be moved to thread_; the jobs Extract queues to it run on that
// thread.
TCabExtractor::TCabExtractor(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<TCabExtraction>();
    worker_ = new QObject;
    worker_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("CAB extraction"));
    thread_.start();
}

TCabExtractor::~TCabExtractor()
{
    thread_.quit();
    // The thread is waited for before worker_ is deleted, so no job is running on it when it goes.
    thread_.wait();
    delete worker_;
}

void TCabExtractor::Extract(const QString& cabPath, const QString& member, const QString& folder)
{
    // Copied when Extract is called, so a later change of the cap does not affect this job.
    const qint64 cap = sizeCap_;
    QMetaObject::invokeMethod(worker_, [this, cabPath, member, folder, cap] {
        const TCabExtraction result = ExtractCabMember(cabPath, member, folder, cap);
        // Told on the extractor's own thread; dropped when the extractor has gone meanwhile.
        QMetaObject::invokeMethod(this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

} // namespace kivo::update

#include "moc_cab_extractor.cpp"
