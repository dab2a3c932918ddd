/*
 * Runs the updater's FTP requests on a worker thread through one libcurl handle that is kept
 * between requests, so consecutive requests reuse its connection. Each public request copies the
 * current settings and posts a job to a context object living on that thread, so jobs run one at a
 * time in the order posted. The Worker rebuilds the handle's options before each transfer, streams
 * listings into memory and downloads into a temporary file that is renamed only after fsync.
 * Results and status texts are queued back to the owner's thread, where pending_ is counted down.
 * The destructor sets abort, ends the thread and only then destroys the worker.
 */
#include "updater/fetch/update_ftp.h"

#include "platform/ftp/ftp_channel.h"
#include "updater/core/plain_file_name.h"

#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivo::update {

namespace {

// A listing longer than this is no update channel's.
constexpr qsizetype kMaxListingSize = 4 * 1024 * 1024;

// Failures of the connection itself rather than of a command or a file.
bool isSocketFailure(CURLcode code)
{
    // These codes mark a failure of the connection itself, so perform() fills SocketError for
    // them; every other code leaves it 0.
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
        return true;
    default:
        return false;
    }
}

// The downloaded file while it comes: a fresh file beside its final name.
struct Download {
    // Both descriptors are opened and closed by Worker::get; file is created inside folder so the
    // rename never leaves that folder.
    int folder = -1;
    int file = -1;
    QByteArray temporaryName;
    qint64 size = 0;
    qint64 cap = 0;
    bool tooLarge = false;
    int writeErrno = 0;
};

// libcurl treats a return value other than size*count as a write error and ends the transfer, so
// returning 0 stops the download.
size_t writeDownload(char* data, size_t size, size_t count, void* user)
{
    auto* download = static_cast<Download*>(user);
    const size_t bytes = size * count;
    // With cap 100, 90 bytes already written and a 16-byte chunk: 106 > 100, so tooLarge is set
    // and nothing of the chunk is written.
    if (download->size + static_cast<qint64>(bytes) > download->cap) {
        download->tooLarge = true;
        return 0;
    }
    size_t done = 0;
    // write() may take fewer bytes than asked or be interrupted, so the loop repeats until the
    // whole chunk is on disk.
    while (done < bytes) {
        const ssize_t n = ::write(download->file, data + done, bytes - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            download->writeErrno = errno;
            return 0;
        }
        done += static_cast<size_t>(n);
    }
    download->size += static_cast<qint64>(bytes);
    return bytes;
}

struct Listing {
    QByteArray bytes;
    bool tooLarge = false;
};

