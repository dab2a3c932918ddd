#include "drivers/kivo_studio1/kivo_studio1_base.h"

#include "platform/records/record_fields.h"
#include "platform/rtl/kivo_exceptions.h"

namespace kivo::drivers::studio1 {

TStudio1::TStudio1(const QString& instanceName, DriverClock& clock)
    : TDriverProtocol(instanceName, clock)
{
}

void TStudio1::buildDefaults(TControlTable& table)
{
    table = defaultTable();
}

void TStudio1::tableReady()
{
    const TControlTable& t = table();
    if (const int item = t.control(ctlMode).Value; item >= 1 && item <= ModeItemCount)
        modeItem = item;
    vfoItem_ = t.control(ctlVfo).Value == VfoB ? VfoB : VfoA;
    volume_ = t.control(ctlVolume).Value;
    squelch_ = t.control(ctlSquelch).Value;
}

// ---- Writing ------------------------------------------------------------------------------

void TStudio1::send(const QString& text, CommandRole role)
{
    if (text == QLatin1String(TransmitCommand))
        return;
    sendCommand(text.toLatin1(), role);
}

void TStudio1::writing(const QByteArray& bytes)
{
    QByteArray text = bytes;
    if (text.endsWith(';'))
        text.chop(1);
    message(QStringLiteral("Studio1: Request Sent: ") + QString::fromLatin1(text));
}

void TStudio1::commandTick()
{
    if (!queue().isEmpty() || !connected || closing_) {
        TDriverProtocol::commandTick();
        return;
    }
    pollCounter_ = pollCounter_ % kPollCycle + 1;
    send(pollQuery(pollCounter_, vfoItem_));
}

// ---- Connect and disconnect ----------------------------------------------------------------

void TStudio1::connect()
{
    notify(ckSystem, snAutoStep, autoMode_ ? 1 : 0);
    pace(kConnectPauseMs);
    then([this] {
        startConnectTimer(kConnectTimeoutMs);
        pollCounter_ = 0;
        send(QStringLiteral("FR"));
        message(QStringLiteral("Studio1: ConnectToReceiver Sent"));
    });
}

void TStudio1::connectTimedOut()
{
    message(QStringLiteral("Studio1: Start Clock Fire Failure"));
    TDriverProtocol::connectTimedOut();
}

void TStudio1::disconnect()
{
    polling = false;
    pace(kDisconnectPauseMs);
    then([this] {
        closing_ = true;
        TDriverProtocol::disconnect();
    });
    then([this] { closing_ = false; });
}

// ---- Host commands -------------------------------------------------------------------------

void TStudio1::tune(std::int32_t hz)
{
    send(frequencyCommand(vfoItem_, hz), CommandRole::Tune);
    frequency = hz;
}

void TStudio1::setMode(std::int32_t item)
{
    setControl(ctlMode, item, ckControl);
}

void TStudio1::setControl(int n, std::int32_t value, std::int32_t)
{
    switch (n) {
    case ctlMode:
        send(modeCommand(value));
        modeItem = value;
        notify(ckControl, ctlMode, value);
        return;
    case ctlVfo:
        send(vfoCommand(value));
        vfoItem_ = value == VfoB ? VfoB : VfoA;
        return;
    case ctlVolume:
    case ctlSquelch: {
        if (value < 0 || value > MaxLevelValue)
            throw RangeError(QStringLiteral("%1 %2 is outside 0..%3").arg(table().control(n).Name).arg(value).arg(MaxLevelValue));
        if (n == ctlVolume) {
            send(volumeCommand(value));
            volume_ = value;
        } else {
            send(squelchCommand(value));
            squelch_ = value;
        }
        return;
    }
    default:
        throw RangeError(QStringLiteral("Studio 1 has no control %1").arg(n));
    }
}

void TStudio1::systemCommand(std::int32_t id, std::int32_t value)
{
    switch (id) {
    case scSignalReports:
    case scTuningStep:
    case scControlPreset:
        TDriverProtocol::systemCommand(id, value);
        return;
    case scAutoStep:
        autoMode_ = value == 1;
        return;
    default:
        return; // 5 changes nothing here
    }
}

// ---- ".usr" --------------------------------------------------------------------------------

void TStudio1::readUserSettings(const QByteArray& record)
{
    perMode_ = records::decodeRecordLoosely<TStudio1UserSettings>(record);
}

QByteArray TStudio1::userSettingsRecord() const
{
    return records::encodeRecord(perMode_);
}

// ---- Replies -------------------------------------------------------------------------------

void TStudio1::receiveText(const QString& text)
{
    message(QStringLiteral("Studio1: SIn ") + text);
    for (const QString& reply : cutter_.feed(text))
        parseReply(reply);
}

void TStudio1::parseReply(const QString& text)
{
    const std::optional<Reply> reply = splitReply(text);
    if (!reply) {
        // The program never answers with two letters alone; the replies after it still count.
        message(QStringLiteral("Studio1: Invalid A Received: ") + text);
        return;
    }
    if (connectTimer().isActive()) {
        connectTimer().stop();
        connected = true;
        message(QStringLiteral("Studio1: Start Message Received"));
        startCommandTimer();
        notify(ckSystem, snFirstContact, 1);
        polling = true;
    }
    handle(*reply);
}

void TStudio1::handle(const Reply& reply)
{
    const std::optional<std::int32_t> value = replyNumber(reply.value);
    if (!value)
        return;
    const QString& c = reply.command;
    if (c == QLatin1String("MD")) {
        modeItem = modeItemOfDigit(*value);
        notify(ckControl, ctlMode, modeItem);
    } else if ((c == QLatin1String("FA") && vfoItem_ == VfoA) || (c == QLatin1String("FB") && vfoItem_ == VfoB)) {
        receiverFrequency(*value);
    } else if (c == QLatin1String("FR")) {
        if (*value == 0 || *value == 1) {
            vfoItem_ = *value == 0 ? VfoA : VfoB;
        } else {
            // A memory or another VFO: the driver goes back to VFO A.
            send(vfoCommand(VfoA));
            vfoItem_ = VfoA;
        }
        notify(ckControl, ctlVfo, vfoItem_);
    } else if (c == QLatin1String("SM")) {
        level_ = *value;
        if (polling)
            signal(signalLevel(*value));
    } else if (c == QLatin1String("SQ")) {
        squelch_ = *value;
        notify(ckControl, ctlSquelch, *value);
    } else if (c == QLatin1String("AG")) {
        volume_ = *value;
        notify(ckControl, ctlVolume, *value);
    }
}

} // namespace kivo::drivers::studio1
