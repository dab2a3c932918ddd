/*
 * Keeps one scan's channel list and settings, reads and writes them as a scan file, and runs the
 * timer-driven scan. Edits are refused while `scanning_` is set. Each change goes through
 * `SetModified`, which writes the file at once when the scan is active, has a file name and no
 * update is open. Start tunes the first enabled channel and starts the timer for the start wait.
 * `onTimeout` ends that wait, and each later timeout calls `Tick`, which reads a level through
 * `events_` and either steps to `Next` (profile) or drives the per-channel state machine (scan
 * list).
 */
#include "database/scan/k4scan_container.h"

#include "platform/app/file_writer.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace kivo::scan {

TK4ScanContainer::TK4ScanContainer(ScanTiming& timing, ScanEvents* events)
    : timing_(timing)
    , events_(events)
{
    // Any timer left running is stopped before the callback that captures `this` is installed.
    timing_.stop();
    timing_.setTimeout([this] { onTimeout(); });
}

TK4ScanContainer::~TK4ScanContainer()
{
    // Clearing the callback leaves the timing, which outlives the container, holding nothing that
    // points at this object.
    timing_.stop();
    timing_.setTimeout({});
}

void TK4ScanContainer::report(int kind, int index)
{
    if (events_)
        events_->listChange(*this, kind, index);
}

void TK4ScanContainer::changedWhenActive()
{
    if (active_)
        SetModified();
}

// ---- Channels ---------------------------------------------------------------------------------

void TK4ScanContainer::AddChannel(std::int32_t frequency, const QString& name, bool enabled, int mode)
{
    // The list is only grown here; `SetModified` saves each new channel unless the scan is
    // inactive or inside an update.
    if (scanning_)
        return;
    auto channel = std::make_unique<TK4ScanObject>();
    channel->Frequency = frequency;
    channel->Name = name;
    channel->Enabled = enabled;
    channel->Mode = static_cast<std::uint8_t>(mode);
    channels_.push_back(std::move(channel));
    // Inactive scans (`BuildProfile`, loading, `MakeScanList`) skip the per-channel report;
    // `SetActive(true)` later sends one `lcAll`.
    if (active_)
        report(lcAdded, Count() - 1);
    SetModified();
}

void TK4ScanContainer::DeleteChannel(int index)
{
    // The running scan points into the list: it cannot shrink under it.
    if (scanning_ || index < 0 || index >= Count())
        return;
    channels_.erase(channels_.begin() + index);
    // Keeps the selection on an existing row: with 3 channels, selected 2, deleting 2 gives Count
    // 2 and selected 1; deleting the only channel gives -1.
    if (selected_ >= Count())
        selected_ = Count() - 1;
    SetModified();
    if (active_)
        report(lcDeleted, index);
}

void TK4ScanContainer::ChangeChannel(int index, std::int32_t frequency, bool enabled, int mode, const QString& name)
{
    // The channel is edited in place, so its State, Stamp, Level and Reserved stay as they were.
    if (index < 0 || index >= Count())
        return;
    TK4ScanObject& c = *channels_[static_cast<std::size_t>(index)];
    c.Frequency = frequency;
    c.Enabled = enabled;
    c.Mode = static_cast<std::uint8_t>(mode);
    c.Name = name;
    SetModified();
    if (active_)
        report(lcChanged, index);
}

void TK4ScanContainer::SetEnabled(int index, bool enabled)
{
    // An unchanged flag returns early, so nothing is saved or reported.
    if (index < 0 || index >= Count() || Enabled(index) == enabled)
        return;
    const TK4ScanObject& c = Channel(index);
    // Routing through `ChangeChannel` gives the same save and report as a full edit.
    ChangeChannel(index, c.Frequency, enabled, c.Mode, c.Name);
}

void TK4ScanContainer::SwapChannels(int a, int b)
{
    if (scanning_ || a == b || a < 0 || b < 0 || a >= Count() || b >= Count())
        return;
    std::swap(channels_[static_cast<std::size_t>(a)], channels_[static_cast<std::size_t>(b)]);
    SetModified();
    // Two rows moved, so the whole list is reported.
    if (active_)
        report(lcAll, 0);
}

