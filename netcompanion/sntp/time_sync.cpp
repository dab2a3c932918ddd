/*
 * Runs Test and Sync requests one at a time, in the order they were queued; each starts from the
 * event loop and queries the server through sntp_. A Sync then sets the clock at once, asks the
 * confirmation callback first, or fails. current_ holds the running request; end() clears it,
 * emits finished() and schedules the next. Setting the clock waits for setter_'s done signal.
 * awaitingClock_ and the confirmation_ counter make unrequested or late callbacks do nothing.
 */
#include "netcompanion/sntp/time_sync.h"

#include "netcompanion/sntp/clock_setter.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace kivo::net {

using namespace std::chrono;

TTimeSync::TTimeSync(TClockSetter& setter, QObject* parent)
    : QObject(parent)
    , setter_(setter)
{
    connect(&sntp_, &ThvSNTP::finished, this, &TTimeSync::queried);
    connect(&setter_, &TClockSetter::done, this, &TTimeSync::clockSet);
}

void TTimeSync::SyncFromTimeServer(const QString& name)
{
    enqueue(Kind::Sync, name);
}

void TTimeSync::TestTimeServer(const QString& name)
{
    enqueue(Kind::Test, name);
}

void TTimeSync::enqueue(Kind kind, const QString& name)
{
    queue_.push_back({kind, name.trimmed()});
    // A run is scheduled only when the queue was empty and nothing runs; otherwise end() schedules
    // it. Because the start goes through the event loop, status() and finished() never fire inside
    // the caller's own call.
    if (!current_ && queue_.size() == 1)
        QMetaObject::invokeMethod(this, &TTimeSync::startNext, Qt::QueuedConnection);
}

void TTimeSync::startNext()
{
    if (current_ || queue_.empty())
        return;
    current_ = queue_.front();
    queue_.pop_front();
    // A name that is blank after trimming ends at once as a failure, without a query.
    if (current_->name.isEmpty()) {
        emit status(QStringLiteral("Invalid Time Server"), false);
        end(false);
        return;
    }
    sntp_.setHost(current_->name);
    sntp_.Query();
}

void TTimeSync::queried(bool ok)
{
    if (!current_)
        return;
    const QString& name = current_->name;
    const TSntpFailure failure = sntp_.failure();
    // Address and socket failures get the same logged report for both kinds; other failures are
    // reported per kind below.
    if (!ok && (failure == TSntpFailure::BadAddress || failure == TSntpFailure::SocketError)) {
        emit status(QStringLiteral("%1: %2").arg(name, sntp_.errorText()), true);
        emit status(QStringLiteral("Time Server Error: ") + name, true);
        end(false);
        return;
    }
    if (current_->kind == Kind::Test) {
        if (ok)
            emit status(QStringLiteral("OK ") + name + QStringLiteral("  ping ") + formatPing(sntp_.exchange().delay())
                            + QStringLiteral(" milliseconds"),
                        false);
        else
            emit status(QStringLiteral("Failed.  Could Not Reach ") + name, false);
        end(ok);
        return;
    }
    if (!ok) {
        syncFailed(sntp_.errorText());
        return;
    }
    pendingOffset_ = sntp_.exchange().offset();
    const double step = duration<double>(pendingOffset_).count();
    // Within ±1000 s the clock is set without asking: an offset of 250 s is set directly, while
    // one of -1500 s needs confirmation.
    if (std::abs(step) <= kStepSanityBoundSeconds) {
        setClock();
        return;
    }
    if (!confirm_) {
        syncFailed(QStringLiteral("the clock would move by %1 s, more than is set without asking").arg(step, 0, 'f', 0));
        return;
    }
    // The timeout and the answer both carry this token, and whichever acts first bumps
    // confirmation_. With token 3, an answer moves the counter to 4; the timer fires later, sees 4
    // ≠ 3 and returns. QPointer makes either callback do nothing once this object is gone.
    const int token = ++confirmation_;
    QPointer<TTimeSync> self(this);
    QTimer::singleShot(confirmTimeoutMs_, this, [self, token, step] {
        if (!self || token != self->confirmation_ || !self->current_)
            return;
        ++self->confirmation_; // an answer after this is not heard
        self->syncFailed(QStringLiteral("a step of %1 s was not confirmed: no answer within %2 s")
                             .arg(step, 0, 'f', 0)
                             .arg(self->confirmTimeoutMs_ / 1000));
    });
    confirm_(step, [self, token, step](bool yes) {
        if (!self || token != self->confirmation_ || !self->current_)
            return;
        ++self->confirmation_; // one answer only
        if (yes)
            self->setClock();
        else
            self->syncFailed(QStringLiteral("a step of %1 s was not confirmed").arg(step, 0, 'f', 0));
    });
}

void TTimeSync::setClock()
{
    // The offset holds now as it did when the answer came: the time is taken at the moment of
    // setting, however long a confirmation took.
    const QDateTime utc = QDateTime::currentDateTimeUtc().addMSecs(duration_cast<milliseconds>(pendingOffset_).count());
    // Marks the next done() from setter_ as belonging to this request; clockSet ignores done()
    // otherwise.
    awaitingClock_ = true;
    setter_.SetTime(utc);
}

void TTimeSync::clockSet(bool ok, const QString& reason)
{
    if (!awaitingClock_ || !current_)
        return;
    awaitingClock_ = false;
    if (!ok) {
        syncFailed(reason.isEmpty() ? QStringLiteral("the clock was not set") : QStringLiteral("the clock was not set: ") + reason);
        return;
    }
    lastOffset_ = pendingOffset_;
    emit status(QStringLiteral("Time Synchronized from ") + current_->name + formatOffset(lastOffset_), true);
    end(true);
}

void TTimeSync::syncFailed(const QString& reason)
{
    const QString name = current_->name;
    if (!reason.isEmpty())
        emit status(QStringLiteral("%1: %2").arg(name, reason), true);
    emit status(QStringLiteral("Could Not Synchronize Time from ") + name, true);
    end(false);
}

void TTimeSync::end(bool ok)
{
    // current_ is cleared before finished(), so a handler may enqueue a new request. If that also
    // schedules startNext, the extra run stops at its guard.
    current_.reset();
    emit finished(ok);
    if (!queue_.empty())
        QMetaObject::invokeMethod(this, &TTimeSync::startNext, Qt::QueuedConnection);
}

QString TTimeSync::formatOffset(nanoseconds offset)
{
    const bool negative = offset < nanoseconds::zero();
    const qint64 ms = duration_cast<milliseconds>(negative ? -offset : offset).count();
    return QStringLiteral("  %1%2.%3.%4.%5")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(ms / 3'600'000)
        .arg(ms / 60'000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString TTimeSync::formatPing(nanoseconds delay)
{
    // A negative delay counts as 0, and only the part below a second is shown: 1234 ms gives "234"
    // and 7 ms gives "007".
    const qint64 ms = std::max<qint64>(0, duration_cast<milliseconds>(delay).count());
    return QStringLiteral("%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace kivo::net

#include "moc_time_sync.cpp"
