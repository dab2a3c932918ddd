#include "drivers/kivo_r8ab/r8ab_base.h"

#include "platform/rtl/kivo_exceptions.h"
#include "platform/records/record_fields.h"

#include <QDateTime>
#include <QStringBuilder>

#include <algorithm>

namespace kivo::drivers::r8ab {

namespace {

constexpr int kTimerControls[] = {ctlTimer1On, ctlTimer1Off, ctlTimer2On, ctlTimer2Off};

int timerIndexOfTag(const QString& tag)
{
    static const char* const kTags[] = {"1O", "1F", "2O", "2F"};
    for (int i = 0; i < 4; ++i)
        if (tag == QLatin1String(kTags[i]))
            return i;
    return -1;
}

} // namespace

TR8AB::TR8AB(const QString& instanceName, DriverClock& clock)
    : TDriverProtocol(instanceName, clock)
    , model_(&startModel())
{
    memoryTimer_ = makeTimer([](TDriverProtocol& p) { static_cast<TR8AB&>(p).endReadingMemories(false); });
    memoryTimer_->setSingleShot(true);
}

void TR8AB::setOptions(const Options& options)
{
    model_ = &modelTable(options.model);
    vhf_ = options.vhfConverter;
}

int TR8AB::rememberedStep(int modeItem) const
{
    return modeItem >= 1 && modeItem <= 9 ? steps_[modeItem] : 0;
}

void TR8AB::buildDefaults(TControlTable& table)
{
    table = defaultTable(*model_, vhf_);
}

void TR8AB::tableReady()
{
    // A table saved with the converter says so in its hidden control.
    if (table().control(ctlVhfHidden).Value == 2)
        vhf_ = true;
    // A saved table was built for one model (the options are only offered before it exists):
    // its memory size tells which, so the mode texts fit its mode list even when the
    // receiver's identification names no model.
    for (Model m : {Model::R8A, Model::R8B, Model::R8})
        if (table().memoryCount() == modelTable(m).memoryCount)
            model_ = &modelTable(m);
}

// ---- Writing ------------------------------------------------------------------------------

void TR8AB::writing(const QByteArray& bytes)
{
    QByteArrayView text(bytes);
    while (text.endsWith('\r'))
        text.chop(1);
    message(QStringLiteral("R8AB SS: ") % QLatin1String(text.data(), text.size()));
}

void TR8AB::send(const QString& text)
{
    sendCommand(text.toLatin1());
}

QByteArray TR8AB::pollRequest() const
{
    if (!model_->polled)
        return {};
    return lockItem_ == 1 ? QByteArrayLiteral("RSS") : QByteArrayLiteral("RA");
}

void TR8AB::writeSequence(const QList<Step>& steps)
{
    for (const Step& s : steps) {
        then([this, text = s.text] { send(text); });
        pace(s.waitMs);
    }
}

// ---- Connect and disconnect ----------------------------------------------------------------

void TR8AB::connect()
{
    sizeChannels();
    try {
        notify(ckSystem, snAutoStep, autoStep_ ? 1 : 0);
        message(QStringLiteral("R8AB: First attempt to connect"));
        turnOffOnExit_ = table().control(ctlTurnOffOnExit).Value;
        setClockOnExit_ = table().control(ctlSetClockOnExit).Value;
        startConnectTimer(kConnectTimeoutMs);
        send(QStringLiteral("ID"));
        // The answer normally comes meanwhile; without one, a second attempt.
        after(500, [this] {
            if (!connectTimer().isActive())
                return;
            try {
                message(QStringLiteral("R8AB: Second attempt to connect"));
                send(QStringLiteral("ID"));
            } catch (const std::exception& e) {
                message(describeError(e).message);
            }
        });
    } catch (const std::exception& e) {
        message(describeError(e).message);
    }
}

void TR8AB::closingCommands()
{
    if (readingMemories_) {
        readingMemories_ = false;
        memoryTimer_->stop();
    }
    if (setClockOnExit_ == 2) {
        const QTime utc = QDateTime::currentDateTimeUtc().time();
        send(QStringLiteral("TU") + clockText(utc.hour(), utc.minute(), utc.second()));
        pace(100);
        then([this] {
            const QTime local = QDateTime::currentDateTime().time();
            send(QStringLiteral("TL") + clockText(local.hour(), local.minute(), local.second()));
        });
        pace(100);
    }
    then([this] { send(QStringLiteral("OF")); });
    pace(150);
    then([this] { send(QStringLiteral("LF")); });
    pace(150);
    then([this] {
        if (turnOffOnExit_ == 2)
            send(QStringLiteral("PF"));
    });
}

// ---- Host commands -------------------------------------------------------------------------

void TR8AB::tune(std::int32_t hz)
{
    const std::optional<QString> command = frequencyCommand(hz);
    if (!command)
        throw RangeError(QStringLiteral("%1 Hz is outside the receiver's range").arg(hz));
    sendCommand(command->toLatin1(), CommandRole::Tune);
    frequency = hz;
}

void TR8AB::setMode(std::int32_t item)
{
    if (item < 0 || item > model_->modeLabels.size())
        throw RangeError(QStringLiteral("Mode item %1 is not 0..%2").arg(item).arg(model_->modeLabels.size()));
    const int old = modeItem;
    const int oldItem = items_[ctlMode];
    modeItem = item;
    items_[ctlMode] = item;
    try {
        writeSequence(modeSequence(*model_, old, item));
    } catch (...) {
        // Not sent (the queue is full): the mode stays what it was.
        modeItem = old;
        items_[ctlMode] = oldItem;
        throw;
    }
    reportStepOfMode(item);
}

void TR8AB::reportStepOfMode(int item)
{
    if (!autoStep_ || item < 1 || item > 9)
        return;
    const int s = steps_[item];
    if (s != lastReportedStep_) {
        notify(ckSystem, snTuningStep, s);
        lastReportedStep_ = s;
    }
}

void TR8AB::setLock(int item)
{
    if (item == lockItem_)
        return;
    lockItem_ = item;
    items_[ctlLock] = item;
    for (const QString& c : lockCommands(item))
        send(c);
    notify(ckSystem, snLockControls, lockNotifyValue(item));
}

void TR8AB::setControl(int n, std::int32_t value, std::int32_t)
{
    switch (n) {
    case ctlMode:
        setMode(value);
        return;
    case ctlLock:
        if (value < 1 || value > 2)
            throw RangeError(QStringLiteral("Lock item %1 is not 1..2").arg(value));
        setLock(value);
        return;
    case ctlTurnOffOnExit:
        turnOffOnExit_ = value;
        return;
    case ctlSetClockOnExit:
        setClockOnExit_ = value;
        return;
    default:
        break;
    }
    if (n > ControlCount)
        return; // no such control on these receivers
    const std::optional<ControlCommand> command = controlCommand(n, value, vhf_);
    if (!command)
        throw RangeError(QStringLiteral("Value %1 is not an item of control %2").arg(value).arg(n));
    items_[n] = value;
    for (int i = 0; i < 4; ++i)
        if (kTimerControls[i] == n)
            timerValues_[i] = static_cast<std::uint32_t>(value);
    for (const QString& text : command->texts) {
        if (command->immediate)
            sendNow(text.toLatin1());
        else
            send(text);
    }
}

void TR8AB::systemCommand(std::int32_t id, std::int32_t value)
{
    switch (id) {
    case scSignalReports:
        polling = value == 1 && model_->polled;
        return;
    case scTuningStep:
        TDriverProtocol::systemCommand(id, value);
        if (modeItem >= 1 && modeItem <= 9)
            steps_[modeItem] = value;
        return;
    case scAutoStep:
        autoStep_ = value == 1;
        return;
    case scListeningPreset:
        listeningPreset(value);
        return;
    case scReadMemories:
        // After what the driver is still writing (the connect's status reads, channels).
        then([this] { startReadingMemories(); });
        return;
    default:
        return; // 5 is accepted without effect here
    }
}

int TR8AB::controlItem(int control) const
{
    return items_[control] > 0 ? items_[control] : 1;
}

void TR8AB::listeningPreset(std::int32_t value)
{
    switch (value) {
    case 0:
        notify(ckSystem, snPresetAnswer, PresetAnswerValue);
        return;
    case 1:
        preset_ = {modeItem, controlItem(ctlAgc), controlItem(ctlFilter), frequency};
        setMode(1);
        setControl(ctlAgc, 1, ckItemLabel);
        setControl(ctlFilter, 4, ckItemLabel);
        return;
    case 2:
        setMode(preset_.mode);
        setControl(ctlAgc, preset_.agc, ckItemLabel);
        setControl(ctlFilter, preset_.filter, ckItemLabel);
        tune(preset_.frequency);
        return;
    default:
        return;
    }
}

QString TR8AB::modelText() const
{
    return QLatin1String(model_->modelText) + u'\r'
        + (firmware_.isEmpty() ? QStringLiteral("Firmware not available") : QStringLiteral("Firmware ") + firmware_);
}

// ---- ".usr" --------------------------------------------------------------------------------

void TR8AB::readUserSettings(const QByteArray& record)
{
    const auto settings = records::decodeRecordLoosely<TR8UserSettings>(record);
    for (int k = 1; k <= 9; ++k) {
        const std::int32_t s = settings.Steps[k - 1];
        steps_[k] = s >= 0 && s < TControlTable::kStepCount ? s : 0;
    }
    autoStep_ = settings.AutoStep == 1;
}

QByteArray TR8AB::userSettingsRecord() const
{
    TR8UserSettings settings;
    for (int k = 1; k <= 9; ++k)
        settings.Steps[k - 1] = steps_[k];
    settings.AutoStep = autoStep_ ? 1 : 0;
    return records::encodeRecord(settings);
}

// ---- Replies -------------------------------------------------------------------------------

void TR8AB::receiveText(const QString& text)
{
    cutter_.append(text);
    // Handling a reply may wait, and data that arrives meanwhile comes back here: it joins the
    // text still to cut, and the outer call handles it in order.
    if (handlingReplies_)
        return;
    handlingReplies_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset {handlingReplies_};
    while (const std::optional<QString> cut = cutter_.next())
        if (const std::optional<Reply> reply = classifier_.classify(*cut))
            handle(*reply);
}

void TR8AB::handle(const Reply& reply)
{
    message(QStringLiteral("R8AB PR: ") % reply.tag % reply.body);
    // Every tag has two letters; compared by hand, as it runs with every reply.
    const QString& tag = reply.tag;
    const auto is = [&tag](char16_t first, char16_t second) { return tag.size() == 2 && tag[0] == first && tag[1] == second; };
    if (is(u'I', u'D')) {
        identification(reply.body);
    } else if (is(u'R', u'S')) {
        reportSignal(reply.body);
    } else if (is(u'R', u'M')) {
        applyStatus(reply.body);
    } else if (is(u'R', u'F')) {
        reportFrequency(reply.body);
    } else if (is(u'R', u'A')) {
        if (readingMemories_) {
            channelReceived(reply.body);
            return;
        }
        const QStringView body(reply.body);
        applyStatus(body.mid(4, 5));
        reportFrequency(body.mid(9, 14));
        reportSignal(body.mid(32, 2));
    } else if (const int t = timerIndexOfTag(tag); t >= 0) {
        timerValues_[t] = timerValue(reply.body);
        notify(ckSettings, kTimerControls[t], static_cast<std::int32_t>(timerValues_[t]));
    }
}

void TR8AB::identification(const QString& body)
{
    firmware_ = body;
    if (const std::optional<Model> m = modelFromIdentification(body); m && *m != model_->model) {
        // The receiver knows its model better than the options did: its mode list, mode map,
        // memory size and line settings replace the ones in the table, and the host reads the
        // table again so that its controls offer the receiver's items.
        model_ = &modelTable(*m);
        applyModel(table(), *model_, vhf_);
        sizeChannels();
        notify(ckSystem, snControlsChanged, 0);
    }
    if (!connectTimer().isActive())
        return;
    firstContact();
    if (!model_->givesSignal)
        notify(ckSystem, snNoSignal, 0);
    then([this] { send(QStringLiteral("PO")); });
    pace(100);
    then([this] {
        setLock(1);
        notify(ckControl, ctlLock, lockItem_);
    });
    pace(50);
    for (const char* c : {"RA", "T1O", "T1F", "T2O", "T2F"}) {
        then([this, c] { send(QLatin1String(c)); });
        pace(20);
    }
}

void TR8AB::applyStatus(QStringView text)
{
    const std::optional<Status> s = decodeStatus(text, *model_);
    if (!s)
        return;
    sync_ = s->sync;
    furtherFlag_ = s->further;
    const std::pair<int, int> reports[] = {{ctlNb, s->nb},     {ctlAgc, s->agc},     {ctlAnt, s->ant},
                                           {ctlGain, s->gain}, {ctlNotch, s->notch}, {ctlVfo, s->vfo}};
    for (const auto& [control, item] : reports) {
        items_[control] = item;
        notify(ckControl, control, item);
    }
    items_[ctlDisplayRes] = s->displayRes;
    notify(ckSettings, ctlDisplayRes, s->displayRes);
    items_[ctlFilter] = s->filter;
    notify(ckControl, ctlFilter, s->filter);
    items_[ctlMode] = s->mode;
    notify(ckControl, ctlMode, s->mode);
    modeItem = s->mode;
    reportStepOfMode(s->mode);
}

void TR8AB::reportFrequency(QStringView text)
{
    const std::optional<std::int32_t> hz = frequencyFromText(text);
    if (!hz)
        return;
    receiverFrequency(*hz);
}

void TR8AB::reportSignal(QStringView hex)
{
    const std::optional<int> raw = hexReading(hex);
    if (raw && polling)
        signal(signalLevel(*raw));
}

// ---- Memory channels -----------------------------------------------------------------------

void TR8AB::sizeChannels()
{
    const MemoryLayout layout = MemoryLayout::of(table());
    TMemoryChannelRec empty;
    empty.Frequency = 0;
    channels_ = QList<TMemoryChannelRec>(layout.arraySize(), empty);
}

QByteArray TR8AB::allMemories() const
{
    return encodeChannelArray(channels_);
}

QByteArray TR8AB::memory(std::int32_t index) const
{
    if (index < 0 || index >= channels_.size())
        throw RangeError(QStringLiteral("Channel %1 is not 0..%2").arg(index).arg(channels_.size() - 1));
    return channels_[index].encode();
}

void TR8AB::startReadingMemories()
{
    if (readingMemories_)
        return;
    const MemoryLayout layout = MemoryLayout::of(table());
    if (layout.count == 0)
        return;
    if (channels_.size() != layout.arraySize())
        sizeChannels();
    const MemoryReading& r = model_->memoryReading;
    readingMemories_ = true;
    nextChannel_ = layout.firstChannel;
    pollingBeforeReading_ = polling;
    timerBeforeReading_ = commandTimer().isActive();
    polling = false;
    message(QStringLiteral("R8AB: Reading memory channels"));
    if (r.stopsTimer) {
        stopCommandTimer();
        for (const QString& c : r.start)
            sendNow(c.toLatin1());
    } else {
        for (const QString& c : r.start)
            send(c);
    }
    memoryTimer_->start(kMemoryReadTimeoutMs);
}

void TR8AB::channelReceived(QStringView body)
{
    const MemoryLayout layout = MemoryLayout::of(table());
    const std::optional<TMemoryChannelRec> rec = channelFromReply(body, *model_, layout);
    if (!rec)
        return;
    memoryTimer_->start(kMemoryReadTimeoutMs);
    const int c = rec->Channel;
    if (c >= 0 && c < channels_.size())
        channels_[c] = *rec;
    // A channel that came before (a status reply still on its way when the reading began)
    // neither asks for the next channel nor ends the reading.
    if (c < nextChannel_)
        return;
    nextChannel_ = c + 1;
    if (c % 10 == 0)
        notify(ckSystem, snMemoryProgress, c);
    if (c < layout.lastChannel()) {
        if (!model_->memoryReading.next.isEmpty())
            write(model_->memoryReading.next.toLatin1());
        return;
    }
    endReadingMemories(true);
}

void TR8AB::endReadingMemories(bool complete)
{
    if (!readingMemories_)
        return;
    readingMemories_ = false;
    memoryTimer_->stop();
    if (!complete)
        message(QStringLiteral("R8AB: No memory channel came for %1 ms; reading ended before channel %2")
                    .arg(kMemoryReadTimeoutMs)
                    .arg(nextChannel_));
    if (timerBeforeReading_ && !commandTimer().isActive())
        startCommandTimer();
    for (const QString& c : model_->memoryReading.end)
        send(c);
    polling = pollingBeforeReading_;
    notify(ckSystem, snMemoriesRead, 3);
}

void TR8AB::writeChannel(const TMemoryChannelRec& channel)
{
    const QStringList commands = channel.Frequency > 0
        ? channelCommands(channel, *model_, MemoryLayout::of(table()), vhf_)
        : QStringList {eraseCommand(channel.Channel)};
    if (commands.isEmpty())
        return;
    // Written at once, past the queue: a thousand channels would not fit it.
    then([this, commands] {
        for (const QString& c : commands)
            sendNow(c.toLatin1());
    });
    pace(kChannelWriteMs);
}

void TR8AB::setAllMemories(const QByteArray& bytes)
{
    if (readingMemories_)
        throw OperationError(QStringLiteral("The memory channels are being read"));
    const MemoryLayout layout = MemoryLayout::of(table());
    if (channels_.size() != layout.arraySize())
        sizeChannels();
    // Whole records only; with fewer the rest of the array keeps its records.
    const qsizetype records = std::min<qsizetype>(bytes.size() / TMemoryChannelRec::kSize, channels_.size());
    for (qsizetype i = 0; i < records; ++i)
        if (auto rec = TMemoryChannelRec::decode(bytes.mid(i * TMemoryChannelRec::kSize, TMemoryChannelRec::kSize)))
            channels_[i] = *rec;
    // The writing goes on on the driver's timer; the host learns its end from snBusy.
    then([this] {
        pollingBeforeWriting_ = polling;
        polling = false;
        sendNow(EraseAllCommand);
        notify(ckSystem, snBusy, BusyStarts);
    });
    pace(kChannelWriteMs);
    const auto end = [this] {
        polling = pollingBeforeWriting_;
        notify(ckSystem, snBusy, BusyEnds);
    };
    try {
        for (int c = layout.firstChannel; c <= layout.lastChannel(); ++c) {
            const TMemoryChannelRec& rec = channels_[c];
            // A record stored under another number than its index is written under its index.
            if (rec.Frequency > 0) {
                TMemoryChannelRec at = rec;
                at.Channel = c;
                writeChannel(at);
            }
            if (c % 10 == 0)
                then([this, c] { notify(ckSystem, snMemoryProgress, c); });
        }
    } catch (...) {
        then(end);
        throw;
    }
    then(end);
}

void TR8AB::setMemory(const QByteArray& record)
{
    const std::optional<TMemoryChannelRec> rec = TMemoryChannelRec::decode(record);
    if (!rec)
        throw RangeError(QStringLiteral("A channel record has %1 bytes, not %2").arg(record.size()).arg(TMemoryChannelRec::kSize));
    if (!MemoryLayout::of(table()).holds(rec->Channel))
        throw RangeError(QStringLiteral("Channel %1 is not a channel of this receiver").arg(rec->Channel));
    if (readingMemories_)
        throw OperationError(QStringLiteral("The memory channels are being read"));
    channels_[rec->Channel] = *rec;
    writeChannel(*rec);
}

} // namespace kivo::drivers::r8ab
