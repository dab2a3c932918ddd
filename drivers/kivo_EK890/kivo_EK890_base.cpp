/*
 * Implements TEK890's side of the EK890 protocol: it sends commands built by the support
 * functions, cuts replies into lines, and keeps fields that mirror the control table's values.
 * Bytes from receiveBytes go into input_, which hands each line cut at a carriage return to
 * parseLine. parseLine classifies the line, and handle updates the matching field and notifies the
 * host. Host changes arrive through setControl, tune and systemCommand, which send the command and
 * then record the value. On first use, beginFirstUse sets the table's control count to zero;
 * takeBandwidthList or disconnect puts the held count back.
 */
#include "drivers/kivo_EK890/kivo_EK890_base.h"

#include "drivers/common/recontr_common.h"

#include "platform/records/record_fields.h"
#include "platform/rtl/kivo_exceptions.h"

#include <cstdlib>

namespace kivo::drivers::ek890 {

// The line cutter cuts frames at "\r" with a minimum length of kMinLineLength (3), and passes each
// frame to parseLine. It starts here and is stopped again in the destructor.
TEK890::TEK890(const QString& instanceName, DriverClock& clock)
    : TDriverProtocol(instanceName, clock)
    , input_(std::make_unique<TParseInput>(TParseInput::ByteFrames, kMinLineLength, TParseInput::kMinCapacity, 1,
                                           QByteArrayLiteral("\r")))
{
    input_->setFrameCallback([this](const TDynByteArray& line) { parseLine(line); });
    input_->start();
}

TEK890::~TEK890()
{
    input_->stop();
}

int TEK890::rememberedStep(int modeItem) const
{
    // Index 0 of steps_ is unused. Any item outside 1..ModeItemCount reads as 0 instead of
    // reaching past the array.
    return modeItem >= 1 && modeItem <= ModeItemCount ? steps_[modeItem] : 0;
}

void TEK890::buildDefaults(TControlTable& table)
{
    table = defaultTable();
}

void TEK890::tableReady()
{
    const TControlTable& t = table();
    // The cached fields take the loaded table's values. A mode value outside the mode items leaves
    // modeItem as it was.
    if (const int item = t.control(ctlMode).Value; item >= 1 && item <= ModeItemCount)
        modeItem = item;
    bandwidthItem_ = t.control(ctlBandwidth).Value;
    agcItem_ = t.control(ctlAgc).Value;
    passband_ = t.control(ctlPassband).Value;
    digitalGain_ = t.control(ctlDigitalGain).Value;
    bfo_ = t.control(ctlBfo).Value;
}

void TEK890::beginFirstUse()
{
    // A second call keeps the count held by the first. Without this check it would hold the
    // already zeroed count, and the controls would never come back.
    if (heldCount_)
        return;
    heldCount_ = table().ControlCount;
    table().ControlCount = 0;
}

// ---- Writing ------------------------------------------------------------------------------

void TEK890::writing(const QByteArray& bytes)
{
    message(QStringLiteral("EK890 SS: ") + ByteArrayToText(bytes));
}

void TEK890::send(const QByteArray& text, CommandRole role)
{
    // Every command block opens with a line feed. parseLine expects the same opening on replies.
    sendCommand('\n' + text, role);
}

QByteArray TEK890::pollRequest() const
{
    // The polled level query opens with the same block start as every other command.
    return '\n' + QByteArray(LevelQuery);
}

void TEK890::queryBandwidths()
{
    send(BandwidthListQuery);
}

// ---- Connect and disconnect ----------------------------------------------------------------

void TEK890::connect()
{
    // The host learns the auto-step state before any contact. pace waits kConnectPauseMs, then the
    // deferred step starts the 2000 ms connect timer and asks for the frequency. A frequency reply
    // while that timer runs counts as first contact (see handle).
    notify(ckSystem, snAutoStep, autoMode_ ? 1 : 0);
    message(QStringLiteral("EK890: Connect To Receiver Sent"));
    pace(kConnectPauseMs);
    then([this] {
        startConnectTimer(kConnectTimeoutMs);
        send(FrequencyQuery);
    });
}

void TEK890::connectTimedOut()
{
    message(QStringLiteral("EK890: Start Clock Failure"));
    TDriverProtocol::connectTimedOut();
}

void TEK890::disconnect()
{
    message(QStringLiteral("EK890: Diconnect From Receiver Sent"));
    TDriverProtocol::disconnect();
    // A receiver that never sent its bandwidths leaves the table as it was built: the saved
    // table always shows its controls.
    if (heldCount_) {
        table().ControlCount = *heldCount_;
        heldCount_.reset();
    }
}

// ---- Host commands -------------------------------------------------------------------------

void TEK890::tune(std::int32_t hz)
{
    // The frequency is recorded only after the command is queued, so the driver's frequency
    // follows what was sent.
    send(frequencyCommand(hz), CommandRole::Tune);
    frequency = hz;
}

void TEK890::setMode(std::int32_t item)
{
    // Modes go through setControl so that the mode command, modeItem and the host's notification
    // stay in one place.
    setControl(ctlMode, item, ckControl);
}

QString TEK890::bandwidthLabel() const
{
    const TControlBlock& b = table().control(ctlBandwidth);
    // An item outside 1..min(Max, kItemCount) yields an empty label. passbandLimit rejects an
    // empty label, so no passband goes out.
    return bandwidthItem_ >= 1 && bandwidthItem_ <= std::min(b.Max, TControlBlock::kItemCount) ? b.itemLabel(bandwidthItem_) : QString();
}

void TEK890::setControl(int n, std::int32_t value, std::int32_t)
{
    // The third argument (the kind) is ignored. A control number outside 1..ControlCount throws
    // RangeError before anything is sent.
    if (n < 1 || n > ControlCount)
        throw RangeError(QStringLiteral("The EK890 has no control %1").arg(n));
    const TControlBlock& b = table().control(n);
    // Only range controls are checked against Min..Max. Item values go out as given, and
    // modeCommand and agcCommand send item 1's number for an unknown item.
    if (b.Kind == ckRange && (value < b.Min || value > b.Max))
        throw RangeError(QStringLiteral("%1 %2 is outside %3..%4").arg(b.Name).arg(value).arg(b.Min).arg(b.Max));
    switch (n) {
    case ctlMode:
        send(modeCommand(value));
        modeItem = value;
        notify(ckControl, ctlMode, value);
        return;
    case ctlBandwidth:
        send(bandwidthCommand(b.itemLabel(value)));
        bandwidthItem_ = value;
        return;
    case ctlAgc:
        send(agcCommand(value));
        agcItem_ = value;
        return;
    case ctlPassband: {
        // The receiver tunes the passband within half the bandwidth only. A value beyond that
        // (or any value, when the bandwidth's label is no number) is not sent and nothing is
        // reported back; the table keeps the value the receiver has.
        const std::optional<int> limit = passbandLimit(bandwidthLabel());
        // Example: with bandwidth label "31" the limit is 155. A value of 200 is dropped and the
        // table gets passband_ back, while 120 goes out as "PB120".
        if (!limit || std::abs(value) > *limit) {
            table().control(ctlPassband).Value = passband_;
            return;
        }
        send(passbandCommand(value));
        passband_ = value;
        return;
    }
    case ctlDigitalGain:
        send(digitalGainCommand(value));
        digitalGain_ = value;
        return;
    case ctlBfo:
        send(bfoCommand(value));
        bfo_ = value;
        return;
    default:
        return;
    }
}

void TEK890::systemCommand(std::int32_t id, std::int32_t value)
{
    switch (id) {
    case scSignalReports:
    case scControlPreset:
        TDriverProtocol::systemCommand(id, value);
        return;
    case scTuningStep:
        TDriverProtocol::systemCommand(id, value);
        // The step is remembered for the current mode item only when that item is valid. The base
        // class handles the step itself either way.
        if (modeItem >= 1 && modeItem <= ModeItemCount)
            steps_[modeItem] = value;
        return;
    case scAutoStep:
        // Only the value 1 turns auto step on. Any other value turns it off.
        autoMode_ = value == 1;
        return;
    default:
        return; // 3 and 5 change nothing here
    }
}

QString TEK890::modelText() const
{
    // Example: firmware "1.2" gives "EK890\rFirmware 1.2". No firmware reply yet gives
    // "EK890\rFirmware not available".
    return QStringLiteral("EK890\r") + (firmware_.isEmpty() ? QStringLiteral("Firmware not available") : QStringLiteral("Firmware ") + firmware_);
}

// ---- ".usr" --------------------------------------------------------------------------------

void TEK890::readUserSettings(const QByteArray& record)
{
    const auto settings = records::decodeRecordLoosely<TEK890UserSettings>(record);
    for (int k = 1; k <= ModeItemCount; ++k) {
        const std::int32_t s = settings.Steps[k - 1];
        // A step outside 0..kStepCount-1 in a short or damaged record falls back to step 1.
        steps_[k] = s >= 0 && s < TControlTable::kStepCount ? s : 1;
    }
    autoMode_ = settings.AutoMode == 1;
}

QByteArray TEK890::userSettingsRecord() const
{
    TEK890UserSettings settings;
    for (int k = 1; k <= ModeItemCount; ++k)
        settings.Steps[k - 1] = steps_[k];
    settings.AutoMode = autoMode_ ? 1 : 0;
    return records::encodeRecord(settings);
}

// ---- Replies -------------------------------------------------------------------------------

void TEK890::receiveBytes(const QByteArray& bytes)
{
    message(QStringLiteral("EK890 S2B Data In: %1").arg(bytes.size()));
    message(QStringLiteral("EK890 S2B: ") + ByteArrayToText(bytes));
    input_->AddBytes(bytes);
}

void TEK890::parseLine(const QByteArray& line)
{
    // Every reply block begins with a line feed; a line without one is noise.
    if (!line.contains('\n'))
        return;
    // The first byte, the block's line feed, is dropped before classifying. Level replies are not
    // logged because they arrive with every poll.
    const QByteArray text = line.mid(1);
    const Reply reply = classify(text);
    if (reply.kind != Reply::Level)
        message(QStringLiteral("EK890 PR: ") + ByteArrayToText(text));
    handle(reply);
}

void TEK890::handle(const Reply& reply)
{
    // The number is parsed for every kind. The bandwidth list, bandwidth and firmware kinds read
    // the body text instead.
    const std::int32_t number = numberFromBytes(reply.body);
    switch (reply.kind) {
    case Reply::Level:
        level_ = number;
        // The reading is always stored, but the host gets a signal only while it wants reports.
        if (polling)
            signal(levelFromReading(number));
        return;
    case Reply::Agc: {
        // An AGC the driver has no item for is shown as "Norm"; the receiver keeps its own.
        const std::optional<int> item = agcItemOfNumber(number);
        if (!item)
            message(QStringLiteral("EK890: AGC %1 has no item here").arg(number));
        agcItem_ = item.value_or(1);
        notify(ckControl, ctlAgc, agcItem_);
        return;
    }
    case Reply::DigitalGain:
        digitalGain_ = number;
        notify(ckControl, ctlDigitalGain, number);
        return;
    case Reply::BandwidthList:
        takeBandwidthList(reply.body);
        return;
    case Reply::Frequency:
        // Only a frequency reply that comes while the connect timer runs triggers firstContact.
        // Every frequency reply is reported to the host.
        if (connectTimer().isActive()) {
            firstContact();
            message(QStringLiteral("EK890: PR Connected"));
        }
        receiverFrequency(number);
        return;
    case Reply::Bandwidth: {
        const TControlBlock& b = table().control(ctlBandwidth);
        const QString label = QString::fromLatin1(reply.body);
        // The reply's label is matched against the current items. A label that matches none
        // changes nothing and notifies nobody.
        for (int k = 1; k <= std::min(b.Max, TControlBlock::kItemCount); ++k) {
            if (b.itemLabel(k) == label) {
                bandwidthItem_ = k;
                notify(ckControl, ctlBandwidth, k);
                return;
            }
        }
        return;
    }
    case Reply::Bfo:
        bfo_ = number;
        notify(ckControl, ctlBfo, number);
        return;
    case Reply::Mode:
        // A mode number with no item, such as 4, leaves the mode as it was.
        if (const std::optional<int> item = modeItemOfNumber(number)) {
            modeItem = *item;
            notify(ckControl, ctlMode, *item);
        }
        return;
    case Reply::Passband:
        passband_ = number;
        notify(ckControl, ctlPassband, number);
        return;
    case Reply::Firmware:
        firmware_ = QString::fromLatin1(reply.body);
        return;
    case Reply::Unknown:
        return;
    }
}

void TEK890::takeBandwidthList(const QByteArray& text)
{
    const QStringList labels = bandwidthList(text);
    // A list without a single bandwidth leaves the control as it was.
    if (!labels.isEmpty()) {
        // Example: the list "06,31,80,150" gives four items. A remembered bandwidth item of 5
        // would fall back to 1, and all remembered steps reset to 1.
        setBandwidthItems(table(), labels);
        const int last = table().control(ctlBandwidth).Max;
        if (bandwidthItem_ < 1 || bandwidthItem_ > last)
            bandwidthItem_ = 1;
        steps_.fill(1);
    }
    // A held count is put back without a notification, because the host asks for the table again
    // while it waits. An instance that was not waiting tells the host that its controls changed.
    if (heldCount_) {
        table().ControlCount = *heldCount_;
        heldCount_.reset();
    } else if (!labels.isEmpty()) {
        // The host built its controls from the old list: it reads the table again.
        notify(ckSystem, snControlsChanged, 0);
    }
}

} // namespace kivo::drivers::ek890