void TK4ScanContainer::SetState(int index, int state)
{
    // `at` throws `std::out_of_range` for a bad index. The stamp moves only on a real change, so
    // `Tick` measures each state from the moment it was entered.
    TK4ScanObject& c = *channels_.at(static_cast<std::size_t>(index));
    if (c.State == state)
        return;
    c.State = static_cast<std::uint8_t>(state);
    c.Stamp = timing_.nowMs();
}

void TK4ScanContainer::BuildProfile()
{
    if (scanning_)
        return;
    // The open update holds back saving, and the inactive state holds back per-channel reports,
    // until the whole profile exists.
    BeginUpdate();
    SetActive(false);
    channels_.clear();
    // The bound is inclusive: count 2, start 7000000, step 5000 gives 7000000, 7005000 and
    // 7010000.
    for (int k = 0; k <= count_; ++k)
        AddChannel(startFrequency_ + k * step_, QStringLiteral("*"), true, profileMode_);
    SetActive(true);
    // Set again so that `EndUpdate` sees a change and writes the file once, if this was the
    // outermost update.
    modified_ = true;
    EndUpdate();
}

void TK4ScanContainer::Clear()
{
    // Stopping first keeps the timer from ticking on channels that are about to vanish.
    Stop();
    channels_.clear();
    fileName_.clear();
    name_.clear();
    description_.clear();
    count_ = profileMode_ = 0;
    startFrequency_ = step_ = 0;
    deadTime_ = dwellTime_ = gazeTime_ = 0;
    kind_ = skNone;
    current_ = 0;
    selected_ = -1;
    active_ = false;
    modified_ = false;
    // Both reports go out even though the scan is now inactive, so views empty themselves.
    report(lcAll, 0);
    report(lcActive, 0);
}

// ---- Settings ---------------------------------------------------------------------------------

void TK4ScanContainer::SetDeadTime(int seconds)
{
    if (scanning_)
        return;
    // Negative times are clamped to 0, which has the meaning given for 0 in the header.
    deadTime_ = std::max(0, seconds);
    changedWhenActive();
}

void TK4ScanContainer::SetDwellTime(int seconds)
{
    if (scanning_)
        return;
    dwellTime_ = std::max(0, seconds);
    changedWhenActive();
}

void TK4ScanContainer::SetGazeTime(int seconds)
{
    if (scanning_)
        return;
    gazeTime_ = std::max(0, seconds);
    changedWhenActive();
}

void TK4ScanContainer::SetThreshold(int level)
{
    if (scanning_)
        return;
    threshold_ = level;
    changedWhenActive();
}

void TK4ScanContainer::SetKind(int kind)
{
    // Out-of-range kinds are ignored. The kind does not mark the scan modified.
    if (scanning_ || kind < skNone || kind > skScanList)
        return;
    kind_ = kind;
}

void TK4ScanContainer::SetInterval(int ms)
{
    if (scanning_)
        return;
    interval_ = std::max(0, ms);
    changedWhenActive();
}

void TK4ScanContainer::SetDefaultRadio(int radio)
{
    if (!scanning_)
        defaultRadio_ = radio;
}

void TK4ScanContainer::SetRadioOverride(int radio)
{
    if (!scanning_)
        radioOverride_ = radio;
}

void TK4ScanContainer::SetProfileCount(int steps)
{
    count_ = std::max(0, steps);
    changedWhenActive();
}

void TK4ScanContainer::SetProfileMode(int mode)
{
    profileMode_ = mode;
    changedWhenActive();
}

void TK4ScanContainer::SetStartFrequency(std::int32_t hz)
{
    startFrequency_ = hz;
    changedWhenActive();
}

void TK4ScanContainer::SetStep(std::int32_t hz)
{
    step_ = hz;
    changedWhenActive();
}

void TK4ScanContainer::SetRepeat(bool repeat)
{
    repeat_ = repeat;
    changedWhenActive();
}

void TK4ScanContainer::SetRadar(bool radar)
{
    radar_ = radar;
    changedWhenActive();
}

void TK4ScanContainer::SetDescription(const QString& text)
{
    description_ = text;
    changedWhenActive();
    report(lcNameOrDescription, 0);
}

