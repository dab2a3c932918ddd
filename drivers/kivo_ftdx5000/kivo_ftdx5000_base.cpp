#include "drivers/kivo_ftdx5000/kivo_ftdx5000_base.h"

#include "platform/records/record_fields.h"
#include "platform/rtl/kivo_exceptions.h"

namespace kivo::drivers::ftdx5000 {

TFTDX5000::TFTDX5000(const QString& instanceName, DriverClock& clock)
    : TDriverProtocol(instanceName, clock)
    , model_(&startModel())
    , cutter_(TParseInput::ByteFrames, 0, TParseInput::kMinCapacity, 1, QByteArrayLiteral(";"))
{
    steps_.fill(TFtdxUserSettings::kDefaultStep);
    // Answers are only collected while the data is cut; they are handled in order afterwards,
    // so an answer whose handling waits never sees the cutter in the middle of a block.
    cutter_.setFrameCallback([this](const TDynByteArray& frame) { answers_ << QString::fromLatin1(frame); });
    cutter_.start();
}

int TFTDX5000::rememberedStep(int modeItem) const
{
    return modeItem >= 1 && modeItem <= ModeCount ? steps_[modeItem] : 0;
}

void TFTDX5000::buildDefaults(TControlTable& table)
{
    table = defaultTable();
}

void TFTDX5000::tableReady()
{
    lockItem_ = table().control(ctlLock).Value;
    offOnExit_ = table().control(ctlOffOnExit).Value;
    lastReportedStep_ = table().StepIndex;
}

QString TFTDX5000::modelText() const
{
    return QStringLiteral("Yaesu FTDX5000\r") + QLatin1String(model_->aboutName) + QStringLiteral(" mode");
}

// ---- Writing ------------------------------------------------------------------------------

void TFTDX5000::send(const QByteArray& command, CommandRole role)
{
    // These radios are transceivers; a receiver driver never keys one.
    if (command.startsWith("TX"))
        throw OperationError(QStringLiteral("The driver never sends a transmit command (\"%1\")").arg(QString::fromLatin1(command)));
    message(QStringLiteral("FTDX5000: Request Sent: ") + QString::fromLatin1(command));
    sendCommand(command, role);
}

void TFTDX5000::commandTick()
{
    if (!queue().isEmpty()) {
        TDriverProtocol::commandTick();
        return;
    }
    if (polling)
        send(pollRequest());
}

// ---- Connect and disconnect ----------------------------------------------------------------

void TFTDX5000::connect()
{
    // A radio that is off wakes at the first power command and takes the second.
    then([this] { send(PowerOn); });
    pace(1100);
    then([this] { send(PowerOn); });
    pace(100);
    then([this] { startConnectTimer(kConnectTimeoutMs); });
    pace(100);
    then([this] {
        send(PowerQuery);
        send(Identification);
        message(QStringLiteral("FTDX5000: ConnectToReceiver Sent"));
    });
}

void TFTDX5000::closingCommands()
{
    if (lockItem_ == 2) {
        setLock(1);
        // The saved table says what the radio is left with.
        table().control(ctlLock).PrevValue = table().control(ctlLock).Value;
        table().control(ctlLock).Value = 1;
    }
    pace(60);
    then([this] {
        if (offOnExit_ == 2)
            send(PowerOff);
    });
}

// ---- Host commands -------------------------------------------------------------------------

void TFTDX5000::tune(std::int32_t hz)
{
    const std::optional<QByteArray> command = frequencyCommand(hz);
    if (!command)
        throw RangeError(QStringLiteral("%1 Hz is outside the receiver's range").arg(hz));
    send(*command, CommandRole::Tune);
    frequency = hz;
}

void TFTDX5000::setMode(std::int32_t item)
{
    // An item the radios do not have asks the radio for its mode instead.
    send(modeCommand(item));
    if (item < 1 || item > ModeCount)
        return;
    modeItem = item;
    // With the panel locked the radio reports nothing by itself: the host learns the new mode
    // (and its step) from the driver. Unlocked, the radio's own report follows.
    if (lockItem_ == 1)
        modeAnswer(item);
}

void TFTDX5000::setLock(int item)
{
    const std::optional<LockSequence> s = lockSequence(item);
    if (!s)
        throw RangeError(QStringLiteral("Lock item %1 is not 1..2").arg(item));
    lockItem_ = item;
    then([this, lock = s->lock] { send(lock); });
    pace(s->waitMs);
    then([this, autoInformation = s->autoInformation, value = s->notifyValue] {
        send(autoInformation);
        notify(ckSystem, snLockControls, value);
    });
}

void TFTDX5000::setControl(int n, std::int32_t value, std::int32_t)
{
    switch (n) {
    case ctlMode:
        setMode(value);
        return;
    case ctlLock:
        setLock(value);
        return;
    case ctlOffOnExit:
        offOnExit_ = value;
        return;
    default:
        break;
    }
    if (n > ControlCount)
        return; // no such control on these radios
    const std::optional<QByteArray> command = controlCommand(n, value);
    if (!command)
        throw RangeError(QStringLiteral("Value %1 is not one of control %2").arg(value).arg(n));
    send(*command);
}

void TFTDX5000::systemCommand(std::int32_t id, std::int32_t value)
{
    switch (id) {
    case scTuningStep:
        TDriverProtocol::systemCommand(id, value);
        lastReportedStep_ = value;
        // Remembered for the mode, so that the mode brings it back.
        if (modeItem >= 1 && modeItem <= ModeCount)
            steps_[modeItem] = value;
        return;
    default:
        // 1 (signal reports) and 13 (presets) as every driver; 3, 5 and 8 are accepted without
        // effect.
        TDriverProtocol::systemCommand(id, value);
        return;
    }
}

// ---- ".usr" --------------------------------------------------------------------------------

void TFTDX5000::readUserSettings(const QByteArray& record)
{
    const auto settings = records::decodeRecordLoosely<TFtdxUserSettings>(record);
    for (int k = 1; k <= ModeCount; ++k) {
        const std::int32_t s = settings.Steps[k - 1];
        steps_[k] = s >= 0 && s < TControlTable::kStepCount ? s : TFtdxUserSettings::kDefaultStep;
    }
}

QByteArray TFTDX5000::userSettingsRecord() const
{
    TFtdxUserSettings settings;
    for (int k = 1; k <= ModeCount; ++k)
        settings.Steps[k - 1] = steps_[k];
    return records::encodeRecord(settings);
}

// ---- Answers -------------------------------------------------------------------------------

void TFTDX5000::receiveText(const QString& text)
{
    message(QStringLiteral("FTDX5000: SIn ") + text);
    cutter_.AddBytes(text.toLatin1());
    // Handling an answer may wait, and text that arrives meanwhile comes back here: its
    // answers join the list, and the outer call handles them in order.
    if (handlingAnswers_)
        return;
    handlingAnswers_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset {handlingAnswers_};
    while (!answers_.isEmpty())
        handle(answers_.takeFirst());
}

void TFTDX5000::handle(const QString& text)
{
    const std::optional<Answer> answer = splitAnswer(text);
    if (!answer)
        return;
    message(QStringLiteral("FTDX5000: PR ") + answer->name + u' ' + answer->params);
    const QString& name = answer->name;
    if (name == QLatin1String("PS")) {
        powerAnswer(*answer);
    } else if (name == QLatin1String("ID")) {
        if (const std::optional<int> id = readNumber(answer->params))
            model_ = &modelOfIdentification(*id);
    } else if (name == QLatin1String("FA")) {
        if (const std::optional<int> hz = readNumber(answer->params)) {
            receiverFrequency(*hz);
        }
    } else if (name == QLatin1String("SM")) {
        const std::optional<int> raw = readNumber(QStringView(answer->params).mid(1));
        if (raw && polling)
            signal(signalLevel(*raw));
    } else if (name == QLatin1String("MD")) {
        if (const std::optional<int> item = modeOfAnswer(*answer))
            modeAnswer(*item);
    } else if (const std::optional<ControlReport> report = controlReport(*answer)) {
        notify(ckControl, report->control, report->value);
    }
}

void TFTDX5000::powerAnswer(const Answer& answer)
{
    const std::optional<int> power = readNumber(answer.params);
    if (!power)
        return;
    if (*power == 0) {
        message(QStringLiteral("FTDX5000: PR Power Off"));
        return;
    }
    if (!connectTimer().isActive() || connected)
        return;
    connectTimer().stop();
    connected = true;
    message(QStringLiteral("FTDX5000: Start Message Received"));
    firstContact();
    pace(100);
    then([this] {
        for (const QByteArray& c : setUpCommands())
            send(c);
        for (const QByteArray& c : readAllCommands())
            send(c);
    });
}

void TFTDX5000::modeAnswer(int item)
{
    modeItem = item;
    notify(ckControl, ctlMode, item);
    const int s = steps_[item];
    if (s != lastReportedStep_) {
        notify(ckSystem, snTuningStep, s);
        lastReportedStep_ = s;
    }
}

} // namespace kivo::drivers::ftdx5000
