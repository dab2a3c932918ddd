#include "drivers/kivo_rx320/rx320_base.h"

#include "drivers/common/recontr_common.h"
#include "platform/records/record_fields.h"
#include "platform/rtl/kivo_exceptions.h"

namespace kivo::drivers::rx320 {

namespace {

void checkRange(int control, std::int32_t value, int low, int high)
{
    if (value < low || value > high)
        throw RangeError(QStringLiteral("Value %1 of control %2 is not %3..%4").arg(value).arg(control).arg(low).arg(high));
}

} // namespace

TRX320::TRX320(const QString& instanceName, DriverClock& clock)
    : TDriverProtocol(instanceName, clock)
    , lines_(std::make_unique<TParseInput>(TParseInput::ByteFrames, 1, TParseInput::kMinCapacity, 1, QByteArrayLiteral("\r")))
    , modes_(defaultModeRecords())
{
    lines_->setFrameCallback([this](const TDynByteArray& line) { ParseLine(line); });
    lines_->start();
    pollTimer_ = makeTimer([](TDriverProtocol& p) { static_cast<TRX320&>(p).poll(); });
    pollTimer_->setSingleShot(false);
    pollTimer_->setInterval(kPollMs);
}

TRX320::~TRX320()
{
    lines_->stop();
}

void TRX320::buildDefaults(TControlTable& table)
{
    buildDefaultTable(table);
}

void TRX320::tableReady()
{
    TControlTable& t = table();
    // The state starts from the table; values the table cannot hold for this receiver (a
    // ".ctr" edited or written by another program) take their defaults there too.
    const auto value = [&t](int control, int low, int high, int fallback) {
        TControlBlock& b = t.control(control);
        if (b.Value < low || b.Value > high)
            b.Value = fallback;
        return b.Value;
    };
    if (t.Frequency < MinFrequency || t.Frequency > MaxFrequency)
        t.Frequency = TControlTable::kDefaultFrequency;
    frequency = t.Frequency;
    step = t.StepIndex;
    modeItem = value(ctlMode, 1, ModeCount, modeAm);
    modeSent_ = false;
    const int filter = value(ctlFilter, 1, FilterItemCount, 2);
    variable_ = filter == VarFilterItem;
    const int recorded = modes_[modeItem - 1].FilterItem;
    filterItem_ = !variable_ ? filter : recorded != VarFilterItem ? recorded : 2;
    bandwidthItem_ = value(ctlBandwidth, 1, BandwidthItemCount, 1);
    value(ctlAgc, 1, AgcItemCount, 2);
    agc_ = 0; // the receiver's AGC is not known until the driver sets it
    bfo_ = value(ctlBfo, -MaxBfo, MaxBfo, 0);
    shift_ = value(ctlPbs, -MaxShift, MaxShift, 0);
    volLine_ = value(ctlVolPc, 0, MaxVolume, 0);
    volSpeaker_ = value(ctlVolSpkr, 0, MaxVolume, 0);
    volBoth_ = value(ctlVolBoth, 0, MaxVolume, 0);
    squelch_ = value(ctlSquelch, 1, SquelchItemCount, 1);
    // Every session starts unmuted: the disconnect turned the volumes down, and the first
    // contact sends them again.
    muteState_ = MuteOff;
    muted_ = false;
    t.control(ctlMute).Value = MuteOff;
    // The calibration controls show what the settings file holds.
    t.control(ctlCalibration1).Value = calibration_.reference1 != 0 ? CalibrationSet : CalibrationNotSet;
    t.control(ctlCalibration2).Value = calibration_.reference2 != 0 ? CalibrationSet : CalibrationNotSet;
}

// ---- Writing --------------------------------------------------------------------------------

void TRX320::send(const QByteArray& command, bool trace)
{
    const QByteArray full = command + '\r';
    if (trace)
        message(QStringLiteral("RX320: SS ") + ByteArrayToText(full));
    write(full);
}

int TRX320::activeBandwidth() const
{
    return filterBandwidth(variable_ ? filterNumberOfBandwidthItem(bandwidthItem_) : filterNumberOfFilterItem(filterItem_));
}

std::optional<TuningFactors> TRX320::currentFactors() const
{
    TuningInput in;
    in.hz = frequency;
    in.mode = modeItem >= 1 && modeItem <= ModeCount ? modeItem : modeAm;
    in.bandwidthHz = activeBandwidth();
    in.shift = shift_;
    in.bfo = bfo_;
    in.correction = calibration_.correction(frequency);
    return tuningFactors(in);
}

void TRX320::retune()
{
    const std::optional<TuningFactors> f = currentFactors();
    if (!f) {
        message(QStringLiteral("RX320: %1 Hz cannot be tuned with the dial calibration in use").arg(frequency));
        return;
    }
    send(tuneCommand(*f));
    ++retunes_;
}

TRX320ModeRecord* TRX320::currentRecord()
{
    return modeItem >= 1 && modeItem <= ModeCount ? &modes_[modeItem - 1] : nullptr;
}

void TRX320::reportControl(int control, std::int32_t value)
{
    TControlBlock& b = table().control(control);
    if (b.Value != value) {
        b.PrevValue = b.Value;
        b.Value = value;
    }
    notify(ckControl, control, value);
}

// ---- Connect and disconnect ----------------------------------------------------------------

void TRX320::connect()
{
    try {
        notify(ckSystem, snAutoStep, autoMode_ ? 1 : 0);
        startConnectTimer(kConnectTimeoutMs);
        message(QStringLiteral("First attempt to connect"));
        send(identifyCommand());
        // Without an answer meanwhile, a second attempt.
        after(kSecondAttemptMs, [this] {
            if (connected)
                return;
            try {
                message(QStringLiteral("Second attempt to connect"));
                send(identifyCommand());
            } catch (const std::exception& e) {
                message(QStringLiteral("Connect To Receiver ") + describeError(e).message);
            }
        });
    } catch (const std::exception& e) {
        message(QStringLiteral("Connect To Receiver ") + describeError(e).message);
    }
}

void TRX320::firstContactSeen()
{
    // Only an answer to this connect counts: after the connect failed the driver stays
    // unconnected until the next Run(1).
    if (connected || !connectTimer().isActive())
        return;
    connectTimer().stop();
    connected = true;
    pollTimer_->start(kPollMs);
    notify(ckSystem, snFirstContact, 1);
}

void TRX320::poll()
{
    send(pollCommand(), false);
}

void TRX320::disconnect()
{
    polling = false;
    send(lineVolumeCommand(0));
    send(speakerVolumeCommand(0));
    send(bothVolumesCommand(0));
    pollTimer_->stop();
    connectTimer().stop();
    connected = false;
}

// ---- Host commands ---------------------------------------------------------------------------

void TRX320::tune(std::int32_t hz)
{
    if (hz < MinFrequency || hz > MaxFrequency) {
        notify(ckSystem, snFrequency, frequency);
        throw RangeError(QStringLiteral("%1 Hz is outside the receiver's range %2..%3 Hz").arg(hz).arg(MinFrequency).arg(MaxFrequency));
    }
    const std::int32_t old = frequency;
    frequency = hz;
    if (!currentFactors()) {
        frequency = old;
        notify(ckSystem, snFrequency, frequency);
        throw RangeError(QStringLiteral("%1 Hz cannot be tuned with the dial calibration in use").arg(hz));
    }
    retune();
}

void TRX320::setMode(std::int32_t item)
{
    setModeItem(item, false);
}

void TRX320::setModeItem(int item, bool always)
{
    checkRange(ctlMode, item, 1, ModeCount);
    if (item == modeItem && modeSent_ && !always)
        return;
    // The audio stays off while the receiver changes its mode.
    const bool wasMuted = muteState_ == MuteOn;
    if (!wasMuted)
        setMute(MuteOn);
    modeItem = item;
    modeSent_ = true;
    send(modeCommand(item));
    if (autoMode_)
        recall(item);
    else
        retune();
    if (!wasMuted)
        setMute(MuteOff);
    reportControl(ctlMode, item);
}

void TRX320::recall(int mode)
{
    const TRX320ModeRecord r = modes_[mode - 1];
    const int retunesBefore = retunes_;
    const auto reportFilter = [this] {
        reportControl(ctlFilter, variable_ ? VarFilterItem : filterItem_);
        reportControl(ctlBandwidth, bandwidthItem_);
    };
    if (r.VariableFilter == 0) {
        applyFilter(r.FilterItem);
        reportFilter();
    } else if (!variable_) {
        applyFilter(VarFilterItem);
        reportFilter();
    } else if (r.BandwidthItem != bandwidthItem_) {
        applyBandwidth(r.BandwidthItem);
        reportControl(ctlBandwidth, bandwidthItem_);
    }
    if (r.AgcItem != 0 && r.AgcItem != agc_) {
        applyAgc(r.AgcItem, false);
        reportControl(ctlAgc, agc_);
    }
    if (mode != modeAm && r.Shift != shift_) {
        applyShift(r.Shift);
        reportControl(ctlPbs, shift_);
    }
    if (mode == modeCw && r.Bfo != bfo_) {
        applyBfo(r.Bfo);
        reportControl(ctlBfo, bfo_);
    }
    if (r.Step != step) {
        step = r.Step;
        table().StepIndex = step;
        notify(ckSystem, snTuningStep, step);
    }
    // The new mode shifts the tuning even when the record changed nothing that retunes.
    if (retunes_ == retunesBefore)
        retune();
}

void TRX320::applyFilter(int item)
{
    if (item == VarFilterItem) {
        variable_ = true;
        retune();
        send(filterCommand(filterNumberOfBandwidthItem(bandwidthItem_)));
    } else {
        variable_ = false;
        filterItem_ = item;
        retune();
        send(filterCommand(filterNumberOfFilterItem(item)));
    }
    if (TRX320ModeRecord* r = currentRecord()) {
        r->VariableFilter = variable_ ? 1 : 0;
        if (!variable_)
            r->FilterItem = filterItem_;
    }
}

void TRX320::applyBandwidth(int item)
{
    bandwidthItem_ = item;
    retune();
    send(filterCommand(filterNumberOfBandwidthItem(item)));
    if (TRX320ModeRecord* r = currentRecord())
        r->BandwidthItem = item;
}

void TRX320::applyAgc(int item, bool always)
{
    if (item == agc_ && !always)
        return;
    send(agcCommand(item));
    agc_ = item;
    if (TRX320ModeRecord* r = currentRecord())
        r->AgcItem = item;
}

void TRX320::applyBfo(int value)
{
    bfo_ = value;
    retune();
    if (TRX320ModeRecord* r = currentRecord())
        r->Bfo = value;
}

void TRX320::applyShift(int value)
{
    shift_ = value;
    retune();
    if (TRX320ModeRecord* r = currentRecord())
        r->Shift = value;
}

void TRX320::applyVolume(int control, int value)
{
    int& current = control == ctlVolPc ? volLine_ : control == ctlVolSpkr ? volSpeaker_ : volBoth_;
    // Turning the volume up ends the mute.
    if (muteState_ == MuteOn && value > current)
        setMute(MuteOff);
    if (muted_) {
        // Still muted (the mute, or the squelch): the receiver stays silent and gets the new
        // value when the audio comes back.
        if (control != ctlVolSpkr)
            savedLine_ = value;
        if (control != ctlVolPc)
            savedSpeaker_ = value;
    } else if (control == ctlVolPc) {
        send(lineVolumeCommand(value));
    } else if (control == ctlVolSpkr) {
        send(speakerVolumeCommand(value));
    } else {
        send(bothVolumesCommand(value));
    }
    if (control == ctlVolBoth)
        volLine_ = volSpeaker_ = volBoth_ = value;
    else
        current = value;
}

void TRX320::setMute(int value)
{
    setMuted(value == MuteOn);
    muteState_ = value;
    reportControl(ctlMute, value);
}

void TRX320::setMuted(bool muted)
{
    if (muted == muted_)
        return;
    muted_ = muted;
    if (muted) {
        savedLine_ = volLine_;
        savedSpeaker_ = volSpeaker_;
        send(lineVolumeCommand(0));
        send(speakerVolumeCommand(0));
    } else {
        send(lineVolumeCommand(savedLine_));
        send(speakerVolumeCommand(savedSpeaker_));
    }
    notify(ckSystem, snMuteMeter, muted ? 1 : 0);
}

void TRX320::recordCalibration(int point, int value)
{
    if (value == CalibrationSet) {
        // The receiver is tuned to the station of a known frequency: the dial's reading is
        // its error there, and the dial goes to the known frequency.
        frequency = calibration_.record(point, frequency);
        table().Frequency = frequency;
    } else {
        calibration_.clear(point);
    }
    retune();
    if (value == CalibrationSet)
        notify(ckSystem, snFrequency, frequency);
}

void TRX320::setControl(int n, std::int32_t value, std::int32_t)
{
    switch (n) {
    case ctlMode:
        setModeItem(value, false);
        return;
    case ctlFilter:
        checkRange(n, value, 1, FilterItemCount);
        applyFilter(value);
        return;
    case ctlAgc:
        checkRange(n, value, 1, AgcItemCount);
        applyAgc(value, false);
        return;
    case ctlBfo:
        checkRange(n, value, -MaxBfo, MaxBfo);
        applyBfo(value);
        return;
    case ctlPbs:
        checkRange(n, value, -MaxShift, MaxShift);
        applyShift(value);
        return;
    case ctlMute:
        checkRange(n, value, MuteOff, MuteOn);
        setMute(value);
        return;
    case ctlSquelch:
        checkRange(n, value, 1, SquelchItemCount);
        squelch_ = value;
        return;
    case ctlVolPc:
    case ctlVolSpkr:
    case ctlVolBoth:
        checkRange(n, value, 0, MaxVolume);
        applyVolume(n, value);
        return;
    case ctlBandwidth:
        checkRange(n, value, 1, BandwidthItemCount);
        applyBandwidth(value);
        return;
    case ctlCalibration1:
    case ctlCalibration2:
        checkRange(n, value, CalibrationNotSet, CalibrationSet);
        recordCalibration(n == ctlCalibration1 ? 1 : 2, value);
        return;
    default:
        return; // the selectors 3 and 5 write nothing, and there is no control beyond 15
    }
}

void TRX320::systemCommand(std::int32_t id, std::int32_t value)
{
    switch (id) {
    case scEcho:
        if (value == 1) {
            resendAll();
            notify(ckSystem, snFrequency, frequency);
        }
        return;
    case scSignalReports:
        polling = value == 1;
        return;
    case scTuningStep:
        TDriverProtocol::systemCommand(id, value);
        if (TRX320ModeRecord* r = currentRecord())
            r->Step = value;
        return;
    case scAutoStep:
        autoMode_ = value == 1;
        return;
    case scControlPreset:
        TDriverProtocol::systemCommand(id, value);
        return;
    default:
        return;
    }
}

void TRX320::resendAll()
{
    // The receiver keeps nothing: the host's first contact gets it the whole state, without
    // the per-mode recall.
    const bool savedAuto = autoMode_;
    autoMode_ = false;
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore {autoMode_, savedAuto};
    const TControlTable& t = table();
    bandwidthItem_ = t.control(ctlBandwidth).Value;
    setModeItem(t.control(ctlMode).Value, true);
    applyFilter(t.control(ctlFilter).Value);
    retune();
    applyFilter(t.control(ctlFilter).Value);
    applyAgc(t.control(ctlAgc).Value, true);
    applyBfo(t.control(ctlBfo).Value);
    applyShift(t.control(ctlPbs).Value);
    applyVolume(ctlVolPc, t.control(ctlVolPc).Value);
    applyVolume(ctlVolSpkr, t.control(ctlVolSpkr).Value);
    squelch_ = t.control(ctlSquelch).Value;
}

QString TRX320::modelText() const
{
    return firmware_ + u'\r' + calibrationText(calibration_, frequency);
}

// ---- ".usr" --------------------------------------------------------------------------------

void TRX320::readUserSettings(const QByteArray& record)
{
    const auto s = records::decodeRecordLoosely<TRX320UserSettings>(record);
    for (int m = 1; m <= ModeCount; ++m)
        modes_[m - 1] = checkedModeRecord(s.Modes[m - 1], m);
    autoMode_ = s.AutoMode == 1;
    calibration_.reference1 = s.Reference1;
    calibration_.offset1 = s.Offset1;
    calibration_.reference2 = s.Reference2;
    calibration_.offset2 = s.Offset2;
    calibration_.intercept = s.Intercept;
    calibration_.slope = s.Slope;
    calibration_.active = s.CalibrationActive == 1;
    calibration_.extraOffset = s.ExtraOffset;
    calibration_.sanitize();
}

QByteArray TRX320::userSettingsRecord() const
{
    TRX320UserSettings s;
    s.Modes = modes_;
    s.AutoMode = autoMode_ ? 1 : 0;
    s.Reference1 = calibration_.reference1;
    s.Offset1 = calibration_.offset1;
    s.Reference2 = calibration_.reference2;
    s.Offset2 = calibration_.offset2;
    s.Intercept = calibration_.intercept;
    s.Slope = calibration_.slope;
    s.CalibrationActive = calibration_.active ? 1 : 0;
    s.ExtraOffset = calibration_.extraOffset;
    return records::encodeRecord(s);
}

// ---- Replies -------------------------------------------------------------------------------

void TRX320::receiveText(const QString&)
{
    // The RX320 is read as bytes (AttachSerial says so); text is not kept.
}

void TRX320::receiveBytes(const QByteArray& bytes)
{
    try {
        for (const char b : bytes) {
            // A signal reply carries two raw bytes that may be 13 themselves: its line ends
            // at the first CR after them.
            if (lines_->length() == 0)
                lines_->setMinLength(b == 'X' ? 3 : 1);
            lines_->AddBytes(&b, 1);
        }
    } catch (const std::exception& e) {
        message(QStringLiteral("B: ") + describeError(e).message);
    }
}

void TRX320::ParseLine(const QByteArray& line)
{
    message(QStringLiteral("RX320 PR: ") + ByteArrayToText(line));
    if (line.size() <= 1)
        return;
    switch (line[0]) {
    case 'Z':
        message(QStringLiteral("RX320 PR: Z"));
        return;
    case 'V':
        firmware_ = QStringLiteral("RX320 Firmware  ") + QString::fromLatin1(line.mid(1));
        firstContactSeen();
        return;
    case 'X':
        firstContactSeen();
        signalReply(line);
        return;
    default:
        message(QStringLiteral("RX320 PR: Unrecognized"));
        return;
    }
}

void TRX320::signalReply(const QByteArray& line)
{
    if (line.size() < 3)
        return;
    const int r = readingFromBytes(static_cast<std::uint8_t>(line[1]), static_cast<std::uint8_t>(line[2]));
    previousReading_ = reading_;
    reading_ = r;
    if (polling)
        signal(levelFromReading(r));
    if (muteState_ != MuteOn)
        setMuted(squelchCloses(squelch_, r));
}

} // namespace kivo::drivers::rx320