void TK4ScanContainer::SetFileName(const QString& path)
{
    fileName_ = path;
    // `completeBaseName` drops the folder and only the last extension: "/scans/hf.band.k4s" gives
    // "hf.band".
    name_ = path.isEmpty() ? QString() : QFileInfo(path).completeBaseName();
    report(lcNameOrDescription, 0);
}

void TK4ScanContainer::SetSelected(int index)
{
    if (index >= 0 && index < Count())
        selected_ = index;
}

void TK4ScanContainer::SetActive(bool active)
{
    // Activating reports the whole list before the active flag. It saves nothing.
    active_ = active;
    if (active)
        report(lcAll, 0);
    report(lcActive, active ? 1 : 0);
}

void TK4ScanContainer::SetModified()
{
    modified_ = true;
    // Each edit is written at once, and a failed write throws out of the editing method after the
    // edit is already made.
    if (active_ && updateDepth_ == 0 && !fileName_.isEmpty())
        SaveToFile(fileName_);
}

void TK4ScanContainer::BeginUpdate()
{
    ++updateDepth_;
}

void TK4ScanContainer::EndUpdate()
{
    // An extra `EndUpdate` is ignored. Nested updates write only when the outermost one closes.
    if (updateDepth_ > 0 && --updateDepth_ == 0 && modified_)
        SetModified();
}

// ---- Files ------------------------------------------------------------------------------------

ScanFileContents TK4ScanContainer::contents() const
{
    // Only persisted values go in; `selected_`, the radios and each channel's State, Stamp and
    // Level are not saved.
    ScanFileContents c;
    ScanSettingsRecord& s = c.settings;
    s.Description = description_;
    s.Kind = kind_;
    s.Count = count_;
    s.ProfileMode = profileMode_;
    s.StartFrequency = startFrequency_;
    s.Step = step_;
    s.Repeat = repeat_;
    s.DeadTime = deadTime_;
    s.DwellTime = dwellTime_;
    s.GazeTime = gazeTime_;
    s.Interval = interval_;
    s.Threshold = threshold_;
    s.Reserved1 = reserved1_;
    s.Reserved2 = reserved2_;
    s.Radar = radar_;
    for (const auto& channel : channels_)
        c.channels.append({channel->Name, channel->Mode, channel->Frequency, channel->Enabled, channel->Reserved});
    return c;
}

void TK4ScanContainer::LoadFromFile(const QString& path)
{
    // The timer is stopped so that no tick runs while the channels are replaced.
    Stop();
    // Whatever the scan held is replaced: it is live again only once the whole file is read.
    if (active_)
        SetActive(false);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw InOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    // The size is checked before `readAll`, so an oversized file is never read into memory.
    if (file.size() > kMaxScanFileBytes)
        throw InOutError(QStringLiteral("\"%1\" is too large for a scan file").arg(path));
    const QByteArray data = file.readAll();
    file.close();

    const ScanFileRead read = decodeScanFile(data, contents().settings);
    const ScanSettingsRecord& s = read.contents.settings;
    description_ = s.Description;
    kind_ = s.Kind;
    // Negative counts and times from the file are clamped the way the setters clamp them.
    count_ = std::max(0, s.Count);
    profileMode_ = s.ProfileMode;
    startFrequency_ = s.StartFrequency;
    step_ = s.Step;
    repeat_ = s.Repeat;
    deadTime_ = std::max(0, s.DeadTime);
    dwellTime_ = std::max(0, s.DwellTime);
    gazeTime_ = std::max(0, s.GazeTime);
    interval_ = std::max(0, s.Interval);
    threshold_ = s.Threshold;
    reserved1_ = s.Reserved1;
    reserved2_ = s.Reserved2;
    radar_ = s.Radar;
    channels_.clear();
    for (const ScanChannelRecord& r : read.contents.channels) {
        auto channel = std::make_unique<TK4ScanObject>();
        channel->Name = r.Name;
        channel->Mode = static_cast<std::uint8_t>(r.Mode);
        channel->Frequency = r.Frequency;
        channel->Enabled = r.Enabled;
        channel->Reserved = r.Reserved;
        channels_.push_back(std::move(channel));
    }
    // On damage, what was decoded has already replaced the old content. Views are refreshed, the
    // scan stays inactive and Modified is left unchanged.
    if (!read.ok) {
        report(lcAll, 0);
        throw InOutError(QStringLiteral("\"%1\" is damaged: %2").arg(path, read.error));
    }
    modified_ = false;
    SetActive(true);
}

