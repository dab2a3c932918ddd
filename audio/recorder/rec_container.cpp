#include "audio/recorder/rec_container.h"

#include "audio/recorder/rec_file.h"
#include "audio/recorder/rec_file_names.h"
#include "audio/recorder/rec_sampling.h"
#include "platform/rtl/date_format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

namespace kivo::recorder {

namespace {

// A start the scheduler meets later than this (the computer slept, the program hung) is
// missed: the event is not run late.
constexpr int kLateStartSecs = 30;
// The recording runs this long after the event's end before it is stopped.
constexpr int kStopMarginSecs = 10;

int dayOfWeek(const QDate& date)
{
    return date.dayOfWeek() % 7 + 1; // 1 Sunday .. 7 Saturday
}

QString timeText(const QString& pattern, const QDateTime& utc)
{
    return rtl::formatDateTime(pattern, utc);
}

} // namespace

TK4RecContainer::TK4RecContainer(TRecClock* clock) : clock_(clock), samplingFactory_(&MakeRecSampling)
{
    if (!clock_) {
        ownClock_ = std::make_unique<TRecSystemClock>();
        clock_ = ownClock_.get();
    }
    timer_ = clock_->MakeTimer();
    timer_->SetInterval(kRecTimerMs);
    timer_->OnTimer = [this] { TimerTick(); };
}

TK4RecContainer::~TK4RecContainer()
{
    timer_->SetEnabled(false);
    // The sampling units reach back here: they go before the rest of the container.
    for (auto& event : events_)
        event->SetSamplingUnit(nullptr);
}

// ---- what the main window tells the recorder

void TK4RecContainer::Connect(kivo::shell::TRecorderRequests& answers)
{
    answers_ = &answers;
}

void TK4RecContainer::SetOpenRadios(int bits)
{
    openRadios_ = bits & kRecBothRadios;
}

void TK4RecContainer::SetAssignedRadios(int bits)
{
    assignedRadios_ = bits & kRecBothRadios;
}

void TK4RecContainer::SetSchedulerEnabled(bool on)
{
    schedulerEnabled_ = on;
    Status(2, selected_, recStatusText());
    timer_->SetEnabled(on);
}

bool TK4RecContainer::StartUp(const QString& userFolder)
{
    folder_ = userFolder;
    if (QFileInfo::exists(FilePath()))
        return LoadFromFile();
    QString error;
    if (!SaveToFile(&error))
        Log(error);
    return true;
}

void TK4RecContainer::SaveIfModified()
{
    QString error;
    if (modified_ && !SaveToFile(&error))
        Log(error);
}

void TK4RecContainer::SetSamplingFactory(TRecSamplingFactory factory)
{
    samplingFactory_ = factory ? factory : &MakeRecSampling;
}

// ---- the list

int TK4RecContainer::EnabledCount() const
{
    int n = 0;
    for (const auto& event : events_)
        n += event->Enabled() ? 1 : 0;
    return n;
}

void TK4RecContainer::changed(TRecListChange code, int index)
{
    modified_ = true;
    if (tracking_ && OnListChange)
        OnListChange(code, index);
}

template <class Change>
void TK4RecContainer::modify(int index, Change&& change)
{
    if (!Valid(index))
        return;
    change(Event(index));
    if (tracking_)
        modified_ = true;
}

void TK4RecContainer::SetEnabled(int index, bool on)
{
    modify(index, [on](TK4RecObject& e) { e.SetEnabled(on); });
    Status(2, selected_, recStatusText());
}

void TK4RecContainer::SetStart(int index, const QDateTime& utc)
{
    modify(index, [&](TK4RecObject& e) { e.SetStart(utc); });
}

void TK4RecContainer::SetPreStart(int index, const QDateTime& utc)
{
    modify(index, [&](TK4RecObject& e) { e.SetPreStart(utc); });
}

void TK4RecContainer::SetLastRun(int index, const QString& text)
{
    modify(index, [&](TK4RecObject& e) { e.SetLastRun(text); });
}

int TK4RecContainer::AddEvent(const TRecEventValues& values)
{
    if (recOn_)
        return kRecNone;
    auto event = std::make_unique<TK4RecObject>();
    event->Apply(values);
    event->SetEnabled(false);
    event->SetDone(false);
    event->SetPreStart(event->PreStartTime());
    const int index = Count();
    event->SetIndex(index);
    events_.push_back(std::move(event));
    changed(TRecListChange::Added, index);
    return index;
}

void TK4RecContainer::EditEvent(int index, bool enabled, const TRecEventValues& values)
{
    if (!Valid(index))
        return;
    TK4RecObject& event = Event(index);
    event.Apply(values);
    event.SetEnabled(enabled);
    event.SetPreStart(event.PreStartTime());
    event.SetDone(false);
    changed(TRecListChange::Changed, index);
}

void TK4RecContainer::DeleteEvent(int index)
{
    if (!Valid(index) || index == running_)
        return;
    events_.erase(events_.begin() + index);
    if (running_ > index)
        --running_;
    renumber();
    changed(TRecListChange::Deleted, index);
}

void TK4RecContainer::renumber()
{
    for (int i = 0; i < Count(); ++i)
        Event(i).SetIndex(i);
}

// ---- the file

QString TK4RecContainer::FilePath() const
{
    if (folder_.isEmpty() || fileName_.isEmpty())
        return {};
    return QDir(folder_).filePath(fileName_);
}

bool TK4RecContainer::LoadFromFile(QString* error)
{
    const QString path = FilePath();
    bool ok = true;
    loadDamage_.clear();
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        TRecEventList read;
        QString why;
        if (readEventFile(path, read, &why)) {
            events_ = std::move(read);
        } else {
            ok = false;
            // Every whole event before the damage is kept; the damaged file stays as it is
            // until a save, and a copy of it (under a name of its own) survives every save.
            events_ = std::move(read);
            const QString kept = UnusedFileName(path + QStringLiteral(".damaged"));
            const bool copied = QFile::copy(path, kept);
            why = QStringLiteral("%1 of the recorder's events were read from %2; the rest was damaged (%3). ")
                      .arg(events_.size())
                      .arg(path, why) +
                  (copied ? QStringLiteral("The damaged file is kept as %1.").arg(kept)
                          : QStringLiteral("A copy of the damaged file could not be kept as %1.").arg(kept));
            loadDamage_ = why;
            if (answers_)
                answers_->Log(true, why);
            if (error)
                *error = why;
        }
        renumber();
        running_ = kRecNone;
        state_ = TRecState::Waiting;
    }
    tracking_ = true;
    modified_ = false;
    if (OnListChange)
        OnListChange(TRecListChange::Reloaded, 0);
    return ok;
}

