#include "drivers/common/control_table.h"

#include "platform/rtl/kivo_exceptions.h"
#include "platform/records/record_fields.h"
#include "platform/rtl/number_format.h"
#include "platform/serial/serial_line.h"

#include <algorithm>
#include <cmath>

namespace kivo::drivers {

using records::RecordReader;
using records::RecordWriter;

// ---- TSerialSettings ---------------------------------------------------------------------

TSerialSettings TSerialSettings::fromBytes(std::array<std::uint8_t, kSize> b)
{
    return {b[0], b[1], b[2], b[3], b[4], b[5], b[6]};
}

std::array<std::uint8_t, TSerialSettings::kSize> TSerialSettings::toBytes() const
{
    return {Baud, DataBits, StopBits, Parity, DTRControl, FlowControl, RTSControl};
}

int TSerialSettings::baudRate() const
{
    return serial::baudRateOf(Baud);
}

bool TSerialSettings::valid() const
{
    return Baud <= 14 && DataBits <= 4 && StopBits <= 2 && Parity <= 4 && DTRControl <= 2 && FlowControl <= 3 && RTSControl <= 3;
}

template <class F, class R>
void TSerialSettings::fields(F& f, R& r)
{
    f(r.Baud);
    f(r.DataBits);
    f(r.StopBits);
    f(r.Parity);
    f(r.DTRControl);
    f(r.FlowControl);
    f(r.RTSControl);
}

// ---- TControlBlock -----------------------------------------------------------------------

QString rangeValueText(std::int32_t value, std::int32_t min, std::int32_t max, bool percent, std::int32_t scale,
                       std::int32_t decimals)
{
    if (percent) {
        const double share = max == min ? 0.0 : 100.0 * (double(value) - min) / (double(max) - min);
        return QString::number(rtl::roundHalfEven(share)) + QLatin1Char('%');
    }
    if (scale > 0) {
        const int places = std::clamp(decimals, 0, 9);
        return rtl::formatFloat(QStringLiteral("###0.") + QString(places, QLatin1Char('0')), value / std::pow(10.0, std::min(scale, 9)));
    }
    return QString::number(value);
}

namespace {
void checkItem(int k)
{
    if (k < 1 || k > TControlBlock::kItemCount)
        throw RangeError(QStringLiteral("Item %1 is not an item number 1..%2").arg(k).arg(TControlBlock::kItemCount));
}
} // namespace

TControlBlock TControlBlock::itemList(const QString& name, const QStringList& labels)
{
    TControlBlock b;
    b.Name = name;
    b.Kind = ckItemLabel;
    b.Enabled = 1;
    for (int k = 0; k < labels.size(); ++k)
        b.itemLabel(k + 1) = labels[k];
    b.Value = b.PrevValue = 1;
    b.Step = 1;
    b.Min = 1;
    b.Max = static_cast<std::int32_t>(labels.size());
    return b;
}

QString& TControlBlock::itemLabel(int k)
{
    checkItem(k);
    return ItemLabels[k - 1];
}
const QString& TControlBlock::itemLabel(int k) const
{
    checkItem(k);
    return ItemLabels[k - 1];
}
std::int32_t& TControlBlock::itemValue(int k)
{
    checkItem(k);
    return ItemValues[k - 1];
}
std::int32_t TControlBlock::itemValue(int k) const
{
    checkItem(k);
    return ItemValues[k - 1];
}

template <class F, class R>
void TControlBlock::fields(F& f, R& r)
{
    f.shortString(r.Name, kNameCapacity);
    f(r.Kind);
    f(r.HostButtonId);
    f(r.HostMenuId);
    f(r.Multi);
    f(r.Enabled);
    f.shortStrings(r.ItemLabels, kNameCapacity);
    f(r.ItemValues);
    f(r.Value);
    f(r.PrevValue);
    f(r.Step);
    f(r.Min);
    f(r.Max);
    f(r.Scale);
    f(r.Decimals);
    f(r.Percent);
    f(r.ActiveLink);
    f(r.LinkOwner);
    f(r.Links);
    f(r.Dependencies);
    f(r.Settings);
    f(r.Parent);
    f(r.Hidden);
}

void TControlBlock::write(RecordWriter& w) const
{
    records::writeRecord(w, *this);
}

TControlBlock TControlBlock::read(RecordReader& r)
{
    TControlBlock b;
    records::readRecord(r, b);
    return b;
}

QString TControlBlock::displayText() const
{
    const QString prefix = Name + QLatin1Char(' ');
    const bool item = Value >= 1 && Value <= kItemCount;
    switch (Kind) {
    case ckRange:
        return prefix + rangeValueText(Value, Min, Max, Percent == 1, Scale, Decimals);
    case ckItemLabel:
    case ckItemValueByLabel:
        return prefix + (item ? ItemLabels[Value - 1] : QString());
    case ckItemValue:
        return prefix + (item ? QString::number(ItemValues[Value - 1]) : QString());
    default:
        return Name;
    }
}

// ---- TControlTable -----------------------------------------------------------------------

TControlBlock& TControlTable::control(int n)
{
    if (!isControlNumber(n))
        throw RangeError(QStringLiteral("Control %1 is not a control number 1..%2").arg(n).arg(kBlockCount));
    return Blocks[n - 1];
}

const TControlBlock& TControlTable::control(int n) const
{
    return const_cast<TControlTable*>(this)->control(n);
}

std::int32_t TControlTable::modeMap(int g) const
{
    if (g < 0 || g > 12)
        throw RangeError(QStringLiteral("Mode %1 is not a generic mode 0..12").arg(g));
    return Layout[g];
}

void TControlTable::setModeMap(int g, std::int32_t item)
{
    if (g < 1 || g > 12)
        throw RangeError(QStringLiteral("Mode %1 is not a generic mode 1..12").arg(g));
    Layout[kModeMap + g - 1] = item;
}

int TControlTable::genericModeOf(std::int32_t item) const
{
    // "None" has no item: a mode item not known yet (0) is "None", never the first generic
    // mode that this receiver lacks.
    if (item == 0)
        return 0;
    for (int g = 1; g <= 12; ++g)
        if (Layout[g] == item)
            return g;
    return 0;
}

std::array<bool, TControlTable::kBlockCount + 1> TControlTable::enabledControls() const
{
    std::array<bool, kBlockCount + 1> enabled{};
    for (int n = 1; n <= kBlockCount; ++n)
        enabled[n] = Blocks[n - 1].Enabled != 0 || Blocks[n - 1].LinkOwner > 0;
    for (int c = 1; c <= kBlockCount; ++c) {
        const int p = Blocks[c - 1].Parent;
        if (!isControlNumber(p) || !isListKind(Blocks[p - 1].Kind))
            continue;
        const TControlBlock& parent = Blocks[p - 1];
        const int k = parent.Value;
        bool listed = false;
        if (k >= 1 && k <= TControlBlock::kItemCount)
            for (std::int32_t d : parent.Dependencies[k - 1])
                listed = listed || d == c;
        enabled[c] = listed;
    }
    return enabled;
}

int TControlTable::namedCount() const
{
    int n = 0;
    for (const TControlBlock& b : Blocks)
        if (b.inUse())
            ++n;
    return n;
}

namespace {
bool controlRef(std::int32_t n) { return n >= 0 && n <= TControlTable::kBlockCount; }
} // namespace

QString differentControls(const TControlTable& table, const TControlTable& reference)
{
    for (int n = 1; n <= TControlTable::kBlockCount; ++n) {
        const TControlBlock& b = table.control(n);
        const TControlBlock& r = reference.control(n);
        if (b.Name == r.Name && (b.Kind == r.Kind || !r.inUse()))
            continue;
        const auto describe = [](const TControlBlock& c) {
            return c.inUse() ? QStringLiteral("\"%1\" of kind %2").arg(c.Name).arg(c.Kind) : QStringLiteral("none");
        };
        return QStringLiteral("control %1 is %2 where this driver has %3").arg(n).arg(describe(b), describe(r));
    }
    return QString();
}

QString TControlTable::problem() const
{
    if (ControlCount < 0 || ControlCount > kBlockCount)
        return QStringLiteral("control count %1 out of range").arg(ControlCount);
    for (int n = 1; n <= kBlockCount; ++n)
        if (Blocks[n - 1].inUse() != (n <= ControlCount))
            return QStringLiteral("control %1 does not match the control count %2").arg(n).arg(ControlCount);
    if (StepIndex < 0 || StepIndex >= kStepCount)
        return QStringLiteral("step index %1 out of range").arg(StepIndex);
    if (!controlRef(ButtonControl) || !controlRef(AuxControl))
        return QStringLiteral("button control %1 or aux control %2 out of range").arg(ButtonControl).arg(AuxControl);
    for (int n = 1; n <= ControlCount; ++n) {
        const TControlBlock& b = Blocks[n - 1];
        const QString where = QStringLiteral("control %1: ").arg(n);
        if (b.Kind >= ControlKindCount)
            return where + QStringLiteral("kind %1 unknown").arg(b.Kind);
        if (isListKind(b.Kind)) {
            const auto item = [](std::int32_t v) { return v >= 0 && v <= TControlBlock::kItemCount; };
            if (!item(b.Min) || !item(b.Max) || !item(b.Value) || !item(b.PrevValue))
                return where + QStringLiteral("item numbers out of range");
        }
        if (b.Scale < 0 || b.Scale > 9 || b.Decimals < 0 || b.Decimals > 9)
            return where + QStringLiteral("display scale or decimals out of range");
        if (b.ActiveLink < 0 || b.ActiveLink > TControlBlock::kLinkCount)
            return where + QStringLiteral("active link %1 out of range").arg(b.ActiveLink);
        if (!controlRef(b.LinkOwner) || !controlRef(b.Parent))
            return where + QStringLiteral("link owner or parent out of range");
        for (std::int32_t l : b.Links)
            if (!controlRef(l))
                return where + QStringLiteral("link %1 out of range").arg(l);
        for (const auto& row : b.Dependencies)
            for (std::int32_t d : row)
                if (!controlRef(d))
                    return where + QStringLiteral("dependency %1 out of range").arg(d);
    }
    if (!SerialSettings.valid())
        return QStringLiteral("serial settings out of range");
    for (int g = 1; g <= 12; ++g)
        if (Layout[g] < 0 || Layout[g] > TControlBlock::kItemCount)
            return QStringLiteral("mode map entry %1 out of range").arg(g);
    if (memoryCount() < 0 || memoryCount() > 10000 || firstChannel() < 0 || firstChannel() > 10000)
        return QStringLiteral("memory layout out of range");
    if (columnCount() < 0 || columnCount() > kMaxColumns || labelLength() < 0 || labelLength() > 32)
        return QStringLiteral("memory columns out of range");
    for (int i = 0; i < kMaxColumns; ++i)
        if (!controlRef(columnControl(i)))
            return QStringLiteral("memory column %1 names no control").arg(i);
    for (int i = 0; i < kMaxColumns; ++i)
        if (columnDefault(i) < 0 || columnDefault(i) > TControlBlock::kItemCount)
            return QStringLiteral("memory column %1 default item out of range").arg(i);
    return {};
}

template <class F, class R>
void TControlTable::fields(F& f, R& r)
{
    f(r.Frequency);
    f(r.StepIndex);
    f(r.ButtonControl);
    f(r.AuxControl);
    f(r.ControlCount);
    f(r.Blocks);
    f(r.SerialSettings);
    f(r.Layout);
    f(r.Reserved);
}

QByteArray TControlTable::encode() const
{
    return records::encodeRecord(*this);
}

std::optional<TControlTable> TControlTable::decode(const QByteArray& data)
{
    return records::decodeRecord<TControlTable>(data);
}

std::optional<std::int32_t> presetOf(std::span<const TControlPreset> presets, int control)
{
    for (const TControlPreset& p : presets)
        if (p.control == control)
            return p.value;
    return std::nullopt;
}

} // namespace kivo::drivers
