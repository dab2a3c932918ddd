/*
 * Runs the sampling of a recorder event and the small helpers it needs. `TRecEventSampling` tunes
 * the event's radios on start, then a host timer drives `onTimer`, which picks the tick routine
 * for the event type. Each tick either reads levels into `TSampleMatrix` at column `counter_`, or,
 * after Samples readings, reduces the rows to dBm and writes a line to the data log. `state_`,
 * `counter_`, `wake_` and `currentHz_` are shared across ticks. `StartSampling` must come before
 * any tick does work, since it sets `running_` and creates the timer.
 */
#include "audio/recorder/rec_sampling.h"

#include "platform/app/user_folder.h"
#include "platform/rtl/number_format.h"

#include <QDir>

#include <algorithm>

namespace kivo::recorder {

int LevelToDbm(int level)
{
    // Worked example: a level of 100 gives 68.2353 - 130.6765 = -62.44, which rounds to -62; ties
    // round to the even neighbour.
    return static_cast<int>(rtl::roundHalfEven(level * 0.682353 - 130.6765));
}

// ---- TSampleMatrix -------------------------------------------------------------------------

void TSampleMatrix::Clear()
{
    // Each cell becomes kNoReading, so a row read before any sample reduces to kNoReading.
    for (auto& row : cells_)
        row.fill(kNoReading);
}

void TSampleMatrix::Set(int row, int column, int level)
{
    // Rows and columns are 1-based; a `counter_` beyond 30 writes nothing here.
    if (row >= 1 && row <= kSampleRows && column >= 1 && column <= kSampleColumns)
        cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = level;
}

int TSampleMatrix::At(int row, int column) const
{
    if (row >= 1 && row <= kSampleRows && column >= 1 && column <= kSampleColumns)
        return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
    return kNoReading;
}

int TSampleMatrix::Reduce(int row, int samples, TRecSamplingKind how) const
{
    // Samples above 30 are capped at 30 and negative ones at 0, so a zero range reduces to
    // kNoReading.
    const int last = std::clamp(samples, 0, kSampleColumns);
    switch (how) {
    case TRecSamplingKind::Instantaneous:
        // Scans backwards so that a later column left at -1 (not sampled) does not hide an earlier
        // reading.
        for (int column = last; column >= 1; --column)
            if (At(row, column) >= 0)
                return At(row, column);
        return kNoReading;
    case TRecSamplingKind::Peak: {
        // Starting at -1 means a row without readings stays -1, and any negative level below -1
        // can never win.
        int peak = kNoReading;
        for (int column = 1; column <= last; ++column)
            peak = std::max(peak, At(row, column));
        return peak;
    }
    case TRecSamplingKind::Average: {
        std::int64_t sum = 0;
        int count = 0;
        for (int column = 1; column <= last; ++column)
            if (At(row, column) >= 0) {
                sum += At(row, column);
                ++count;
            }
        // Example: readings 10, 11 and 12 average to 11, while 10 and 11 give 10.5, which rounds
        // half-even to 10.
        return count > 0 ? static_cast<int>(rtl::roundHalfEven(static_cast<double>(sum) / count)) : kNoReading;
    }
    case TRecSamplingKind::None:
        break;
    }
    return kNoReading;
}

std::int64_t SpectrumDurationSeconds(std::int32_t startHz, std::int32_t stopHz, std::int32_t stepHz, int samples,
                                     int intervalMs, int sleepMinutes)
{
    // Example: 7000000 to 7010000 in 5000 Hz steps is 10000 / 5000 + 1 = 3 points; the 64-bit
    // difference keeps a wide range from overflowing.
    std::int64_t points = 1;
    if (stepHz > 0 && stopHz > startHz)
        points = (static_cast<std::int64_t>(stopHz) - startHz) / stepHz + 1;
    if (sleepMinutes != 0)
        return points * sleepMinutes * 60;
    // Example: 3 points, Samples 5 and 1000 ms give (5 + 2) x 1 x 3 = 21 s; a Sleep of 2 instead
    // gives 3 x 120 = 360 s.
    return rtl::roundHalfEven((samples + 2) * (intervalMs / 1000.0) * static_cast<double>(points));
}


std::int64_t SpectrumDurationSeconds(const TK4RecObject& event)
{
    return SpectrumDurationSeconds(event.Frequency(1), event.Frequency(2), event.Frequency(3), event.Samples(),
                                   event.Interval(), event.Sleep());
}

// ---- TRecEventSampling ---------------------------------------------------------------------

namespace {

QString clockStateText(TRecClockState state)
{
    return QString::number(static_cast<int>(state));
}

} // namespace

// `dates_` is declared before `format_`, so it copies `dates` before `format_` moves from it; the
// log callback reads `host_` and `event_`, which are already set by then.
TRecEventSampling::TRecEventSampling(TK4RecObject& event, TRecEventHost& host, rtl::DateFormatSettings dates)
    : event_(event)
    , host_(host)
    , dates_(dates)
    , format_(std::move(dates))
    , log_([this](bool, const QString& text) { host_.Log(QStringLiteral("Record %1: %2").arg(event_.Label(), text)); })
{
    log_.SetRescueFolder(userFolder());
}

TRecEventSampling::~TRecEventSampling()
{
    // The timer is disabled first so no tick runs on a half-destroyed object.
    if (timer_)
        timer_->SetEnabled(false);
    // A log still waiting for its folder goes to the rescue file rather than nowhere.
    log_.End();
}

QString TRecEventSampling::DataLogPath() const
{
    const QString folder = event_.Folder().isEmpty() ? userFolder() : event_.Folder();
    QString name = event_.FileName();
    if (name.isEmpty())
        name = rtl::formatDateTime(QStringLiteral("yyyymmddhhnnss"), host_.LocalNow());
    return QDir(folder).filePath(name + QStringLiteral(".txt"));
}

void TRecEventSampling::Tune(std::int32_t hz)
{
    // The frequency is stored even when no radio is tuned, because the log lines and the next
    // Spectrum step read it.
    currentHz_ = hz;
    // An empty slot (-1) is no frequency to tune a radio to.
    if (hz < 0 || !host_.CanTune())
        return;
    for (int radio = 1; radio <= 2; ++radio)
        if (event_.UsesRadio(radio))
            host_.Tune(radio, event_.Mode(), hz);
}

void TRecEventSampling::StartSampling()
{
    if (!host_.CanTune()) {
        host_.Log(QStringLiteral("Unable To Start Record %1").arg(event_.Index()));
        return;
    }
    matrix_.Clear();
    sweepComplete_ = false;
    const TRecEventType type = event_.EventType();
    switch (type) {
    // The Spectrum step is copied from Frequency 3 when sampling starts; `spectrumTick` reads it
    // back through `Step`.
    case TRecEventType::Spectrum:
        beginLog();
        Tune(event_.Frequency(1));
        event_.SetStep(event_.Frequency(3));
        break;
    case TRecEventType::Channel:
        beginLog();
        Tune(event_.Frequency(1));
        break;
    case TRecEventType::MultiChannel:
        // The ring is filled before `beginLog` because the log header lists its slots.
        ring_.Clear();
        for (int slot = 1; slot <= kRecFrequencySlots; ++slot)
            if (event_.Frequency(slot) >= 0)
                ring_.Add(event_.Frequency(slot));
        beginLog();
        if (ring_.Count() > 0) {
            ring_.SetCurrent(1);
            Tune(ring_.CurrentFrequency());
        }
        break;
    // An Audio event gets no timer and no data log.
    case TRecEventType::Audio:
        Tune(event_.Frequency(1));
        break;
    case TRecEventType::None:
        break;
    }
    if (type == TRecEventType::Spectrum || type == TRecEventType::Channel || type == TRecEventType::MultiChannel) {
        state_ = TRecClockState::NotStarted;
        running_ = true;
        // The timer is made once and then reused on each later start.
        if (!timer_) {
            timer_ = host_.MakeTimer();
            timer_->OnTimer = [this] { onTimer(); };
        }
        // A damaged event must not make the clock spin.
        timer_->SetInterval(std::max(event_.Interval(), kRecMinInterval));
        timer_->SetEnabled(true);
    }
    host_.SetRecOn(true);
}

void TRecEventSampling::StopSampling()
{
    // Clearing `running_` makes any tick already queued return at once.
    host_.SetRecOn(false);
    state_ = TRecClockState::NotStarted;
    running_ = false;
    if (timer_)
        timer_->SetEnabled(false);
    log_.End();
}

void TRecEventSampling::beginLog()
{
    TDataLogSetup setup;
    setup.EventType = static_cast<int>(event_.EventType());
    setup.Label = event_.Label();
    setup.Frequency1 = event_.Frequency(1);
    setup.Frequency2 = event_.Frequency(2);
    setup.Frequency3 = event_.Frequency(3);
    setup.Start = event_.Start();
    setup.End = event_.End();
    setup.Duration = event_.Duration();
    setup.Samples = event_.Samples();
    setup.Interval = event_.Interval();
    setup.Sleep = event_.Sleep();
    setup.Sampling = static_cast<int>(event_.Sampling());
    setup.Radios = event_.Radios();
    std::int32_t flux = 0;
    std::int32_t kIndex = 0;
    // The solar pair enters the header only when the event asks for it and the host supplies it.
    if (event_.Solar() && host_.Solar(flux, kIndex))
        setup.Solar = std::make_pair(flux, kIndex);
    for (int k = 1; k <= ring_.Count(); ++k)
        setup.Channels << ring_.Slot(k);
    log_.Begin(DataLogPath(), format_.Header(setup));
}

QDateTime TRecEventSampling::now() const
{
    const QDateTime local = host_.LocalNow();
    // The host's local clock is used in UTC, falling back to the system's UTC when the host gives
    // an invalid time.
    return local.isValid() ? local.toUTC() : QDateTime::currentDateTimeUtc();
}

QDateTime TRecEventSampling::lineTime() const
{
    const QDateTime utc = host_.UtcNow();
    // The host's UTC clock is preferred, then `now`.
    return utc.isValid() ? utc.toUTC() : now();
}

void TRecEventSampling::onTimer()
{
    if (!running_)
        return;
    try {
        switch (event_.EventType()) {
        case TRecEventType::Spectrum:
            spectrumTick();
            break;
        case TRecEventType::Channel:
            channelTick();
            break;
        case TRecEventType::MultiChannel:
            multiChannelTick();
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        // A failing tick is logged and does not stop the clock; the next tick tries again.
        host_.Log(QStringLiteral("Record %1: %2").arg(event_.Label(), QString::fromUtf8(e.what())));
    }
}

void TRecEventSampling::beginRound()
{
    state_ = TRecClockState::Sampling;
    counter_ = 1;
    // The pause is counted from the moment the round began, on UTC, so that a change of
    // daylight-saving time does not stretch or cut it.
    wake_ = now().addSecs(static_cast<qint64>(event_.Sleep()) * 60);
}

bool TRecEventSampling::pauseOver() const
{
    return now() >= wake_;
}

void TRecEventSampling::sample(int row, int radio)
{
    // The column is `counter_`, so the reading of round tick n lands in column n.
    matrix_.Set(row, counter_, host_.ReadLevel(event_.Index(), radio));
}

void TRecEventSampling::progress(const QString& text)
{
    host_.Status(3, event_.Index(), text);
}

QString TRecEventSampling::pausingText(const QString& head) const
{
    return head + rtl::formatDateTime(QStringLiteral("hh:nn:ss"), wake_, dates_) + QStringLiteral("   Recording until ")
           + rtl::formatDateTime(QStringLiteral("ddddd hh:nn:ss"), event_.End(), dates_);
}

QString TRecEventSampling::radioValues() const
{
    const int samples = event_.Samples();
    const TRecSamplingKind how = event_.Sampling();
    return TRecDataLogFormat::RadioValues(event_.Radios(), matrix_.ReduceToDbm(1, samples, how),
                                          matrix_.ReduceToDbm(2, samples, how));
}

void TRecEventSampling::channelTick()
{
    host_.Log(QStringLiteral("RecObject CD Clock Fired ") + clockStateText(state_));
    // The first tick both begins the round and takes a reading; the tick that ends a pause only
    // begins the round and returns.
    if (state_ == TRecClockState::NotStarted) {
        beginRound();
    } else if (state_ == TRecClockState::Pausing) {
        if (pauseOver())
            beginRound();
        return;
    }
    radiosTick();
}

void TRecEventSampling::spectrumTick()
{
    host_.Log(QStringLiteral("RecObject SP Clock Fired ") + clockStateText(state_));
    if (sweepComplete_)
        return;
    if (state_ == TRecClockState::NotStarted) {
        beginRound();
    } else if (state_ == TRecClockState::Pausing) {
        if (!pauseOver())
            return;
        // The sweep ends at its stop frequency: it never samples beyond it, and a step that
        // does not move it on ends it after its first frequency.
        const std::int32_t step = event_.Step();
        // The sum is done in 64 bits so it cannot overflow near the top of the int32 range; the
        // round begins before tuning, so the new frequency's pause starts now.
        if (step > 0 && static_cast<std::int64_t>(currentHz_) + step <= event_.Frequency(2)) {
            beginRound();
            Tune(currentHz_ + step);
        } else {
            // Complete: the clock stays paused, so that the scheduler may end the event.
            sweepComplete_ = true;
        }
        return;
    }
    radiosTick();
}

void TRecEventSampling::radiosTick()
{
    const bool spectrum = event_.EventType() == TRecEventType::Spectrum;
    // With Samples 3, ticks with counters 1 to 3 read, and the fourth tick writes the line and
    // pauses.
    if (counter_ > event_.Samples()) {
        state_ = TRecClockState::Pausing;
        log_.WriteLine(spectrum ? TRecDataLogFormat::SpectrumLine(currentHz_, radioValues())
                                : format_.ChannelLine(lineTime(), event_.Duration() == 0, radioValues()));
        matrix_.Clear();
        progress(spectrum ? QStringLiteral("Pausing ... ") : pausingText(QStringLiteral("Pausing until ")));
        return;
    }
    progress(QStringLiteral("Sampling ") + TRecDataLogFormat::Kilohertz(currentHz_));
    if (host_.CanReadLevel()) {
        if (event_.UsesRadio(1))
            sample(1, 1);
        if (event_.UsesRadio(2))
            sample(2, 2);
    }
    ++counter_;
}

void TRecEventSampling::multiChannelTick()
{
    host_.Log(QStringLiteral("RecObject MU Clock Fired ") + clockStateText(state_) + QStringLiteral(" FL.CIndex = ")
              + QString::number(ring_.Current()));
    if (state_ == TRecClockState::NotStarted) {
        beginRound();
    } else if (state_ == TRecClockState::Pausing) {
        if (pauseOver())
            beginRound();
        return;
    }
    if (counter_ > event_.Samples()) {
        // Each channel gets its own Samples readings in its row; `counter_` restarts for the next
        // one.
        if (ring_.Current() < ring_.Count()) {
            counter_ = 1;
            ring_.Advance();
            host_.Log(QStringLiteral("Next Freq - %1").arg(ring_.CurrentFrequency()));
            Tune(ring_.CurrentFrequency());
            return;
        }
        // After the last channel, one line holds a value per channel, in ring order.
        state_ = TRecClockState::Pausing;
        QList<int> dbms;
        for (int k = 1; k <= ring_.Count(); ++k)
            dbms << matrix_.ReduceToDbm(k, event_.Samples(), event_.Sampling());
        log_.WriteLine(format_.MultiChannelLine(lineTime(), event_.Duration() == 0, dbms));
        matrix_.Clear();
        progress(pausingText(QStringLiteral("Pausing until ")));
        // It is tuned back to the first channel during the pause, so the next round starts there;
        // the pause still counts from when the round began on channel 1.
        ring_.SetCurrent(1);
        Tune(ring_.CurrentFrequency());
        return;
    }
    progress(QStringLiteral("Sampling ") + TRecDataLogFormat::Kilohertz(currentHz_));
    if (host_.CanReadLevel()) {
        // One radio reads every channel: radio 1, or radio 2 when the event has only that.
        sample(ring_.Current(), event_.UsesRadio(1) ? 1 : 2);
        host_.Log(QStringLiteral("Sample - %1").arg(counter_));
    }
    ++counter_;
}

std::unique_ptr<TRecSampling> MakeRecSampling(TK4RecObject& event, TRecEventHost& host)
{
    // The date formats are the system's default.
    return std::make_unique<TRecEventSampling>(event, host);
}

} // namespace kivo::recorder