bool TK4RecContainer::SaveToFile(QString* error)
{
    const QString path = FilePath();
    if (path.isEmpty())
        return false;
    if (!writeEventFile(path, events_, error))
        return false;
    modified_ = false;
    return true;
}

// ---- status

QString TK4RecContainer::recStatusText() const
{
    const int n = EnabledCount();
    return schedulerEnabled_ && n > 0 ? QStringLiteral("REC %1").arg(n) : QString();
}

void TK4RecContainer::SetRecOn(bool on)
{
    recOn_ = on;
    Status(2, selected_, on ? QStringLiteral("REC On") : recStatusText());
}

void TK4RecContainer::Status(int code, int eventIndex, const QString& text)
{
    if (OnStatus) {
        OnStatus(code, eventIndex, text);
        return;
    }
    if (!answers_)
        return;
    if (code == 2)
        answers_->StatusText(2, QString(), text);
    else if (code == 3)
        answers_->StatusText(3, Valid(eventIndex) ? Event(eventIndex).Label() : QString(), text);
}

void TK4RecContainer::Log(const QString& text)
{
    if (answers_)
        answers_->Log(true, text);
}

// ---- what the running events ask

void TK4RecContainer::Tune(int radio, TRecMode mode, std::int32_t hz)
{
    if (answers_)
        answers_->Tune(radio, static_cast<int>(mode), hz);
}

int TK4RecContainer::ReadLevel(int eventIndex, int radio)
{
    (void)eventIndex;
    return answers_ ? answers_->SignalLevel(radio) : 0;
}

