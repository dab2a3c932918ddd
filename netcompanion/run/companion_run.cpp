/*
 * Carries an update run through a chain of member calls: begin, an optional dial-up, the clock
 * step, the bulletins, the HF page and report, the uploads, and end. Each asynchronous step goes
 * through startStep, which gives it a new number, arms the single-shot deadline and stores its
 * fallback. The callback that resume() makes goes on only while both the run number and the step
 * number still match, so only the step being waited for can move the run on. Errors raised along
 * the way are caught in goOn and startStep and become logged failures. end() restarts the clock,
 * answers the callers that joined, then starts any request that was waiting.
 */
#include "netcompanion/run/companion_run.h"

#include "netcompanion/run/companion_clock.h"
#include "netcompanion/run/due_rules.h"

#include <QPointer>
#include <QTimer>

#include <utility>

namespace kivo::net {

TCompanionRun::TCompanionRun(ICompanionSteps& steps, ICompanionRunHost& host, TCompanionClock* clock, QObject* parent)
    : QObject(parent)
    , steps_(steps)
    , host_(host)
    , clock_(clock)
    , now_([] { return QDateTime::currentDateTime(); })
    , stepDeadline_(new QTimer(this))
{
    stepDeadline_->setSingleShot(true);
    // A timeout after the run has ended does nothing. With the default 1 800 000 ms, the text
    // reads "…: no answer within 1800 s".
    connect(stepDeadline_, &QTimer::timeout, this, [this] {
        if (busy_)
            stepFailed(QStringLiteral("%1: no answer within %2 s").arg(stepName_).arg(stepDeadlineMs_ / 1000.0));
    });
    if (clock_)
        connect(clock_, &TCompanionClock::updateDue, this, [this](int flags) { RunCompanionUpdate(flags); });
}

void TCompanionRun::setNow(std::function<QDateTime()> now)
{
    now_ = std::move(now);
}

// resume() is called inside a step's start, after startStep has raised stepId_, so the callback
// holds that step's number.
template <class... Args>
std::function<void(Args...)> TCompanionRun::resume(void (TCompanionRun::*next)(Args...))
{
    // A step that answers after its run ended, after its deadline, or a second time, is not
    // heard.
    return [self = QPointer<TCompanionRun>(this), run = runId_, step = stepId_, next, answered = false](
               Args... args) mutable {
        if (!self || answered || !self->busy_ || self->runId_ != run || self->stepId_ != step)
            return;
        // answered belongs to this one callback, so a worker that answers twice moves the run on
        // only once.
        answered = true;
        TCompanionRun* r = self.data();
        r->stepDeadline_->stop();
        // The step has answered, so its deadline and fallback no longer apply to what follows.
        r->stepOtherwise_ = nullptr;
        r->goOn([&] { (r->*next)(args...); });
    };
}

void TCompanionRun::goOn(const std::function<void()>& next)
{
    // An error raised after end() has cleared busy_ is dropped, because there is no run left to
    // end.
    try {
        next();
    } catch (const std::exception& e) {
        // Between two steps: the only way on is the run's end.
        if (!busy_)
            return;
        noteFailure(QString::fromUtf8(e.what()));
        end();
    }
}

void TCompanionRun::noteFailure(const QString& error)
{
    error_ = error;
    emit status(error, true);
}

void TCompanionRun::startStep(const QString& what, const std::function<void()>& start, std::function<void()> otherwise)
{
    // The number is taken before start runs, so the catch can tell whether this step is still the
    // one being waited for.
    const quint64 id = ++stepId_;
    stepName_ = what;
    stepOtherwise_ = std::move(otherwise);
    stepDeadline_->start(stepDeadlineMs_);
    try {
        start();
    } catch (const std::exception& e) {
        if (!busy_)
            return;
        if (stepId_ == id)
            stepFailed(QString::fromUtf8(e.what()));
        else
            noteFailure(QString::fromUtf8(e.what())); // raised after its answer: the run went on
    }
}

void TCompanionRun::stepFailed(const QString& error)
{
    // The step's answer, should it still come, is not heard.
    ++stepId_;
    stepDeadline_->stop();
    noteFailure(error);
    // The fallback is cleared before it runs, so a fallback that starts a new step keeps that
    // step's own fallback; with no fallback the run ends.
    const std::function<void()> otherwise = std::exchange(stepOtherwise_, nullptr);
    goOn(otherwise ? otherwise : [this] { end(); });
}

void TCompanionRun::RunCompanionUpdate(int flags, Done done)
{
    // Only the two task bits are kept; any other bit is dropped.
    flags &= ctSyncClock | ctPropagation;
    if (busy_) {
        // For example, while a ctSyncClock run is going, a request for ctSyncClock|ctPropagation
        // leaves missing = ctPropagation, so that caller waits for the later run instead of
        // joining this one.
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
    // A new run number makes callbacks from an earlier run do nothing.
    ++runId_;
    flags_ = flags;
    fetched_ = false;
    error_.clear();
    if (clock_)
        clock_->stop();
    emit started(flags);
    const std::shared_ptr<online::OnlineStateProvider> online = online_ ? online_ : online::onlineStateProvider();
    // A dialer is used only when one is set and the state reads offline; if dialing gets no answer
    // in time, it is treated as Failed.
    if (dialUp_ && !online->state().connected) {
        startStep(
            QStringLiteral("Dial-up connection"), [this] { dialUp_->Dial(resume(&TCompanionRun::dialled)); },
            [this] { dialled({dialup::TDialOutcome::Failed, {}, {}, {}}); });
        return;
    }
    work();
}

void TCompanionRun::dialled(const dialup::TDialResult& result)
{
    // NothingToDial and NoService go on as if online; only Failed ends the run, and it ends with
    // the result false.
    switch (result.Outcome) {
    case dialup::TDialOutcome::Dialled:
        dialled_ = result;
        break;
    case dialup::TDialOutcome::NothingToDial:
        break;
    case dialup::TDialOutcome::NoService:
        if (!noDialServiceSaid_) {
            noDialServiceSaid_ = true;
            emit status(QStringLiteral("NetworkManager is not running: a dial-up connection is not dialled"), true);
        }
        break;
    case dialup::TDialOutcome::Failed:
        // The reason goes to the log; the status bar keeps the companion's own words.
        if (!result.Error.isEmpty()) {
            error_ = result.Connection.isEmpty()
                         ? QStringLiteral("Dial-up connection: %1").arg(result.Error)
                         : QStringLiteral("Dial-up connection \"%1\": %2").arg(result.Connection, result.Error);
            emit status(error_, true);
        }
        emit status(QStringLiteral("Unable To Make Internet Connection"), false);
        end();
        return;
    }
    work();
}

void TCompanionRun::work()
{
    if (flags_ & ctSyncClock)
        startStep(
            QStringLiteral("Time server"),
            [this] { steps_.SyncClock(rotation_, resume(&TCompanionRun::clockSynced)); },
            [this] { clockSynced(false); });
    else
        goOn([this] { propagation(); });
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
    // A run with only the clock task ends here, and its result is false.
    if (!(flags_ & ctPropagation)) {
        end();
        return;
    }
    startStep(
        QStringLiteral("Space weather bulletins"),
        [this] { steps_.DownloadBulletins(resume(&TCompanionRun::bulletinsDownloaded)); },
        [this] { bulletinsDownloaded(false); });
}

void TCompanionRun::bulletinsDownloaded(bool fetched)
{
    fetched_ = fetched;
    // The HF page is read even when the bulletins failed; the report is rebuilt only when they
    // arrived.
    readHf();
}

void TCompanionRun::readHf()
{
    startStep(
        QStringLiteral("HF conditions page"), [this] { steps_.ReadHFConditions(resume(&TCompanionRun::hfRead)); },
        [this] { hfRead(QString()); });
}

void TCompanionRun::hfRead(const QString& summary)
{
    // hfRetries_ is never reset, so the process makes at most three retries in all; after that, an
    // empty summary goes straight on.
    if (summary.isEmpty() && hfRetries_ < kMaxHfRetries) {
        ++hfRetries_;
        // Going through resume() means a run that has ended meanwhile does not read the page
        // again. No deadline is armed during the wait; readHf arms a new one.
        QTimer::singleShot(hfRetryDelayMs_, this, resume(&TCompanionRun::readHf));
        return;
    }
    if (fetched_) {
        // The overlay's lines, made while the report is built, give the new time; a report
        // that could not be written leaves the old one, and the run goes on to the uploads.
        const QDateTime previous = host_.RunSettings().LastPropagationUpdate;
        host_.SetLastPropagationUpdate(host_.KeptUtc());
        try {
            steps_.BuildReport(summary);
        } catch (const std::exception& e) {
            host_.SetLastPropagationUpdate(previous);
            // Clearing fetched_ makes the run's result false and stops the announcement.
            fetched_ = false;
            noteFailure(QString::fromUtf8(e.what()));
        }
    }
    // Written whatever the result: the main program's check of the report's age reads it.
    host_.SetLastPropagationUpdateTime(now_());
    if (fetched_ && host_.Standalone())
        emit announce();
    uploads();
}

void TCompanionRun::uploads()
{
    if (steps_.ReportUploadOn())
        startStep(
            QStringLiteral("Report upload"), [this] { steps_.UploadReport(resume(&TCompanionRun::reportUploaded)); },
            [this] { reportUploaded(); });
    else
        reportUploaded();
}

void TCompanionRun::reportUploaded()
{
    if (steps_.LinksUploadOn())
        startStep(
            QStringLiteral("Links upload"), [this] { steps_.UploadLinks(resume(&TCompanionRun::end)); },
            [this] { end(); });
    else
        end();
}

void TCompanionRun::hangUp()
{
    // The exchange empties dialled_, so a connection is hung up at most once and never carried
    // into the next run.
    const dialup::TDialResult dialled = std::exchange(dialled_, {});
    if (dialled.Outcome != dialup::TDialOutcome::Dialled || !dialUp_ || !host_.RunSettings().HangUp)
        return;
    // The hang-up may answer after this object is gone, and the QPointer covers that case.
    dialUp_->HangUp(dialled, [self = QPointer<TCompanionRun>(this), name = dialled.Connection](const QString& error) {
        if (self && !error.isEmpty())
            emit self->status(QStringLiteral("Dial-up connection \"%1\" was not hung up: %2").arg(name, error), true);
    });
}

void TCompanionRun::end()
{
    // The result is taken before flags_ is cleared below.
    const bool result = (flags_ & ctPropagation) && fetched_;
    hangUp();
    std::vector<Done> joined;
    joined.swap(joined_);
    // busy_ is cleared before callers hear the result, so a caller may start a new run from its
    // callback; that run gathers its own joined_.
    busy_ = false;
    flags_ = 0;
    stepDeadline_->stop();
    stepOtherwise_ = nullptr;
    if (clock_)
        clock_->start();

    QPointer<TCompanionRun> self(this);
    for (Done& done : joined) {
        done(result);
        // A callback may destroy this object, so the loop stops at once if it does.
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
    // With no waiting callers, as for a request from the clock, the run starts once. Otherwise the
    // first caller starts it and the others join it, since their flags match and missing is 0.
    if (pending.empty())
        RunCompanionUpdate(flags);
    for (Done& done : pending)
        RunCompanionUpdate(flags, std::move(done));
}

} // namespace kivo::net

#include "moc_companion_run.cpp"
