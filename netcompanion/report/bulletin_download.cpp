/*
 * Runs the two fetches of a propagation update, each through its own TTextFetch whose done signal
 * drives everything that follows. TBulletinDownload uses next_ as a cursor over kBulletins and
 * holds -1 whenever no run is active. A failure removes every bulletin file. THfConditionsRead
 * makes a single request and turns the body into the summary.
 */
#include "netcompanion/report/bulletin_download.h"

#include "netcompanion/report/hf_conditions.h"
#include "netcompanion/report/text_fetch.h"
#include "platform/app/file_writer.h"

#include <QDir>
#include <QFile>

namespace kivo::net {

namespace {

// A bulletin is a few kilobytes, the HF page some tens; anything far larger is not one.
constexpr qint64 kMaxBulletinBytes = 1 << 20;
// 1 << 20 is 1 MiB and 4 << 20 is 4 MiB; each is passed to get() as the largest body accepted.
constexpr qint64 kMaxPageBytes = 4 << 20;

QUrl folderUrl(QUrl base)
{
    QString path = base.path();
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
        base.setPath(path);
    }
    return base;
}


} // namespace

void TBulletinDownload::RemoveBulletins(const QString& folder)
{
    for (const QString& name : kBulletins)
        QFile::remove(QDir(folder).filePath(name));
}

TBulletinDownload::TBulletinDownload(QObject* parent)
    : QObject(parent)
    , fetch_(new TTextFetch(this))
{
    connect(fetch_, &TTextFetch::done, this, [this](bool ok, const QByteArray& body, const QString& error) {
        // next_ still names the bulletin this reply belongs to. It advances only after the save,
        // so n in "Downloaded file n/4" counts saved files.
        const QString& name = kBulletins.at(next_);
        if (!ok)
            return fail(name + QStringLiteral(": ") + error);
        if (body.isEmpty())
            return fail(name + QStringLiteral(": the server sent nothing"));
        FileWriteError failure;
        if (!writeFile(QDir(folder_).filePath(name), body, &failure, FileAccess::UserOnly))
            return fail(name + QStringLiteral(": cannot be saved: ") + failure.text);
        ++next_;
        emit status(QStringLiteral("Downloaded file %1/%2").arg(next_).arg(kBulletins.size()), false);
        fetchNext();
    });
}

TBulletinDownload::~TBulletinDownload() = default;

void TBulletinDownload::Start(const QUrl& baseUrl, const QString& userFolder)
{
    if (isRunning())
        return;
    base_ = folderUrl(baseUrl);
    folder_ = userFolder;
    next_ = 0;
    error_.clear();
    // Files left by a run that did not end must not mix with this run's.
    RemoveBulletins(folder_);
    fetchNext();
}

bool TBulletinDownload::isRunning() const
{
    return next_ >= 0;
}

void TBulletinDownload::setTransferTimeout(int ms)
{
    fetch_->setTransferTimeout(ms);
}

void TBulletinDownload::setTotalDeadline(int ms)
{
    fetch_->setTotalDeadline(ms);
}

void TBulletinDownload::fetchNext()
{
    if (next_ == kBulletins.size()) {
        // Setting the cursor to -1 before emitting lets a slot of finished() call Start again.
        next_ = -1;
        emit status(QStringLiteral("Propagation Updated from SWPC"), true);
        emit finished(true);
        return;
    }
    fetch_->get(base_.resolved(QUrl(kBulletins.at(next_))), kMaxBulletinBytes);
}

void TBulletinDownload::fail(const QString& error)
{
    // The state is set before the signals, so errorString() is filled and isRunning() is false
    // when finished(false) arrives.
    next_ = -1;
    error_ = error;
    RemoveBulletins(folder_);
    emit status(QStringLiteral("Propagation Update from SEC Failed"), true);
    emit finished(false);
}

THfConditionsRead::THfConditionsRead(QObject* parent)
    : QObject(parent)
    , fetch_(new TTextFetch(this))
{
    connect(fetch_, &TTextFetch::done, this, [this](bool ok, const QByteArray& body, const QString& error) {
        const QString summary = ok ? HfSummaryFromPage(QString::fromUtf8(body)) : QString();
        // On failure the error is the fetch's own; a page with no summary gets a fixed text;
        // otherwise the error is empty.
        error_ = ok ? (summary.isEmpty() ? QStringLiteral("no HF conditions on the page") : QString())
                    : error;
        if (!summary.isEmpty())
            emit status(QStringLiteral("Updated Global Conditions from IPS"), true);
        emit finished(summary);
    });
}

THfConditionsRead::~THfConditionsRead() = default;

void THfConditionsRead::Start(const QUrl& page)
{
    if (!isRunning())
        fetch_->get(page, kMaxPageBytes);
}

bool THfConditionsRead::isRunning() const
{
    return fetch_->isRunning();
}

void THfConditionsRead::setTransferTimeout(int ms)
{
    fetch_->setTransferTimeout(ms);
}

void THfConditionsRead::setTotalDeadline(int ms)
{
    fetch_->setTotalDeadline(ms);
}

} // namespace kivo::net

#include "moc_bulletin_download.cpp"
