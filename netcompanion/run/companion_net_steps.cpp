/*
 * Carries out the update run's steps by starting one worker per step and calling the run's
 * callback once that worker reports back. Each result is heard through once(), which takes a
 * single emission and then disconnects. Before a request to the shared time sync or FTP upload,
 * whenFree waits until that worker is idle; the bulletin download and HF reader belong to this
 * object and start at once. A failed download or upload is emitted as a logged status text before
 * the callback runs.
 */
#include "netcompanion/run/companion_net_steps.h"

#include "netcompanion/report/propagation_report.h"
#include "netcompanion/sntp/time_server_list.h"
#include "netcompanion/sntp/time_sync.h"
#include "netcompanion/transfer/ftp_upload.h"

#include <QTimer>

#include <memory>

namespace kivo::net {

namespace {

// Calls `fn` with the next emission of `signal`, and only that one.
template <class Sender, class... Args, class Fn>
void once(Sender* sender, void (Sender::*signal)(Args...), QObject* context, Fn fn)
{
    // The handle is kept in a shared_ptr that the lambda copies, so the lambda can disconnect
    // itself; it is filled in when connect returns, before any emission can reach the lambda.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(sender, signal, context, [connection, fn = std::move(fn)](Args... args) {
        // Disconnecting before fn runs means that if fn starts another request on the same worker,
        // fn does not also hear that request's signal.
        QObject::disconnect(*connection);
        fn(args...);
    });
}

// A shared worker that is busy is asked again after this long.
constexpr int kBusyRetryMs = 100;

} // namespace

TCompanionSteps::TCompanionSteps(ICompanionRunHost& host, TTimeServerList& servers, TTimeSync& sync,
                                 TFtpUpload& upload, const TUploadSetup& uploads, QObject* parent)
    : QObject(parent)
    , host_(host)
    , servers_(servers)
    , sync_(sync)
    , upload_(upload)
    , uploads_(uploads)
{
    connect(&download_, &TBulletinDownload::status, this, &TCompanionSteps::status);
    connect(&hfRead_, &THfConditionsRead::status, this, &TCompanionSteps::status);
}

void TCompanionSteps::setAddresses(const QUrl& bulletins, const QUrl& hfPage)
{
    bulletinsUrl_ = bulletins;
    hfPageUrl_ = hfPage;
}

// While the worker is busy, the check runs again kBusyRetryMs later, going back through whenFree
// and so through one more queued pass. There is no limit; the run's step deadline gives up on a
// step that keeps waiting.
void TCompanionSteps::whenFree(std::function<bool()> busy, std::function<void()> start)
{
    // Queued, so that requests made before this one have begun and show as busy.
    QTimer::singleShot(0, this, [this, busy = std::move(busy), start = std::move(start)]() mutable {
        if (!busy()) {
            start();
            return;
        }
        QTimer::singleShot(kBusyRetryMs, this, [this, busy = std::move(busy), start = std::move(start)]() mutable {
            whenFree(std::move(busy), std::move(start));
        });
    });
}

int TCompanionSteps::TimeServerCount() const
{
    return servers_.count();
}

void TCompanionSteps::SyncClock(int serverIndex, std::function<void(bool)> done)
{
    // value() gives an empty text for an index outside the list, so a negative or too large
    // serverIndex takes the branch below.
    const QString name = servers_.names().value(serverIndex);
    if (name.isEmpty()) {
        // No server at that position (the list was emptied or shortened meanwhile).
        QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
        return;
    }
    whenFree([this] { return sync_.busy(); },
             [this, name, done = std::move(done)] {
                 // The listener is connected only once the worker is free, just before the
                 // request, so the finished signal it hears answers this name.
                 once(&sync_, &TTimeSync::finished, this, [done](bool ok) { done(ok); });
                 sync_.SyncFromTimeServer(name);
             });
}

void TCompanionSteps::DownloadBulletins(std::function<void(bool)> done)
{
    once(&download_, &TBulletinDownload::finished, this, [this, done = std::move(done)](bool fetched) {
        if (!fetched)
            emit status(QStringLiteral("Space weather bulletins: ") + download_.errorString(), true);
        done(fetched);
    });
    download_.Start(bulletinsUrl_, host_.UserFolder());
}

void TCompanionSteps::ReadHFConditions(std::function<void(const QString&)> done)
{
    // An empty summary means the read failed; it is still passed to done, and the run retries the
    // page on it.
    once(&hfRead_, &THfConditionsRead::finished, this, [this, done = std::move(done)](const QString& summary) {
        if (!summary.isEmpty())
            emit globalHFRead(summary);
        else
            emit status(QStringLiteral("HF conditions page: ") + hfRead_.errorString(), true);
        done(summary);
    });
    hfRead_.Start(hfPageUrl_);
}

void TCompanionSteps::BuildReport(const QString& hfSummary)
{
    // The report is built synchronously; an error that Build raises passes out of this method to
    // its caller.
    const QStringList lines = TPropagationReport::Build(host_.UserFolder(), host_.KeptUtc(), hfSummary);
    emit reportBuilt(lines);
}

std::function<void(bool)> TCompanionSteps::uploaded(const QString& what, std::function<void()> done)
{
    return [this, what, done = std::move(done)](bool ok) {
        // An upload's failure is only logged: done takes no result, so the run goes on to its next
        // step either way.
        if (!ok)
            emit status(what + upload_.lastError(), true);
        done();
    };
}

void TCompanionSteps::UploadReport(std::function<void()> done)
{
    whenFree([this] { return upload_.busy(); },
             [this, done = std::move(done)] {
                 once(&upload_, &TFtpUpload::finished, this, uploaded(QStringLiteral("Report upload: "), done));
                 upload_.UploadReport(host_.UserFolder());
             });
}

void TCompanionSteps::UploadLinks(std::function<void()> done)
{
    whenFree([this] { return upload_.busy(); },
             [this, done = std::move(done)] {
                 once(&upload_, &TFtpUpload::finished, this, uploaded(QStringLiteral("Links upload: "), done));
                 upload_.UploadLinks(host_.UserFolder());
             });
}

} // namespace kivo::net

#include "moc_companion_net_steps.cpp"
