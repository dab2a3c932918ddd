#include "netcompanion/run/companion_run.h"

#include "netcompanion/run/companion_clock.h"
#include "netcompanion/run/due_rules.h"

#include <QPointer>
#include <QTimer>

namespace kivo::net {

TCompanionRun::TCompanionRun(ICompanionSteps& steps, ICompanionRunHost& host, TCompanionClock* clock, QObject* parent)
    : QObject(parent)
    , steps_(steps)
    , host_(host)
    , clock_(clock)
    , now_([] { return QDateTime::currentDateTime(); })
{
    if (clock_)
        connect(clock_, &TCompanionClock::updateDue, this, [this](int flags) { RunCompanionUpdate(flags); });
}

void TCompanionRun::setNow(std::function<QDateTime()> now)
{
    now_ = std::move(now);
}

template <class Step>
void TCompanionRun::guarded(Step step)
{
    try {
        step();
    } catch (const std::exception& e) {
        if (busy_)
            fail(e);
    }
}

template <class... Args>
std::function<void(Args...)> TCompanionRun::resume(void (TCompanionRun::*next)(Args...))
{
    // A step that answers after its run ended, or a second time, is not heard.
    return [self = QPointer<TCompanionRun>(this), id = runId_, next, answered = false](Args... args) mutable {
        if (!self || answered || !self->busy_ || self->runId_ != id)
            return;
        answered = true;
        TCompanionRun* run = self.data();
        run->guarded([&] { (run->*next)(args...); });
    };
}

void TCompanionRun::RunCompanionUpdate(int flags, Done done)
{
    flags &= ctSyncClock | ctPropagation;
    if (busy_) {
        const int missing = flags & ~flags_;
        if (missing == 0) {
            if (done)
                joined_.push_back(std::move(done));
        } else {
            pendingFlags_ |= missing;
            if (done)
                pending_.push_back(std::move(done));
        }
        return;
    }
    if (done)
        joined_.push_back(std::move(done));
    begin(flags);
}

void TCompanionRun::UpdatePropNow(Done done)
{
    emit status(QStringLiteral("Updating Propagation Report"), false);
    RunCompanionUpdate(ctPropagation, std::move(done));
}

void TCompanionRun::begin(int flags)
{
    busy_ = true;
    ++runId_;
    flags_ = flags;
    fetched_ = false;
    error_.clear();
    if (clock_)
        clock_->stop();
    emit started(flags);
    if (flags_ & ctSyncClock)
        guarded([&] { steps_.SyncClock(rotation_, resume(&TCompanionRun::clockSynced)); });
    else
        propagation();
}

void TCompanionRun::clockSynced(bool synchronised)
{
    const TRotation next = NextRotation(rotation_, synchronised, steps_.TimeServerCount());
    rotation_ = next.Next;
    // After a full pass of failures the next attempt waits a whole interval.
    if (synchronised || next.PassEnded)
        host_.SetLastClockSync(host_.KeptUtc());
    propagation();
}

void TCompanionRun::propagation()
{
    if (!(flags_ & ctPropagation)) {
        end();
        return;
    }
    guarded([&] { steps_.DownloadBulletins(resume(&TCompanionRun::bulletinsDownloaded)); });
}

void TCompanionRun::bulletinsDownloaded(bool fetched)
{
    fetched_ = fetched;
    readHf();
}

void TCompanionRun::readHf()
{
    guarded([&] { steps_.ReadHFConditions(resume(&TCompanionRun::hfRead)); });
}

void TCompanionRun::hfRead(const QString& summary)
{
    if (summary.isEmpty() && hfRetries_ < kMaxHfRetries) {
        ++hfRetries_;
        QTimer::singleShot(hfRetryDelayMs_, this, resume(&TCompanionRun::readHf));
        return;
    }
    bool built = false;
    guarded([&] {
        if (fetched_) {
            // The overlay's lines, made while the report is built, give the new time; a report
            // that could not be written leaves the old one.
            const QDateTime previous = host_.RunSettings().LastPropagationUpdate;
            host_.SetLastPropagationUpdate(host_.KeptUtc());
            try {
                steps_.BuildReport(summary);
            } catch (...) {
                host_.SetLastPropagationUpdate(previous);
                throw;
            }
        }
        // Written whatever the result: the main program's check of the report's age reads it.
        host_.SetLastPropagationUpdateTime(now_());
        built = true;
    });
    if (!built)
        return;
    if (fetched_ && host_.Standalone())
        emit announce();
    uploads();
}

void TCompanionRun::uploads()
{
    if (steps_.ReportUploadOn())
        guarded([&] { steps_.UploadReport(resume(&TCompanionRun::reportUploaded)); });
    else
        reportUploaded();
}

void TCompanionRun::reportUploaded()
{
    if (steps_.LinksUploadOn())
        guarded([&] { steps_.UploadLinks(resume(&TCompanionRun::end)); });
    else
        end();
}

void TCompanionRun::fail(const std::exception& error)
{
    error_ = QString::fromUtf8(error.what());
    fetched_ = false;
    emit status(error_, true);
    end();
}

void TCompanionRun::end()
{
    const bool result = (flags_ & ctPropagation) && fetched_;
    std::vector<Done> joined;
    joined.swap(joined_);
    busy_ = false;
    flags_ = 0;
    if (clock_)
        clock_->start();

    QPointer<TCompanionRun> self(this);
    for (Done& done : joined) {
        done(result);
        if (!self)
            return;
    }
    emit finished(result);
    if (!self || !pendingFlags_)
        return;

    // A request for a task the run did not do runs now, with its callers.
    const int flags = pendingFlags_;
    pendingFlags_ = 0;
    std::vector<Done> pending;
    pending.swap(pending_);
    if (pending.empty())
        RunCompanionUpdate(flags);
    for (Done& done : pending)
        RunCompanionUpdate(flags, std::move(done));
}

} // namespace kivo::net