size_t writeListing(char* data, size_t size, size_t count, void* user)
{
    auto* listing = static_cast<Listing*>(user);
    const size_t bytes = size * count;
    // With 4 MiB already held, any further chunk is refused, so a listing never grows past
    // kMaxListingSize.
    if (listing->bytes.size() + static_cast<qsizetype>(bytes) > kMaxListingSize) {
        listing->tooLarge = true;
        return 0;
    }
    listing->bytes.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// What a request needs of the client's settings, copied when it is made.
struct TUpdateFtp::Settings {
    QString Host;
    int Port = TUpdateFtp::kDefaultPort;
    ftp::TFtpChannelOptions Channel;
    qint64 MaxFileSize = TUpdateFtp::kDefaultMaxFileSize;

    // Requests whose keys are equal share a session. Timeouts and MaxFileSize are not part of the
    // key, so changing them keeps the connection. Host "h", port 921 and CaFile "ca.pem" give
    // "h|921|ca.pem".
    QString sessionKey() const { return Host + u'|' + QString::number(Port) + u'|' + Channel.CaFile; }
};

// The session on the worker thread: the libcurl handle (whose connection libcurl keeps between
// requests) and what the status texts need to know.
class TUpdateFtp::Worker {
public:
    // Lives on the owner's thread but is used only by jobs on the worker thread and, after that
    // thread has ended, by the destructor.
    explicit Worker(TUpdateFtp* owner) : owner_(owner) {}
    ~Worker() { endSession(false); }

    void list(const Settings& settings, const QString& folder);
    void get(const Settings& settings, const QString& folder, const QString& name, const QString& localFolder);
    void endSession(bool tell);

    // Set from the owner's thread: the request under way gives up at its next progress call.
    std::atomic<bool> abort{false};

private:
    CURL* begin(const Settings& settings);
    CURLcode perform(TFtpResult& result);
    void tellStatus(const QString& text);
    void tellFinished(const TFtpResult& result);
    static int debug(CURL*, curl_infotype type, char*, size_t, void* user);
    static int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    // Outlives the worker thread, which it ends before it goes.
    TUpdateFtp* owner_;
    CURL* curl_ = nullptr;
    QString sessionKey_;
    bool commandSent_ = false;
    bool connected_ = false;
    char error_[CURL_ERROR_SIZE] = {};
};

// Returns the handle ready for a request, or nullptr when libcurl cannot make one; callers set the
// URL and write callback afterwards.
CURL* TUpdateFtp::Worker::begin(const Settings& settings)
{
    // A different server or CA file ends the old session, which emits "FTP Disconnected" if it was
    // connected.
    if (curl_ && sessionKey_ != settings.sessionKey())
        endSession(true);
    if (!curl_) {
        curl_ = curl_easy_init();
        sessionKey_ = settings.sessionKey();
        commandSent_ = false;
        connected_ = false;
    } else {
        // A reset keeps the handle's connection, so the next request goes over the same one.
        curl_easy_reset(curl_);
    }
    if (!curl_)
        return nullptr;
    // Cleared so that a message left over from an earlier request never ends up in this request's
    // Reason.
    error_[0] = '\0';
    // curl_easy_reset clears every option, so the channel options and the callbacks below are
    // applied again for each request.
    ftp::ApplyFtpChannel(curl_, settings.Channel, error_);
    // No user or password set: libcurl logs in as "anonymous" with its own fixed address as
    // the password, as an anonymous FTP server expects.
    curl_easy_setopt(curl_, CURLOPT_VERBOSE, 1L);
    // libcurl calls the debug callback only while CURLOPT_VERBOSE is on, and the connection status
    // depends on it.
    curl_easy_setopt(curl_, CURLOPT_DEBUGFUNCTION, &Worker::debug);
    curl_easy_setopt(curl_, CURLOPT_DEBUGDATA, this);
    // The progress callback, and with it the abort check, runs only while NOPROGRESS is off.
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &Worker::progress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
    return curl_;
}

int TUpdateFtp::Worker::debug(CURL*, curl_infotype type, char*, size_t, void* user)
{
    // The server's first answer to one of our commands shows that the session stands.
    auto* worker = static_cast<Worker*>(user);
    // The server's greeting arrives before any command has gone out, so gating on commandSent_
    // keeps the greeting from counting as the answer.
    if (type == CURLINFO_HEADER_OUT) {
        worker->commandSent_ = true;
    } else if (type == CURLINFO_HEADER_IN && worker->commandSent_ && !worker->connected_) {
        worker->connected_ = true;
        worker->tellStatus(QStringLiteral("FTP Connected"));
    }
    return 0;
}

int TUpdateFtp::Worker::progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
    return static_cast<Worker*>(user)->abort.load() ? 1 : 0;
}

CURLcode TUpdateFtp::Worker::perform(TFtpResult& result)
{
    const CURLcode code = curl_easy_perform(curl_);
    if (code == CURLE_OK)
        return code;
    result.Reason = ftp::CurlReason(code, error_);
    if (isSocketFailure(code)) {
        long osErrno = 0;
        curl_easy_getinfo(curl_, CURLINFO_OS_ERRNO, &osErrno);
        // When libcurl has a system error number, such as a refused connection, that number is
        // used; otherwise the libcurl code itself is stored.
        result.SocketError = osErrno != 0 ? static_cast<int>(osErrno) : static_cast<int>(code);
    }
    return code;
}

void TUpdateFtp::Worker::list(const Settings& settings, const QString& folder)
{
    // Once the destructor has set abort, a queued request does nothing.
    if (abort)
        return;
    TFtpResult result;
    result.Kind = TFtpResult::Request::ListNames;
    result.RemoteFolder = folder;
    if (settings.Host.isEmpty()) {
        result.Reason = QStringLiteral("No update server is set");
        tellFinished(result);
        return;
    }
    if (!begin(settings)) {
        result.Reason = QStringLiteral("The FTP client could not be started");
        tellFinished(result);
        return;
    }
    Listing listing;
    const QByteArray url = ftp::FtpUrl(settings.Host, settings.Port, folder, QString());
    curl_easy_setopt(curl_, CURLOPT_URL, url.constData());
    // Asks for names only, which libcurl sends as NLST.
    curl_easy_setopt(curl_, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &writeListing);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &listing);
    const CURLcode code = perform(result);
    // This case is checked first because the refused chunk also makes libcurl report a write
    // error, and the size reason says more than that error does.
    if (listing.tooLarge) {
        result.Reason = QStringLiteral("The listing of %1 is longer than %2 bytes").arg(folder).arg(kMaxListingSize);
    } else if (code == CURLE_OK) {
        result.Ok = true;
        // "a\r\nb\r\n" splits into "a\r", "b\r" and "", which gives the names a and b; the empty
        // last piece is skipped.
        for (const QByteArray& line : listing.bytes.split('\n')) {
            const QByteArray name = line.endsWith('\r') ? line.chopped(1) : line;
            if (!name.isEmpty())
                result.Names << QString::fromUtf8(name);
        }
    }
    tellFinished(result);
}

