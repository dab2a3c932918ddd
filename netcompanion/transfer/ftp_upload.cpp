/*
 * Runs report and links uploads one at a time from a queue of Jobs, each pointing at one of two
 * fixed UploadKind records that supply the file name and status texts. startNext checks the
 * preconditions on the calling thread, then hands the login and paths to putFile on a QtConcurrent
 * worker. The worker's PutResult comes back through a QFutureWatcher to jobDone, which reports the
 * result and starts the next Job.
 */
#include "netcompanion/transfer/ftp_upload.h"

#include "netcompanion/transfer/upload_file.h"
#include "platform/ftp/ftp_channel.h"

#include <QFile>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <curl/curl.h>

#include <cstring>

namespace kivo::net {

namespace {

// What one kind of upload puts and shows.
struct UploadKind {
    // Serves both as the local name under the user folder and as the remote name.
    const char* file;
    const char* starting;
    const char* failed;
    const char* complete;
};

constexpr UploadKind kReportUpload{kUploadFileName, "Uploading Report...", "Uploading Error", "Upload Complete"};
constexpr UploadKind kLinksUpload{kLinksFileName, "Uploading Links...", "Uploading Links Error", "Upload Links Complete"};

struct PutResult {
    bool ok = false;
    QString error;
};

struct ReadSource {
    const QByteArray* data;
    // Bytes already handed to libcurl.
    qsizetype offset = 0;
};

size_t readSource(char* buffer, size_t size, size_t count, void* userData)
{
    auto* source = static_cast<ReadSource*>(userData);
    const qsizetype left = source->data->size() - source->offset;
    // Each call gives as much as libcurl asks for, and a return of 0 ends the upload. For a
    // 10000-byte file and 4096-byte requests, the calls return 4096, 4096, 1808, then 0.
    const qsizetype n = std::min<qsizetype>(left, static_cast<qsizetype>(size * count));
    std::memcpy(buffer, source->data->constData() + source->offset, static_cast<size_t>(n));
    source->offset += n;
    return static_cast<size_t>(n);
}

// Runs on a worker thread: one whole login, put and logout.
PutResult putFile(const TFtpLogin& login, const QString& caFile, const QString& localPath, const QString& remoteName)
{
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return {false, QStringLiteral("%1 cannot be read: %2").arg(localPath, file.errorString())};
    const QByteArray data = file.readAll();
    file.close();

    CURL* curl = curl_easy_init();
    if (!curl)
        return {false, QStringLiteral("the FTP client could not be started")};
    char errorText[CURL_ERROR_SIZE] = {};
    ReadSource source{&data};
    // The remote name is one of the two fixed names: a path relative to the login folder keeps
    // the file there.
    const QByteArray url = ftp::FtpUrl(login.Host, 0, QString(), remoteName);
    const QByteArray user = login.User.toUtf8();
    const QByteArray password = login.Password.toUtf8();

    ftp::ApplyFtpChannel(curl, ftp::TFtpChannelOptions{caFile}, errorText);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readSource);
    curl_easy_setopt(curl, CURLOPT_READDATA, &source);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(data.size()));

    const CURLcode code = curl_easy_perform(curl);
    curl_off_t sent = 0;
    curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &sent);
    curl_easy_cleanup(curl);

    PutResult result;
    if (code != CURLE_OK) {
        result.error = ftp::CurlReason(code, errorText);
    } else if (sent != static_cast<curl_off_t>(data.size())) {
        result.error = QStringLiteral("the server took %1 of %2 bytes").arg(sent).arg(data.size());
    } else {
        result.ok = true;
    }
    // The password is masked in any error text before the result leaves the worker, so lastError()
    // cannot show it.
    if (!login.Password.isEmpty())
        result.error.replace(login.Password, QStringLiteral("***"));
    return result;
}

} // namespace

struct TFtpUpload::Job {
    const UploadKind* kind;
    QString userFolder;
};

TFtpUpload::TFtpUpload(QObject* parent) : QObject(parent)
{
    ftp::StartCurl();
}

TFtpUpload::~TFtpUpload() = default;

void TFtpUpload::setLogin(const TFtpLogin& login)
{
    login_ = login;
}

void TFtpUpload::setCaFile(const QString& path)
{
    caFile_ = path;
}

void TFtpUpload::UploadReport(const QString& userFolder)
{
    queue_.push_back(std::make_shared<Job>(Job{&kReportUpload, userFolder}));
    // Every request schedules a run; a run that finds a Job already active or the queue empty
    // stops at the guard in startNext.
    QMetaObject::invokeMethod(this, &TFtpUpload::startNext, Qt::QueuedConnection);
}

void TFtpUpload::UploadLinks(const QString& userFolder)
{
    queue_.push_back(std::make_shared<Job>(Job{&kLinksUpload, userFolder}));
    QMetaObject::invokeMethod(this, &TFtpUpload::startNext, Qt::QueuedConnection);
}

bool TFtpUpload::busy() const
{
    return running_ || !queue_.empty();
}

QString TFtpUpload::lastError() const
{
    return lastError_;
}

void TFtpUpload::startNext()
{
    if (running_ || queue_.empty())
        return;
    running_ = queue_.front();
    queue_.pop_front();
    const UploadKind& kind = *running_->kind;
    emit status(QString::fromLatin1(kind.starting), false);

    QString error;
    // Only the report is rewritten before upload, chosen by the address of its UploadKind. A
    // failed rewrite or an incomplete login ends the Job without any network use.
    if (&kind == &kReportUpload && !WriteUploadFile(running_->userFolder, &error)) {
        jobDone(false, error);
        return;
    }
    if (!login_.complete()) {
        jobDone(false, QStringLiteral("no FTP host, user or password"));
        return;
    }

    auto* watcher = new QFutureWatcher<PutResult>(this);
    connect(watcher, &QFutureWatcher<PutResult>::finished, this, [this, watcher] {
        const PutResult result = watcher->result();
        watcher->deleteLater();
        jobDone(result.ok, result.error);
    });
    // QtConcurrent::run copies its arguments, so the worker uses the login and CA file as they
    // were here, even if setLogin is called meanwhile.
    watcher->setFuture(QtConcurrent::run(putFile, login_, caFile_, running_->userFolder + QLatin1String(kind.file),
                                         QString::fromLatin1(kind.file)));
}

void TFtpUpload::jobDone(bool ok, const QString& error)
{
    const UploadKind& kind = *running_->kind;
    // running_ is cleared before the signals, so busy() then counts only waiting Jobs. The next
    // Job starts directly, not through the event loop.
    running_.reset();
    lastError_ = ok ? QString() : error;
    emit status(QString::fromLatin1(ok ? kind.complete : kind.failed), true);
    emit finished(ok);
    startNext();
}

} // namespace kivo::net

#include "moc_ftp_upload.cpp"
