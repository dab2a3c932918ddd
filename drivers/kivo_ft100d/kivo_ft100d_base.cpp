#include "drivers/kivo_ft100d/kivo_ft100d_base.h"

#include "drivers/common/recontr_common.h"
#include "platform/records/record_fields.h"
#include "platform/rtl/kivo_exceptions.h"

namespace kivo::drivers::ft100d {

TFT100D::TFT100D(const QString& instanceName, DriverClock& clock)
    : TDriverProtocol(instanceName, clock)
{
    readUserSettings(records::encodeRecord(TFt100dUserSettings::defaults()));
    parser_.setCallback([this](ReplyKind kind, const QByteArray& frame) { ParseFrame(kind, frame); });
}

int TFT100D::rememberedStep(int modeItem) const
{
    return modeItem >= 1 && modeItem <= 12 ? steps_[modeItem] : 0;
}

void TFT100D::buildDefaults(TControlTable& table)
{
    table = defaultTable();
}

void TFT100D::tableReady()
{
    step = table().StepIndex;
}

// ---- Writing ------------------------------------------------------------------------------

void TFT100D::send(const Command& command, CommandRole role)
{
    if (!commandTimer().isActive()) {
        transmit(command);
        return;
    }
    if (!queue().put(command.queued(), role))
        throw OperationError(QStringLiteral("The command queue is full (%1 commands wait for the receiver): %2is not sent")
                                 .arg(TCommandQueue::kCapacity)
                                 .arg(ByteArrayToText(command.data())));
}

void TFT100D::transmit(const Command& command)
{
    // The radio is a transceiver; a receiver driver never keys it.
    if (command.bytes[4] == OpPtt)
        throw OperationError(QStringLiteral("The driver never sends a transmit command"));
    parser_.expect(command.reply);
    const QByteArray bytes = command.data();
    if (command.bytes[1] != 83)
        message(QStringLiteral("FT100D SS: ") + ByteArrayToText(bytes));
    write(bytes);
}

void TFT100D::commandTick()
{
    if (!queue().isEmpty()) {
        const std::optional<Command> head = Command::fromQueued(queue().peek());
        queue().take();
        if (head)
            transmit(*head);
    } else if (polling) {
        send(readMeter());
    }
}

// ---- Connect ------------------------------------------------------------------------------

void TFT100D::connect()
{
    try {
        notify(ckSystem, snAutoStep, autoMode_ ? 1 : 0);
        message(QStringLiteral("FT100D: First attempt to connect"));
        startConnectTimer(kConnectTimeoutMs);
        send(readFlags());
        // Without an answer meanwhile, a second attempt.
        after(100, [this] {
            if (connected)
                return;
            try {
                message(QStringLiteral("FT100D: Second attempt to connect"));
                send(readStatus());
            } catch (const std::exception& e) {
                message(describeError(e).message);
            }
        });
    } catch (const std::exception& e) {
        message(describeError(e).message);
    }
}

// ---- Host commands -------------------------------------------------------------------------

void TFT100D::tune(std::int32_t hz)
{
    const std::optional<Command> command = frequencyCommand(hz);
    if (!command)
        throw RangeError(QStringLiteral("%1 Hz is outside the receiver's range").arg(hz));
    send(*command, CommandRole::Tune);
    frequency = hz;
}

void TFT100D::setMode(std::int32_t item)
{
    const std::optional<Command> command = modeCommand(item);
    if (!command)
        throw RangeError(QStringLiteral("Mode item %1 is not 1..%2").arg(item).arg(ModeCount));
    send(*command);
    modeItem = item;
    // The radio reports nothing by itself: the host learns the new mode from the driver.
    notify(ckControl, ctlMode, item);
    if (autoMode_)
        recallStep(item);
}

void TFT100D::recallStep(int item)
{
    const int s = rememberedStep(item);
    if (s == step)
        return;
    step = s;
    table().StepIndex = s;
    notify(ckSystem, snTuningStep, s);
}

void TFT100D::setControl(int n, std::int32_t value, std::int32_t)
{
    std::optional<Command> command;
    switch (n) {
    case ctlMode:
        setMode(value);
        return;
    case ctlFilter:
        command = filterCommand(value);
        break;
    case ctlVfo:
        command = vfoCommand(value);
        break;
    default:
        return; // no such control on this radio
    }
    if (!command)
        throw RangeError(QStringLiteral("Item %1 is not one of control %2").arg(value).arg(n));
    send(*command);
}

void TFT100D::systemCommand(std::int32_t id, std::int32_t value)
{
    switch (id) {
    case scEcho:
        if (value == 1)
            notify(ckSystem, snFrequency, frequency);
        return;
    case scTuningStep:
        TDriverProtocol::systemCommand(id, value);
        if (modeItem >= 1 && modeItem <= 12)
            steps_[modeItem] = value;
        return;
    case scAutoStep:
        autoMode_ = value == 1;
        return;
    default:
        // 1 (signal reports) as every driver; the presets of 13 name no control here.
        TDriverProtocol::systemCommand(id, value);
        return;
    }
}

// ---- ".usr" --------------------------------------------------------------------------------

void TFT100D::readUserSettings(const QByteArray& record)
{
    const auto settings = records::decodeRecordLoosely<TFt100dUserSettings>(record);
    const TFt100dUserSettings defaults = TFt100dUserSettings::defaults();
    for (int k = 1; k <= 12; ++k) {
        const std::int32_t s = settings.Steps[k - 1];
        steps_[k] = s >= 0 && s < TControlTable::kStepCount ? s : defaults.Steps[k - 1];
    }
    autoMode_ = settings.AutoMode == 1;
}

QByteArray TFT100D::userSettingsRecord() const
{
    TFt100dUserSettings settings;
    for (int k = 1; k <= 12; ++k)
        settings.Steps[k - 1] = steps_[k];
    settings.AutoMode = autoMode_ ? 1 : 0;
    return records::encodeRecord(settings);
}

// ---- Replies -------------------------------------------------------------------------------

void TFT100D::receiveBytes(const QByteArray& bytes)
{
    parser_.feed(bytes);
}

void TFT100D::ParseFrame(ReplyKind kind, const QByteArray& frame)
{
    if (frame.isEmpty())
        return;
    if (connectTimer().isActive() && !connected) {
        connectTimer().stop();
        connected = true;
        message(QStringLiteral("FT100D: Start Message Received"));
        firstContact();
        for (const Command& c : afterFirstContact())
            send(c);
        send(readFlags());
        send(readStatus());
    }
    switch (kind) {
    case ReplyKind::Status:
        if (const std::optional<Status> s = decodeStatus(frame)) {
            message(QStringLiteral("FT100D PR: ") + ByteArrayToText(frame));
            if (s->frequency) {
                receiverFrequency(*s->frequency);
            }
            if (s->mode) {
                modeItem = *s->mode;
                notify(ckControl, ctlMode, *s->mode);
            }
            if (s->filter)
                notify(ckControl, ctlFilter, *s->filter);
        }
        return;
    case ReplyKind::Meter:
        if (const std::optional<int> reading = meterReading(frame)) {
            message(QStringLiteral("FT100D PR: ") + ByteArrayToText(frame));
            if (polling)
                signal(LevelFromReading(*reading));
        }
        return;
    case ReplyKind::Flags:
        if (const std::optional<int> vfo = vfoOfFlags(frame))
            notify(ckControl, ctlVfo, *vfo);
        return;
    case ReplyKind::None:
        return;
    }
}

} // namespace kivo::drivers::ft100d