void TUpdateFtp::Worker::get(const Settings& settings, const QString& folder, const QString& name,
                             const QString& localFolder)
{
    if (abort)
        return;
    TFtpResult result;
    result.Kind = TFtpResult::Request::Get;
    result.RemoteFolder = folder;
    result.Name = name;
    // Refused before any server contact, so the name can never reach outside localFolder.
    if (!IsPlainFileName(name)) {
        result.Reason = QStringLiteral("%1 is not a plain file name: not requested").arg(name);
        tellFinished(result);
        return;
    }
    if (settings.Host.isEmpty()) {
        result.Reason = QStringLiteral("No update server is set");
        tellFinished(result);
        return;
    }

    // The folder itself, never a link to one; the file is made in it and renamed there.
    QString folderPath = localFolder;
    // "/tmp/up//" becomes "/tmp/up", while "/" stays "/" because of the size > 1 test.
    while (folderPath.size() > 1 && folderPath.endsWith(u'/'))
        folderPath.chop(1);
    Download download;
    download.cap = settings.MaxFileSize;
    // O_NOFOLLOW makes the open fail if the last path component is a symbolic link.
    download.folder = ::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (download.folder < 0) {
        result.Reason = QStringLiteral("%1 cannot be opened as a folder: %2").arg(localFolder, errnoText(errno));
        tellFinished(result);
        return;
    }
    const QByteArray finalName = QFile::encodeName(name);
    // O_EXCL never reuses an existing name. Only a name clash (EEXIST) leads to a new random name;
    // any other error stops after the first try.
    for (int attempt = 0; attempt < 16 && download.file < 0; ++attempt) {
        download.temporaryName = ".download-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        download.file = ::openat(download.folder, download.temporaryName.constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (download.file < 0 && errno != EEXIST)
            break;
    }
    if (download.file < 0) {
        // errno still holds the error of the last openat here.
        result.Reason = QStringLiteral("No file can be made in %1: %2").arg(localFolder, errnoText(errno));
        ::close(download.folder);
        tellFinished(result);
        return;
    }

    CURLcode code = CURLE_FAILED_INIT;
    if (begin(settings)) {
        const QByteArray url = ftp::FtpUrl(settings.Host, settings.Port, folder, name);
        curl_easy_setopt(curl_, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &writeDownload);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &download);
        // This lets libcurl refuse a file whose announced size is already too large; writeDownload
        // enforces the cap when no size is announced.
        curl_easy_setopt(curl_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.MaxFileSize));
        code = perform(result);
    } else {
        result.Reason = QStringLiteral("The FTP client could not be started");
    }

    // Clearing SocketError here means that only a connection failure carries a number.
    if (download.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.Reason = QStringLiteral("%1 is larger than %2 bytes").arg(name).arg(settings.MaxFileSize);
        result.SocketError = 0;
    } else if (download.writeErrno != 0) {
        result.Reason = QStringLiteral("%1 cannot be written: %2").arg(name, errnoText(download.writeErrno));
        result.SocketError = 0;
    } else if (code == CURLE_OK) {
        // Flushed before the rename, so the final name only ever points at complete data.
        if (::fsync(download.file) != 0) {
            result.Reason = QStringLiteral("%1 cannot be written: %2").arg(name, errnoText(errno));
        } else if (::renameat(download.folder, download.temporaryName.constData(), download.folder,
                              finalName.constData()) != 0) {
            result.Reason = QStringLiteral("%1 cannot be put in place: %2").arg(name, errnoText(errno));
        } else {
            result.Ok = true;
            result.LocalPath = folderPath + u'/' + name;
        }
    }
    ::close(download.file);
    // Any failure removes the temporary file, and whatever already lay under the final name stays
    // as it was.
    if (!result.Ok)
        ::unlinkat(download.folder, download.temporaryName.constData(), 0);
    ::close(download.folder);
    tellFinished(result);
}