void TK4ScanContainer::SaveToFile(const QString& path)
{
    FileWriteError error;
    // On failure this throws before Modified is cleared, so the scan still counts as changed.
    if (!writeFile(path, encodeScanFile(contents()), &error, FileAccess::UserDocument))
        throw InOutError(error.text);
    modified_ = false;
}

// ---- Scanning ---------------------------------------------------------------------------------

void TK4ScanContainer::tuneChannel(int index)
{
    const TK4ScanObject& c = Channel(index);
    if (events_)
        events_->tune(*this, ScanRadio(), c.Mode, c.Frequency);
}

bool TK4ScanContainer::Start(int index, QString* why)
{
    auto refuse = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    if (scanning_)
        return refuse(QStringLiteral("The scan is running."));
    if (!active_)
        return refuse(QStringLiteral("The scan is not ready."));
    const int n = Count();
    // Only indexes up to n-2 are taken as the start; with 5 channels, index 3 starts at 3, while
    // index 4 and -1 start at 0.
    const int from = index >= 0 && index <= n - 2 ? index : 0;
    int first = -1;
    // The search wraps around: with n 5, from 3 and only channel 1 enabled, it checks 3, 4, 0 and
    // 1.
    for (int step = 0; step < n && first < 0; ++step)
        if (Enabled((from + step) % n))
            first = (from + step) % n;
    if (first < 0)
        return refuse(n == 0 ? QStringLiteral("The scan has no channels.")
                             : QStringLiteral("No channel of the scan is enabled."));

    // The flags are set before the synchronous `tune`, so a `Stop` from the owner inside it clears
    // them.
    scanning_ = true;
    paused_ = false;
    settling_ = true;
    current_ = first;
    SetState(current_, ssIdle);
    tuneChannel(current_);
    // The owner may have stopped the scan while it tuned.
    if (scanning_)
        timing_.start(kStartWaitMs);
    return true;
}

void TK4ScanContainer::Stop()
{
    scanning_ = false;
    paused_ = false;
    settling_ = false;
    timing_.stop();
}

void TK4ScanContainer::Pause()
{
    if (!scanning_ || paused_)
        return;
    paused_ = true;
    // `settling_` is kept, so `Resume` knows whether to rerun the start wait.
    timing_.stop();
}

void TK4ScanContainer::Resume()
{
    if (!scanning_ || !paused_)
        return;
    paused_ = false;
    timing_.start(settling_ ? kStartWaitMs : interval_);
}

void TK4ScanContainer::stopWith(const QString& why)
{
    Stop();
    if (events_)
        events_->stopped(*this, why);
}

void TK4ScanContainer::onTimeout()
{
    // A timeout that arrives after `Stop` only stops the timer again.
    if (!scanning_) {
        timing_.stop();
        return;
    }
    if (settling_) {
        settling_ = false;
        // The stamp is taken when the wait ends, so gaze and dwell times count from the first
        // reading.
        channels_[static_cast<std::size_t>(current_)]->Stamp = timing_.nowMs();
        timing_.start(interval_);
        return;
    }
    Tick();
}

void TK4ScanContainer::Next()
{
    if (!scanning_)
        return;
    const int n = Count();
    int next = -1;
    // Step n lands back on the current channel, so a lone enabled channel is chosen again; with 0
    // channels nothing is checked and the scan stops.
    for (int step = 1; step <= n && next < 0; ++step)
        if (Enabled((current_ + step) % n))
            next = (current_ + step) % n;
    if (next < 0) {
        stopWith(QStringLiteral("No channel of the scan is enabled."));
        return;
    }
    // Past the last enabled channel without Repeat: the scan ends, back on the first channel.
    const bool endOfList = !repeat_ && next <= current_;
    if (endOfList)
        Stop();
    current_ = next;
    SetState(current_, ssIdle);
    tuneChannel(current_);
    channels_[static_cast<std::size_t>(current_)]->Stamp = timing_.nowMs();
    if (events_)
        events_->channel(*this, current_);
    if (endOfList && events_)
        events_->stopped(*this, QStringLiteral("The end of the scan was reached."));
}

