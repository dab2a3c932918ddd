#include "shell/radio/k4_memchild_model.h"

#include "platform/rtl/number_format.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kivo::radio {

using drivers::TControlBlock;
using drivers::TControlTable;
using drivers::TMemoryChannelRec;

namespace {

// Item numbers run 1..100 whatever the table says.
std::pair<int, int> itemRange(const TControlBlock& b)
{
    const int lo = std::clamp(b.Min, 1, TControlBlock::kItemCount);
    const int hi = std::clamp(b.Max, lo, TControlBlock::kItemCount);
    return {lo, hi};
}

std::pair<int, int> spinRange(const TControlBlock& b) { return {std::min(b.Min, b.Max), std::max(b.Min, b.Max)}; }

QString csvField(const QString& text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

TMemoryLayout TMemoryLayout::from(const TControlTable& table)
{
    TMemoryLayout l;
    l.count = std::clamp(table.memoryCount(), 0, kMaxChannels);
    l.first = std::clamp(table.firstChannel(), 0, kMaxChannels);
    l.labelLength = std::clamp(table.labelLength(), 0, TMemoryChannelRec::kLabelCapacity);
    const int columns = std::clamp(table.columnCount(), 0, TControlTable::kMaxColumns);
    for (int i = 0; i < columns; ++i) {
        const int n = table.columnControl(i);
        const bool named = TControlTable::isControlNumber(n) && table.control(n).inUse();
        l.columns.append({named ? n : 0, table.columnDefault(i)});
    }
    return l;
}

TMemoryChannels::TMemoryChannels(const TControlTable& table)
    : table_(table)
    , layout_(TMemoryLayout::from(table))
{
    // Channels 0 .. F + N, indexed by channel number.
    channels_.resize(layout_.first + layout_.count + 1);
    for (int c = 0; c < channels_.size(); ++c)
        channels_[c] = emptyChannel(c);
}

int TMemoryChannels::columnCount() const
{
    return 2 + (layout_.labelLength > 0 ? 1 : 0) + static_cast<int>(layout_.columns.size());
}

TMemoryChannels::ColumnRole TMemoryChannels::role(int column) const
{
    if (column <= 0)
        return NumberColumn;
    if (column == 1)
        return FreqColumn;
    if (column == 2 && layout_.labelLength > 0)
        return LabelColumn;
    return ValueColumn;
}

int TMemoryChannels::valueIndex(int column) const
{
    const int j = column - (layout_.labelLength > 0 ? 3 : 2);
    return j >= 0 && j < layout_.columns.size() ? j : -1;
}

const TControlBlock* TMemoryChannels::columnControl(int j) const
{
    if (j < 0 || j >= layout_.columns.size() || layout_.columns[j].control == 0)
        return nullptr;
    return &table_.control(layout_.columns[j].control);
}

QStringList TMemoryChannels::captions() const
{
    QStringList c{QStringLiteral(" "), QStringLiteral("Freq")};
    if (layout_.labelLength > 0)
        c << QStringLiteral("Label");
    for (int j = 0; j < layout_.columns.size(); ++j) {
        const TControlBlock* b = columnControl(j);
        c << (b ? b->Name : QString());
    }
    return c;
}

void TMemoryChannels::load(const QByteArray& bytes)
{
    const int whole = static_cast<int>(std::min<qsizetype>(bytes.size() / TMemoryChannelRec::kSize, channels_.size()));
    for (int c = 0; c < whole; ++c) {
        if (auto rec = TMemoryChannelRec::decode(bytes.mid(qsizetype(c) * TMemoryChannelRec::kSize, TMemoryChannelRec::kSize)))
            channels_[c] = *rec;
    }
    edited_.clear();
}

QByteArray TMemoryChannels::bytes() const { return drivers::encodeChannelArray(channels_); }

TMemoryChannelRec& TMemoryChannels::rowChannel(int row)
{
    if (row < 0 || row >= layout_.count)
        throw std::out_of_range("memory row out of range");
    return channels_[channelOf(row)];
}

QString TMemoryChannels::cellText(int row, int column) const
{
    if (row < 0 || row >= layout_.count)
        return {};
    const int c = channelOf(row);
    const TMemoryChannelRec& rec = channels_.at(c);
    switch (role(column)) {
    case NumberColumn:
        return QString::number(c);
    case FreqColumn:
        return rec.Frequency == -1 ? QString() : rtl::formatFloat(QStringLiteral("##,##0.000"), rec.Frequency / 1000.0);
    case LabelColumn:
        return rec.Frequency == -1 ? QString() : rec.Label.trimmed();
    case ValueColumn:
        break;
    }
    const int j = valueIndex(column);
    if (j < 0 || rec.Frequency == -1)
        return {};
    const std::int32_t v = rec.Values[j];
    const TControlBlock* b = columnControl(j);
    if (!b || !drivers::isListKind(b->Kind))
        return QString::number(v);
    return v >= 1 && v <= TControlBlock::kItemCount ? b->itemLabel(v) : QString();
}

TMemoryEditor TMemoryChannels::editor(int row, int column) const
{
    TMemoryEditor e;
    if (row < 0 || row >= layout_.count)
        return e;
    const TMemoryChannelRec& rec = channels_.at(channelOf(row));
    switch (role(column)) {
    case NumberColumn:
        return e;
    case FreqColumn:
        e.kind = TMemoryEditor::Text;
        return e;
    case LabelColumn:
        e.kind = TMemoryEditor::Label;
        e.maxLength = layout_.labelLength;
        return e;
    case ValueColumn:
        break;
    }
    const int j = valueIndex(column);
    if (j < 0)
        return e;
    const TControlBlock* b = columnControl(j);
    const std::int32_t v = rec.Values[j];
    if (b && drivers::isListKind(b->Kind)) {
        const auto [lo, hi] = itemRange(*b);
        e.kind = TMemoryEditor::List;
        e.min = lo;
        e.max = hi;
        for (int k = lo; k <= hi; ++k)
            e.items << b->itemLabel(k);
        // The list starts at item Min: the index is the item number less Min.
        e.current = v >= lo && v <= hi ? v - lo : -1;
        return e;
    }
    e.kind = TMemoryEditor::Spin;
    if (b) {
        std::tie(e.min, e.max) = spinRange(*b);
        e.step = std::max(1, b->Step);
    } else {
        e.min = std::numeric_limits<std::int32_t>::min();
        e.max = std::numeric_limits<std::int32_t>::max();
    }
    e.current = std::clamp(v, e.min, e.max);
    return e;
}

QString TMemoryChannels::setText(int row, int column, const QString& text)
{
    TMemoryChannelRec& rec = rowChannel(row);
    const int c = channelOf(row);
    if (role(column) == LabelColumn) {
        const QString label = text.trimmed().left(layout_.labelLength);
        if (label == rec.Label)
            return {};
        rec.Label = label;
        edited_.insert(c);
        return {};
    }
    if (role(column) != FreqColumn)
        return QStringLiteral("This column is not edited as text");
    QString t = text.trimmed();
    if (t.isEmpty()) {
        if (rec.Frequency != -1) {
            rec = emptyChannel(c);
            edited_.insert(c);
        }
        return {};
    }
    t.remove(u',');
    bool ok = false;
    const double khz = t.toDouble(&ok);
    if (!ok || !std::isfinite(khz))
        return QStringLiteral("'%1' is not a frequency in kHz").arg(text.trimmed());
    const double hz = std::round(khz * 1000.0);
    if (hz <= 0 || !rtl::fitsInt32(hz))
        return QStringLiteral("%1 kHz is out of range").arg(text.trimmed());
    if (rec.Frequency == static_cast<std::int32_t>(hz))
        return {};
    const bool wasEmpty = rec.Frequency == -1;
    rec.Frequency = static_cast<std::int32_t>(hz);
    if (wasEmpty) {
        // A new channel starts with the empty channel's values, its number its own.
        const TMemoryChannelRec blank = emptyChannel(c);
        rec.Channel = c;
        rec.Values = blank.Values;
    }
    edited_.insert(c);
    return {};
}

QString TMemoryChannels::setValue(int row, int column, std::int32_t value)
{
    TMemoryChannelRec& rec = rowChannel(row);
    const int j = valueIndex(column);
    if (role(column) != ValueColumn || j < 0)
        return QStringLiteral("This column holds no value");
    if (rec.Frequency == -1)
        return QStringLiteral("Channel %1 is empty: give it a frequency first").arg(channelOf(row));
    const TMemoryEditor e = editor(row, column);
    if (value < e.min || value > e.max)
        return QStringLiteral("%1 is out of range (%2 to %3)").arg(value).arg(e.min).arg(e.max);
    if (rec.Values[j] != value) {
        rec.Values[j] = value;
        edited_.insert(channelOf(row));
    }
    return {};
}

TMemoryChannelRec TMemoryChannels::emptyChannel(int c) const
{
    TMemoryChannelRec rec;
    rec.Channel = c;
    rec.Frequency = -1;
    for (int j = 0; j < layout_.columns.size(); ++j)
        rec.Values[j] = layout_.columns[j].emptyValue;
    return rec;
}

TMemoryChannelRec TMemoryChannels::clear(int row)
{
    TMemoryChannelRec& rec = rowChannel(row);
    rec = emptyChannel(channelOf(row));
    edited_.insert(channelOf(row));
    return rec;
}

QByteArray TMemoryChannels::memFile() const
{
    QString out;
    auto line = [&out](const QStringList& fields) {
        QStringList quoted;
        for (const QString& f : fields)
            quoted << csvField(f);
        out += quoted.join(u',') + QStringLiteral("\r\n");
    };
    line(captions());
    const int columns = columnCount();
    for (int r = 0; r < layout_.count; ++r) {
        QStringList fields;
        for (int col = 0; col < columns; ++col)
            fields << cellText(r, col);
        line(fields);
    }
    return out.toUtf8();
}

std::optional<QList<QStringList>> TMemoryChannels::readMemFile(const QByteArray& data)
{
    const QString text = QString::fromUtf8(data);
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            if (ch == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += ch;
            }
            continue;
        }
        any = true;
        if (ch == u'"' && field.isEmpty()) {
            quoted = true;
        } else if (ch == u',') {
            row << field;
            field.clear();
        } else if (ch == u'\r' || ch == u'\n') {
            if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else {
            field += ch;
        }
    }
    if (quoted)
        return std::nullopt; // a quote left open
    if (!field.isEmpty() || !row.isEmpty()) {
        row << field;
        rows << row;
    }
    if (!any || rows.isEmpty() || rows.front().size() < 2 || rows.front().at(1) != QLatin1String("Freq"))
        return std::nullopt;
    for (const QStringList& r : rows)
        if (r.size() != rows.front().size())
            return std::nullopt;
    return rows;
}

QString TMemoryChannels::memSuffix(const QString& modelShortName)
{
    return u'_' + modelShortName + QStringLiteral(".mem");
}

QString TMemoryChannels::memFileName(const QString& chosen, const QString& modelShortName)
{
    const QFileInfo info(chosen);
    QString base = info.fileName();
    if (const qsizetype dot = base.lastIndexOf(u'.'); dot > 0)
        base.truncate(dot);
    const QString dir = info.path();
    return (dir == QLatin1String(".") && !chosen.startsWith(QLatin1String("./")) ? QString() : dir + u'/') + base +
           memSuffix(modelShortName);
}

} // namespace kivo::radio
