#include "drivers/kivo_r8ab/r8ab_memory.h"

#include <algorithm>

namespace kivo::drivers::r8ab {

namespace {

int bounded(int value, int low, int high)
{
    return std::clamp(value, low, high);
}

// The item that a channel's status gives control `control`; nothing for a control that the
// status does not carry.
std::optional<int> statusItem(int control, const Status& s)
{
    switch (control) {
    case ctlAgc: return s.agc;
    case ctlAnt: return s.ant;
    case ctlFilter: return s.filter;
    case ctlMode: return s.mode;
    case ctlNb: return s.nb;
    case ctlNotch: return s.notch;
    case ctlGain: return s.gain;
    case ctlVfo: return s.vfo;
    case ctlMemSynchHidden: return s.sync ? 2 : 1;
    case ctlMemLockHidden: return s.further ? 2 : 1;
    default: return std::nullopt;
    }
}

QStringList modeCommands(const ModelTable& model, int item)
{
    if (item < 1 || item > model.modeLabels.size())
        return {};
    const int code = model.modeCodes[item];
    const QString text = QLatin1String(model.modeTexts[item]);
    if (code < CodeAmSync)
        return {text, QStringLiteral("SF")};
    QStringList c {QStringLiteral("M6"), QStringLiteral("SO")};
    if (code > CodeAmSync)
        c << text;
    return c;
}

QString channelDigits(int channel)
{
    return QStringLiteral("%1").arg(channel, 3, 10, QLatin1Char('0'));
}

} // namespace

MemoryLayout MemoryLayout::of(const TControlTable& table)
{
    MemoryLayout l;
    l.firstChannel = bounded(table.firstChannel(), 0, kMaxChannels);
    l.count = bounded(table.memoryCount(), 0, kMaxChannels);
    l.labelLength = bounded(table.labelLength(), 0, TMemoryChannelRec::kLabelCapacity);
    const int columns = bounded(table.columnCount(), 0, std::min(TControlTable::kMaxColumns, TMemoryChannelRec::kValueCount));
    for (int i = 0; i < columns; ++i) {
        const int control = table.columnControl(i);
        l.columns << (TControlTable::isControlNumber(control) ? control : 0);
        const int item = table.columnDefault(i);
        l.defaults << (item >= 0 && item <= TControlBlock::kItemCount ? item : 0);
    }
    return l;
}

std::optional<TMemoryChannelRec> channelFromReply(QStringView body, const ModelTable& model, const MemoryLayout& layout)
{
    if (body.size() < 31)
        return std::nullopt;
    const QStringView number = body.left(3);
    if (!std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    TMemoryChannelRec rec;
    rec.Channel = number.toInt();
    const std::optional<std::int32_t> hz = frequencyFromText(body.mid(9, 14));
    const std::optional<Status> status = decodeStatus(body.mid(4, 5), model);
    if (!hz || !status)
        return rec; // an empty channel
    rec.Frequency = *hz;
    QString label = body.mid(24, std::min<qsizetype>(7, layout.labelLength)).toString();
    while (label.endsWith(u' '))
        label.chop(1);
    rec.Label = label;
    for (int i = 0; i < layout.columns.size(); ++i)
        rec.Values[i] = statusItem(layout.columns[i], *status).value_or(layout.defaults[i]);
    return rec;
}

QStringList channelCommands(const TMemoryChannelRec& channel, const ModelTable& model, const MemoryLayout& layout,
                            bool vhfConverter)
{
    if (channel.Frequency <= 0 || !layout.holds(channel.Channel))
        return {};
    const std::optional<QString> tune = frequencyCommand(channel.Frequency);
    if (!tune)
        return {};
    QStringList c;
    for (int i = 0; i < layout.columns.size(); ++i)
        if (layout.columns[i] == ctlMode)
            c << modeCommands(model, channel.Values[i]);
    c << *tune;
    for (int i = 0; i < layout.columns.size(); ++i) {
        const int control = layout.columns[i];
        if (control == ctlMode || control == ctlVfo || control == 0)
            continue;
        if (const std::optional<ControlCommand> command = controlCommand(control, channel.Values[i], vhfConverter))
            c << command->texts;
    }
    c << QStringLiteral("PR") << channelDigits(channel.Channel);
    return c;
}

QString eraseCommand(int channel)
{
    return QStringLiteral("EC") + channelDigits(channel);
}

} // namespace kivo::drivers::r8ab