std::int32_t TK4ScanContainer::OffsetFrequency(std::int32_t frequency)
{
    // With 7003000 the remainder is 3000, giving 7002000; with 7006000 it is 6000, giving 7007000;
    // a remainder of exactly 5000 goes down.
    const std::int32_t r = frequency % 10000;
    if (r == 0)
        return frequency;
    return frequency + (r > 5000 ? 1000 : -1000);
}

void TK4ScanContainer::OffsetTune(int index)
{
    const TK4ScanObject& c = Channel(index);
    if (events_)
        events_->tune(*this, ScanRadio(), c.Mode, OffsetFrequency(c.Frequency));
}

void TK4ScanContainer::Tick()
{
    if (!scanning_ || current_ < 0 || current_ >= Count())
        return;
    // Radar applies only to profiles.
    const bool radar = radar_ && kind_ == skProfile;
    const int index = current_;
    int level = 0;
    // When no level is given, nothing is stored or reported, and the scan list compares a level of
    // 0.
    if (events_ && events_->readSignal(*this, ScanRadio(), level)) {
        // In phase 2 the radio sits on the offset frequency, so the reading is noise, not the
        // channel.
        if (radar && radarPhase_ == 2)
            noiseReference_ = level;
        else
            channels_[static_cast<std::size_t>(index)]->Level = level;
        if (!radar)
            events_->signal(*this, index, Level(index));
    }
    // The owner may stop the scan from any event.
    if (!scanning_)
        return;

    if (kind_ == skProfile) {
        if (!radar) {
            Next();
            return;
        }
        // Each radar channel takes two ticks. In phase 1 the level is read, then the offset is
        // tuned. In phase 2 the noise is read and subtracted, and the scan moves on. Phase 0
        // occurs only before the first tick.
        switch (radarPhase_) {
        case 0:
            radarPhase_ = 1;
            break;
        case 2: {
            TK4ScanObject& c = *channels_[static_cast<std::size_t>(index)];
            // A level of 70 with noise 25 gives 45; noise above the level clamps to 0.
            c.Level = std::max(0, c.Level - noiseReference_);
            if (events_)
                events_->signal(*this, index, c.Level);
            radarPhase_ = 1;
            if (scanning_)
                Next();
            break;
        }
        default:
            radarPhase_ = 2;
            OffsetTune(index);
            break;
        }
        return;
    }
    if (kind_ != skScanList)
        return;

    // The comparison is strict: a level equal to the threshold is no signal.
    const bool signal = level > threshold_;
    const TK4ScanObject& c = Channel(index);
    // Unsigned subtraction keeps the elapsed time right across a clock wrap.
    const std::uint32_t elapsed = timing_.nowMs() - c.Stamp;
    // A gaze of 3 s runs out on the first tick more than 3000 ms after the stamp; 0 s runs out on
    // any tick after the stamp.
    const auto within = [elapsed](int seconds) { return elapsed <= std::uint32_t(seconds) * 1000u; };
    const int dwellState = dwellTime_ > 0 ? ssTimedDwell : ssDwellUntilDrop;
    // The channel is left idle so that a later visit starts again with gaze.
    auto leave = [this, index] {
        SetState(index, ssIdle);
        Next();
    };
    switch (c.State) {
    case ssIdle:
        SetState(index, ssGaze);
        break;
    case ssGaze:
        if (signal)
            SetState(index, dwellState);
        else if (!within(gazeTime_))
            leave();
        break;
    case ssTimedDwell:
        if (signal) {
            // A timed dwell ends after `dwellTime_` even while the signal lasts.
            if (!within(dwellTime_))
                leave();
        } else if (deadTime_ > 0) {
            SetState(index, ssDeadWait);
        } else {
            leave();
        }
        break;
    case ssDwellUntilDrop:
        if (!signal) {
            if (deadTime_ > 0)
                SetState(index, ssDeadWait);
            else
                leave();
        }
        break;
    case ssDeadWait:
        // A returning signal re-enters dwell, and the state change restarts the timed dwell's
        // clock.
        if (signal)
            SetState(index, dwellState);
        else if (!within(deadTime_))
            leave();
        break;
    default:
        // An unknown state restarts the channel at idle.
        SetState(index, ssIdle);
        break;
    }
}

} // namespace kivo::scan