// curl_ being null makes a second call, such as the destructor's after Disconnect, do nothing.
void TUpdateFtp::Worker::endSession(bool tell)
{
    if (!curl_)
        return;
    curl_easy_cleanup(curl_); // says QUIT on a connection that stands
    curl_ = nullptr;
    const bool wasConnected = connected_;
    connected_ = false;
    commandSent_ = false;
    // A session that never got an answer ends silently.
    if (tell && wasConnected)
        tellStatus(QStringLiteral("FTP Disconnected"));
}

void TUpdateFtp::Worker::tellStatus(const QString& text)
{
    TUpdateFtp* owner = owner_;
    // Queued to the owner's thread, so the signal is always emitted there and never on the worker
    // thread.
    QMetaObject::invokeMethod(owner, [owner, text] { emit owner->status(text); }, Qt::QueuedConnection);
}

void TUpdateFtp::Worker::tellFinished(const TFtpResult& result)
{
    TUpdateFtp* owner = owner_;
    QMetaObject::invokeMethod(
        owner,
        [owner, result] {
            // Counted down before the emit, so a slot that reads pending() already sees this
            // request excluded.
            --owner->pending_;
            emit owner->finished(result);
        },
        Qt::QueuedConnection);
}

// context_ has no parent so that it can be moved to the worker thread; jobs posted to it run
// there.
TUpdateFtp::TUpdateFtp(QObject* parent) : QObject(parent), settings_(std::make_unique<Settings>())
{
    qRegisterMetaType<TFtpResult>();
    ftp::StartCurl();
    thread_ = new QThread(this);
    thread_->setObjectName(QStringLiteral("update FTP"));
    context_ = new QObject;
    context_->moveToThread(thread_);
    worker_ = std::make_shared<Worker>(this);
    thread_->start();
}

TUpdateFtp::~TUpdateFtp()
{
    // The request under way gives up, those waiting are dropped; the handle is cleaned up here
    // once the worker thread has ended.
    worker_->abort = true;
    thread_->quit();
    // Once wait() returns no job can still be running, so context_ and the worker can be destroyed
    // on this thread.
    thread_->wait();
    delete context_;
    // Destroying the worker runs endSession(false), which cleans up the handle without a status.
    worker_.reset();
}

void TUpdateFtp::setServer(const QString& host, int port)
{
    // Surrounding whitespace is dropped, so a host of only spaces counts as empty and its requests
    // fail with "No update server is set".
    settings_->Host = host.trimmed();
    settings_->Port = port;
}

void TUpdateFtp::setCaFile(const QString& path)
{
    settings_->Channel.CaFile = path;
}

void TUpdateFtp::setTimeouts(int connectSeconds, int stallSeconds)
{
    settings_->Channel.ConnectSeconds = connectSeconds;
    settings_->Channel.StallSeconds = stallSeconds;
}

void TUpdateFtp::setMaxFileSize(qint64 bytes)
{
    settings_->MaxFileSize = bytes;
}

void TUpdateFtp::ListNames(const QString& remoteFolder)
{
    ++pending_;
    // Copied now, so later setter calls do not change a request that is already queued.
    const Settings settings = *settings_;
    post([settings, remoteFolder](Worker& worker) { worker.list(settings, remoteFolder); });
}

void TUpdateFtp::Get(const QString& remoteFolder, const QString& name, const QString& localFolder)
{
    ++pending_;
    const Settings settings = *settings_;
    post([settings, remoteFolder, name, localFolder](Worker& worker) {
        worker.get(settings, remoteFolder, name, localFolder);
    });
}

void TUpdateFtp::Disconnect()
{
    // No finished() follows a disconnect, so pending_ is not raised.
    post([](Worker& worker) { worker.endSession(true); });
}

void TUpdateFtp::post(std::function<void(Worker&)> job)
{
    // Each job holds its own reference, so the Worker stays alive as long as any queued job does.
    std::shared_ptr<Worker> worker = worker_;
    QMetaObject::invokeMethod(context_, [worker, job = std::move(job)] { job(*worker); }, Qt::QueuedConnection);
}

} // namespace kivo::update

#include "moc_update_ftp.cpp"