QDateTime TK4RecContainer::UtcNow()
{
    return answers_ ? answers_->UtcTime() : QDateTime();
}

QDateTime TK4RecContainer::LocalNow()
{
    return clock_->LocalNow();
}

bool TK4RecContainer::Solar(std::int32_t& flux, std::int32_t& kIndex)
{
    if (!answers_)
        return false;
    answers_->Propagation(flux, kIndex);
    return true;
}

std::unique_ptr<TRecTimer> TK4RecContainer::MakeTimer()
{
    return clock_->MakeTimer();
}

// ---- pre-start, start, stop

bool TK4RecContainer::PreStartEvent(int index)
{
    if (!Valid(index))
        return false;
    TK4RecObject& event = Event(index);
    audioFailure_.clear();
    Log(QStringLiteral("RecContainer PreStart"));
    Status(3, index, QStringLiteral("Pre-starting "));
    if (!answers_) {
        Log(QStringLiteral("Record %1 cannot start: no main window prepares its radios").arg(event.Label()));
        return false;
    }
    try {
        for (int radio = 1; radio <= 2; ++radio) {
            if (!event.UsesRadio(radio))
                continue;
            std::int32_t hz = 0;
            std::int32_t mode = 0;
            preparedRadios_ |= radio == 1 ? kRecRadio1 : kRecRadio2;
            answers_->Radio(radio, false, hz, mode);
        }
        if (event.EventType() == TRecEventType::Audio) {
            audioPrepared_ = true;
            answers_->Audio(false, QString());
        }
    } catch (const std::exception& e) {
        abandon(index, QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

bool TK4RecContainer::StartEvent(int index)
{
    if (!Valid(index))
        return false;
    TK4RecObject& event = Event(index);
    Log(QStringLiteral("RecContainer Start"));
    Status(3, index, QStringLiteral("Starting ..."));
    if (!answers_) {
        abandon(index, QStringLiteral("no main window tunes its radios"));
        return false;
    }
    // The event's files are made in its folder and nowhere else: an event whose name would put
    // them elsewhere never runs (it is unticked).
    if (const QString fault = RecFileNameFault(event.FileName()); !fault.isEmpty()) {
        const QString why = QStringLiteral("the file name \"%1\" %2").arg(event.FileName(), fault);
        SetEnabled(index, false);
        abandon(index, why);
        reportFailed(index, why);
        return false;
    }
    try {
        for (int radio = 1; radio <= 2; ++radio) {
            if (!event.UsesRadio(radio))
                continue;
            std::int32_t hz = 0;
            std::int32_t mode = 0;
            const int bit = radio == 1 ? kRecRadio1 : kRecRadio2;
            preparedRadios_ |= bit;
            answers_->Radio(radio, true, hz, mode);
            // A radio that is not open reports nothing: it cannot record.
            if (hz == 0 && mode == 0) {
                abandon(index, QStringLiteral("radio %1 is not open").arg(radio));
                return false;
            }
            event.KeepRadio(radio, hz, mode);
            keptRadios_ |= bit;
        }
        event.SetSamplingUnit(samplingFactory_(event, *this));
        sampling_ = true;
        event.SamplingUnit()->StartSampling();
        if (running_ == kRecNone)
            running_ = index;
        if (event.EventType() == TRecEventType::Audio) {
            audioPrepared_ = true;
            // Each run of a recurring event records to a name of its own, and a recording
            // that exists is never written over.
            const QString name = RunFileName(event.FileName(), event.Start(), event.Weekdays() != 0);
            answers_->Audio(true, UnusedFileName(QDir(event.Folder()).filePath(name + QStringLiteral(".wav"))));
        }
    } catch (const std::exception& e) {
        abandon(index, QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TK4RecContainer::release(TK4RecObject& event)
{
    if (sampling_ && event.SamplingUnit()) {
        sampling_ = false;
        try {
            event.SamplingUnit()->StopSampling();
        } catch (const std::exception& e) {
            Log(QStringLiteral("Record %1: %2").arg(event.Label(), QString::fromUtf8(e.what())));
        }
    }
    const int radios = preparedRadios_ | keptRadios_;
    const int kept = keptRadios_;
    const bool audio = audioPrepared_;
    preparedRadios_ = 0;
    keptRadios_ = 0;
    audioPrepared_ = false;
    if (!answers_)
        return;
    // Each release is tried whatever became of the one before.
    for (int radio = 1; radio <= 2; ++radio) {
        const int bit = radio == 1 ? kRecRadio1 : kRecRadio2;
        if (!(radios & bit))
            continue;
        std::int32_t hz = kept & bit ? event.KeptFrequency(radio) : 0;
        std::int32_t mode = kept & bit ? event.KeptMode(radio) : 0;
        // A radio prepared but never started stays where it is (when it cannot say where that
        // is, it is released without tuning: 0 Hz).
        if (!(kept & bit)) {
            try {
                answers_->Radio(radio, true, hz, mode);
            } catch (const std::exception& e) {
                hz = 0;
                mode = 0;
                Log(QStringLiteral("Record %1: radio %2: %3").arg(event.Label()).arg(radio).arg(QString::fromUtf8(e.what())));
            }
        }
        try {
            answers_->ReleaseRadio(radio, mode, hz);
        } catch (const std::exception& e) {
            Log(QStringLiteral("Record %1: radio %2: %3").arg(event.Label()).arg(radio).arg(QString::fromUtf8(e.what())));
        }
    }
    if (audio) {
        try {
            answers_->AudioDone();
            // What the recording came to, asked once it has stopped.
            if (audioFailure_.isEmpty())
                audioFailure_ = answers_->AudioFailure();
        } catch (const std::exception& e) {
            Log(QStringLiteral("Record %1: %2").arg(event.Label(), QString::fromUtf8(e.what())));
        }
    }
}

void TK4RecContainer::failRun(int index, const QString& why)
{
    StopEvent(index);
    reportFailed(index, why);
}

void TK4RecContainer::reportFailed(int index, const QString& why)
{
    const QDateTime now = UtcNow();
    TK4RecObject& event = Event(index);
    const QString text = QStringLiteral("Failed on ") + timeText(QStringLiteral("dddddd hhnn"), now.isValid() ? now : event.Start()) +
                         QStringLiteral(" UTC: ") + why;
    SetLastRun(index, text);
    if (answers_)
        answers_->Log(true, QStringLiteral("Record %1 failed: %2").arg(event.Label(), why));
    Status(3, index, text);
    finished_ = false;
    mark_ = QDateTime();
    state_ = TRecState::Waiting;
    if (OnCompleted)
        OnCompleted();
}

void TK4RecContainer::missRun(int index)
{
    TK4RecObject& event = Event(index);
    event.SetDone(true);
    const QString when = timeText(QStringLiteral("dddddd hhnn"), event.Start());
    SetLastRun(index, QStringLiteral("Missed on ") + when + QStringLiteral(" UTC"));
    // A one-time event that missed its start is over: unticked, it is not missed again.
    if (event.Weekdays() == 0)
        SetEnabled(index, false);
    if (answers_)
        answers_->Log(true, QStringLiteral("Record %1 missed its start at %2 UTC")
                                .arg(event.Label(), timeText(QStringLiteral("ddddd hh:nn:ss"), event.Start())));
}

void TK4RecContainer::abandon(int index, const QString& why)
{
    TK4RecObject& event = Event(index);
    if (!why.isEmpty())
        Log(QStringLiteral("Record %1 did not start: %2").arg(event.Label(), why));
    Status(3, index, QString());
    release(event);
    event.SetSamplingUnit(nullptr);
    if (running_ == index)
        running_ = kRecNone;
}

void TK4RecContainer::StopEvent(int index)
{
    if (!Valid(index))
        return;
    TK4RecObject& event = Event(index);
    Log(QStringLiteral("RecContainer Stop"));
    Status(3, index, QString());
    // Done for the day it ran: a run that began before midnight leaves today's start free.
    const QDateTime now = UtcNow();
    event.SetDone(!now.isValid() || !event.Start().isValid() || event.Start().date() >= now.date());
    if (event.Weekdays() == 0)
        SetEnabled(index, false);
    release(event);
    event.SetSamplingUnit(nullptr);
    running_ = kRecNone;
}

// ---- the scheduler

void TK4RecContainer::TimerTick()
{
    if (!answers_ || events_.empty())
        return;
    const QDateTime now = answers_->UtcTime();
    if (!now.isValid())
        return;
    const int off = now.time().second() % 5;
    if (off != 0)
        timer_->SetInterval(kRecTimerMs - off * 1000);
    else if (timer_->Interval() != kRecTimerMs)
        timer_->SetInterval(kRecTimerMs);
    Tick(now);
}

void TK4RecContainer::Tick(const QDateTime& utcNow)
{
    const QDateTime now = utcNow.toUTC();
    clearDoneOnNewDay(now.date());
    completeFinishedRun(now);
    stopRunThatStoppedRecording();
    preStartNextDueEvent(now);
    startPreStartedEvent(now);
    failRunWhoseRecordingFailed();
    checkRunEnd(now);
}

void TK4RecContainer::clearDoneOnNewDay(const QDate& today)
{
    if (!lastDate_.isValid())
        lastDate_ = today;
    else if (!events_.empty() && today != lastDate_) {
        lastDate_ = today;
        for (auto& event : events_)
            event->SetDone(false);
    }
}

void TK4RecContainer::completeFinishedRun(const QDateTime& now)
{
    if (!finished_ || !Valid(running_) || Event(running_).ClockState() == TRecClockState::Sampling)
        return;
    finished_ = false;
    mark_ = QDateTime();
    const int index = running_;
    StopEvent(index);
    // A recording is judged once it has stopped: one that wrote no audio failed.
    if (Event(index).EventType() == TRecEventType::Audio && !audioFailure_.isEmpty()) {
        reportFailed(index, audioFailure_);
    } else {
        SetLastRun(index, QStringLiteral("Last Completed on ") + timeText(QStringLiteral("dddddd hhnn"), now) + QStringLiteral(" UTC"));
        state_ = TRecState::Waiting;
        if (OnCompleted)
            OnCompleted();
    }
}

void TK4RecContainer::stopRunThatStoppedRecording()
{
    if (state_ != TRecState::Running || recOn_)
        return;
    if (Valid(running_)) {
        Log(QStringLiteral("Record %1 stopped recording before its end").arg(Event(running_).Label()));
        StopEvent(running_);
    }
    finished_ = false;
    mark_ = QDateTime();
    state_ = TRecState::Waiting;
}

void TK4RecContainer::preStartNextDueEvent(const QDateTime& now)
{
    if (state_ != TRecState::Waiting)
        return;
    // No event runs while the next one is looked for.
    running_ = kRecNone;
    const int index = nextDueEvent(now);
    if (index == kRecNone)
        return;
    running_ = index;
    state_ = TRecState::PreStarted;
    Log(QStringLiteral("RecContainer Call Prestart"));
    if (!PreStartEvent(index)) {
        Event(index).SetDone(true);
        running_ = kRecNone;
        state_ = TRecState::Waiting;
    }
}

int TK4RecContainer::nextDueEvent(const QDateTime& now)
{
    const QDate today = now.date();
    const int d = dayOfWeek(today);
    for (int i = 0; i < Count(); ++i) {
        TK4RecObject& event = Event(i);
        if (!event.Enabled() || event.Done())
            continue;
        if ((event.Radios() & assignedRadios_) != event.Radios())
            continue;
        const qint64 lead = event.PreStart().secsTo(event.Start());
        // A weekday event runs on today's date, or, just before midnight, on tomorrow's.
        if (event.Weekdays() != 0) {
            const QTime at = event.Start().time();
            const QDateTime tomorrow(today.addDays(1), at, Qt::UTC);
            if (event.RunsOn(dayOfWeek(today.addDays(1))) && now > tomorrow.addSecs(-lead) && now < tomorrow) {
                event.SetStart(tomorrow);
                event.SetPreStart(tomorrow.addSecs(-lead));
                return i;
            }
            if (!event.RunsOn(d))
                continue;
            const QDateTime start(today, at, Qt::UTC);
            event.SetStart(start);
            event.SetPreStart(start.addSecs(-lead));
        }
        if (now > event.PreStart()) {
            if (event.Start() > now)
                return i;
            missRun(i);
        }
    }
    return kRecNone;
}

void TK4RecContainer::startPreStartedEvent(const QDateTime& now)
{
    if (state_ != TRecState::PreStarted || !Valid(running_) || Event(running_).Start() > now)
        return;
    const int index = running_;
    TK4RecObject& event = Event(index);
    if (event.Start().secsTo(now) > kLateStartSecs) {
        // The computer slept through the start: released, and told once, as missed.
        abandon(index, QString());
        missRun(index);
        state_ = TRecState::Waiting;
    } else if ((event.Radios() & openRadios_) != event.Radios()) {
        SetEnabled(index, false);
        abandon(index, QStringLiteral("its radio is not open"));
        state_ = TRecState::Waiting;
    } else {
        Log(QStringLiteral("RecContainer Call Start"));
        state_ = TRecState::Running;
        if (StartEvent(index)) {
            mark_ = event.End().addSecs(kStopMarginSecs);
        } else {
            event.SetDone(true);
            state_ = TRecState::Waiting;
        }
    }
}

void TK4RecContainer::failRunWhoseRecordingFailed()
{
    if (state_ != TRecState::Running || !Valid(running_) || Event(running_).EventType() != TRecEventType::Audio || !answers_)
        return;
    try {
        audioFailure_ = answers_->AudioFailure();
    } catch (const std::exception& e) {
        audioFailure_ = QString::fromUtf8(e.what());
    }
    if (!audioFailure_.isEmpty())
        failRun(running_, audioFailure_);
}

void TK4RecContainer::checkRunEnd(const QDateTime& now)
{
    if (state_ != TRecState::Running || !Valid(running_))
        return;
    TK4RecObject& event = Event(running_);
    if (!mark_.isValid())
        mark_ = event.End().addSecs(kStopMarginSecs);
    Log(QStringLiteral("** CTime: ") + timeText(QStringLiteral("c"), now) + QStringLiteral("** AdvST: ") +
        timeText(QStringLiteral("c"), mark_));
    finished_ = event.EventType() == TRecEventType::Spectrum ? event.SweepComplete() : now >= mark_;
}

// ---- overlaps

QString TK4RecContainer::CheckOverlaps()
{
    const QDateTime now = UtcNow();
    return CheckOverlaps(now.isValid() ? now : QDateTime::currentDateTimeUtc());
}

QString TK4RecContainer::CheckOverlaps(const QDateTime& utcNow) const
{
    if (EnabledCount() <= 1)
        return {};
    const QDate today = utcNow.toUTC().date();
    const int d = dayOfWeek(today);
    struct Span {
        int index;
        QDateTime start;
        QDateTime end;
    };
    std::vector<Span> spans;
    for (int i = 0; i < Count(); ++i) {
        const TK4RecObject& event = Event(i);
        if (!event.Enabled())
            continue;
        QDateTime start = event.Start();
        // A sweep takes as long as its points; other events end at their End.
        QDateTime end = event.EventType() == TRecEventType::Spectrum ? start.addSecs(SpectrumDurationSeconds(event)) : event.End();
        if (event.RunsOn(d)) {
            const QDateTime movedStart(today, start.time(), Qt::UTC);
            QDateTime movedEnd = movedStart.addSecs(start.secsTo(end));
            if (event.Duration() <= 0)
                movedEnd = QDateTime(today, end.time(), Qt::UTC);
            start = movedStart;
            end = movedEnd < movedStart ? movedEnd.addDays(1) : movedEnd;
        }
        spans.push_back({i, start, end});
    }
    QString message;
    for (const Span& j : spans) {
        for (const Span& k : spans) {
            if (j.index == k.index)
                continue;
            if ((k.start <= j.start && j.start <= k.end) || (j.start <= k.start && k.start <= j.end)) {
                message = QStringLiteral("Record %1 overlaps with Record %2.").arg(Event(j.index).Label(), Event(k.index).Label());
                break;
            }
        }
    }
    return message;
}

} // namespace kivo::recorder
