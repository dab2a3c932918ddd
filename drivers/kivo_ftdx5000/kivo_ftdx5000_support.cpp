#include "drivers/kivo_ftdx5000/kivo_ftdx5000_support.h"

#include "drivers/common/signal_level.h"

#include <algorithm>
#include <limits>

namespace kivo::drivers::ftdx5000 {

namespace {

// None of the radios needs more of its port than the line settings: the primary port as the
// user's setting chooses, plain writes.
const ModelTable kModels[] = {
    {Model::FTDX3000, "FTDX3000", {0, 0, 0}, {}},
    {Model::FT950, "FT950", {310, 0, 0}, {}},
    {Model::FT2000, "FT2000", {251, 252, 0}, {}},
    {Model::FTDX5000, "FTDX5000", {362, 0, 0}, {}},
    {Model::FTDX9000, "FTDX9000", {101, 102, 103}, {}},
};

// The radios' mode codes, by mode item 1..12.
constexpr char kModeCodes[] = "123456789ABC";

// A list control: its items and, where it writes one, its command: the prefix followed by the
// code of the selected item.
struct ListControl {
    int control;
    const char* name;
    QStringList items;
    const char* prefix; // nullptr: no command of this kind
    const char* codes;  // by item 1..n
    bool panel;
    bool settings;
};

const QList<ListControl>& listControls()
{
    static const QList<ListControl> controls = {
        {ctlMode, "Mode",
         {"LSB", "USB", "CW", "FM", "AM", "FSK", "CW-R", "PKT-L", "FSK-R", "PKT-FM", "FM-N", "PKT=U"},
         nullptr, nullptr, true, false},
        {ctlAgc, "AGC", {"Auto", "Slow", "Mid", "Fast", "Off"}, "GT0", "43210", true, false},
        {ctlWidth, "Width", {"Norm", "Narr"}, "NA0", "01", true, false},
        {ctlPre, "Pre", {"IPO", "Amp 1", "Amp 2"}, "PA0", "012", true, false},
        {ctlAtten, "Atten", {"Off", "6", "12", "18"}, "RA0", "0123", true, false},
        {ctlBc, "BC", {"Off", "On"}, "BC0", "01", true, false},
        {ctlNr, "NR", {"Off", "On"}, "NR0", "01", true, false},
        {ctlNb, "NB", {"Off", "On", "Wide"}, "NB0", "012", true, false},
        {ctlAnt, "Ant", {"1", "2"}, "AN0", "12", true, false},
        {ctlOffOnExit, "Off On Exit", {"No", "Yes"}, nullptr, nullptr, false, true},
        {ctlLock, "Lock", {"On", "Off"}, nullptr, nullptr, true, false},
    };
    return controls;
}

// A range control and its command: the prefix followed by the level in `digits` digits (with
// a sign first where the control is signed).
struct RangeControl {
    int control;
    const char* name;
    std::int32_t min, max, step, initial;
    bool percent;
    int parent;
    const char* prefix;
    int digits;
    bool isSigned;
};

constexpr RangeControl kRangeControls[] = {
    {ctlVol, "Vol", 0, 255, 5, 0, true, 0, "AG0", 3, false},
    {ctlGain, "Gain", 0, 255, 5, 255, true, 0, "RG0", 3, false},
    {ctlShift, "Shift", -1000, 1000, 20, 0, false, 0, "IS0", 4, true},
    {ctlSq, "SQ", 0, 255, 5, 0, true, 0, "SQ0", 3, false},
    {ctlNbLevel, "NB Level", 0, 255, 5, 0, true, ctlNb, "NL0", 3, false},
    {ctlNrLevel, "NR Level", 0, 15, 1, 0, false, ctlNr, "RL0", 2, false},
};

// Which items of a list control enable which dependent control.
struct Dependency {
    int control;
    int item;
    int dependant;
};
constexpr Dependency kDependencies[] = {
    {ctlNr, 2, ctlNrLevel},
    {ctlNb, 2, ctlNbLevel},
    {ctlNb, 3, ctlNbLevel},
};

// Generic modes 1..12 to mode items: the AM modes to "AM", USB and Fax to "USB", LSB to
// "LSB", ISB none, Data to "FSK", CW to "CW", FM to "FM-N", WFM to "FM".
constexpr std::array<int, 13> kModeMap = {0, 5, 5, 5, 5, 2, 1, 0, 6, 2, 3, 11, 4};

constexpr std::array<std::uint8_t, 7> kSerial = {5, 4, 0, 0, 0, 1, 1};

// How an answer's number becomes an item of its control.
using ItemRule = int (*)(int v);
int nextItem(int v) { return v + 1; }
int nextItemOfOff(int v) { return v <= 1 ? v + 1 : 0; } // only "off" and "on" are reported
int agcItem(int v) { return 5 - std::min(v, 4); }       // 4 and above are the automatic settings
int antennaItem(int v) { return v; }                     // the radios name their antennas 1 and 2

struct ListAnswer {
    const char* name;
    int control;
    ItemRule item;
};
constexpr ListAnswer kListAnswers[] = {
    {"GT", ctlAgc, agcItem},        {"NA", ctlWidth, nextItem}, {"PA", ctlPre, nextItemOfOff},
    {"RA", ctlAtten, nextItem},     {"BC", ctlBc, nextItem},    {"NR", ctlNr, nextItem},
    {"NB", ctlNb, nextItemOfOff},   {"AN", ctlAnt, antennaItem},
};

struct RangeAnswer {
    const char* name;
    int control;
};
constexpr RangeAnswer kRangeAnswers[] = {
    {"AG", ctlVol}, {"RG", ctlGain}, {"IS", ctlShift}, {"SQ", ctlSq}, {"NL", ctlNbLevel}, {"RL", ctlNrLevel},
};

constexpr TControlPreset kPresets[] = {{ctlVol, 0}, {ctlGain, 255}, {ctlSq, 0}, {ctlShift, 0}, {ctlNbLevel, 0}, {ctlNrLevel, 0}};

const MeterTable kSmeter = {0, 2, 5, 16, 25, 37, 48, 66, 85, 100, 112, 125, 140, 158, 193, 225};

const ListControl* listControl(int control)
{
    for (const ListControl& c : listControls())
        if (c.control == control)
            return &c;
    return nullptr;
}

const RangeControl* rangeControl(int control)
{
    for (const RangeControl& c : kRangeControls)
        if (c.control == control)
            return &c;
    return nullptr;
}

// Whether control n takes the value: an item of a list, a level within a range.
bool takes(int control, std::int32_t value)
{
    if (const ListControl* l = listControl(control))
        return value >= 1 && value <= l->items.size();
    if (const RangeControl* r = rangeControl(control))
        return value >= r->min && value <= r->max;
    return false;
}

QByteArray digits(std::int64_t value, int width)
{
    return QByteArray::number(value).rightJustified(width, '0');
}

} // namespace

const ModelTable& modelTable(Model model)
{
    for (const ModelTable& m : kModels)
        if (m.model == model)
            return m;
    return kModels[0];
}

const ModelTable& modelOfIdentification(int id)
{
    for (const ModelTable& m : kModels)
        for (int known : m.identifiers)
            if (known != 0 && known == id)
                return m;
    return kModels[0];
}

TControlTable defaultTable()
{
    TControlTable t;
    t.Frequency = TControlTable::kDefaultFrequency;
    t.StepIndex = 0;
    t.ButtonControl = 1;
    t.AuxControl = ctlVol;
    for (const ListControl& c : listControls()) {
        TControlBlock& b = t.control(c.control);
        b = TControlBlock::itemList(QLatin1String(c.name), c.items);
        b.Enabled = c.panel ? 1 : 0;
        b.Settings = c.settings ? 1 : 0;
    }
    for (const RangeControl& c : kRangeControls) {
        TControlBlock& b = t.control(c.control);
        b.Name = QLatin1String(c.name);
        b.Kind = ckRange;
        b.Enabled = c.parent == 0 ? 1 : 0;
        b.Value = b.PrevValue = c.initial;
        b.Step = c.step;
        b.Min = c.min;
        b.Max = c.max;
        b.Percent = c.percent ? 1 : 0;
        b.Parent = c.parent;
    }
    for (const Dependency& d : kDependencies) {
        auto& row = t.control(d.control).Dependencies[d.item - 1];
        *std::find(row.begin(), row.end(), 0) = d.dependant;
    }
    t.SerialSettings = TSerialSettings::fromBytes(kSerial);
    for (int g = 1; g <= 12; ++g)
        t.setModeMap(g, kModeMap[g]);
    t.recount();
    return t;
}

std::optional<QByteArray> frequencyCommand(std::int64_t hz)
{
    if (hz < 0 || hz > MaxFrequency)
        return std::nullopt;
    return "FA" + digits(hz, 8);
}

QByteArray modeCommand(int item)
{
    if (item < 1 || item > ModeCount)
        return "MD0";
    return QByteArray("MD0") + kModeCodes[item - 1];
}

std::optional<QByteArray> controlCommand(int control, std::int32_t value)
{
    if (!takes(control, value))
        return std::nullopt;
    if (const ListControl* l = listControl(control))
        return l->prefix ? QByteArray(l->prefix) + l->codes[value - 1] : QByteArray();
    const RangeControl* r = rangeControl(control);
    if (!r->isSigned)
        return r->prefix + digits(value, r->digits);
    return QByteArray(r->prefix) + (value < 0 ? '-' : '+') + digits(value < 0 ? -std::int64_t(value) : value, r->digits);
}

std::optional<LockSequence> lockSequence(int item)
{
    if (item == 1)
        return LockSequence {"LK1", 50, "AI0", -417};
    if (item == 2)
        return LockSequence {"LK0", 50, "AI1", -317};
    return std::nullopt;
}

std::span<const TControlPreset> presets()
{
    return kPresets;
}

QList<QByteArray> setUpCommands()
{
    return {"FR0", "RT0", "AC000"};
}

QList<QByteArray> readAllCommands()
{
    // The width is read with its receiver number, as every other setting ("NA" alone is no
    // command the radios know).
    return {"FA", "AG0", "MD0", "NA0", "GT0", "AN0", "RA0", "RG0", "IS0", "SQ0", "BC0", "PA0", "NB0", "NL0", "NR0", "RL0"};
}

std::optional<Answer> splitAnswer(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return Answer {text.left(2), text.mid(2)};
}

std::optional<ControlReport> controlReport(const Answer& answer)
{
    const QStringView value = QStringView(answer.params).mid(1);
    for (const RangeAnswer& a : kRangeAnswers) {
        if (answer.name != QLatin1String(a.name))
            continue;
        const std::optional<int> v = readNumber(value, a.control == ctlShift);
        if (!v || !takes(a.control, *v))
            return std::nullopt;
        return ControlReport {a.control, *v};
    }
    for (const ListAnswer& a : kListAnswers) {
        if (answer.name != QLatin1String(a.name))
            continue;
        const std::optional<int> v = readNumber(value, true);
        if (!v)
            return std::nullopt;
        const int item = a.item(*v);
        if (!takes(a.control, item))
            return std::nullopt;
        return ControlReport {a.control, item};
    }
    return std::nullopt;
}

std::optional<int> modeOfAnswer(const Answer& answer)
{
    if (answer.name != QLatin1String("MD"))
        return std::nullopt;
    const QString code = answer.params.toUpper().mid(1);
    if (code.size() != 1)
        return std::nullopt;
    // "D" is the radios' narrow AM: shown as AM.
    if (code == QLatin1String("D"))
        return 5;
    const char* at = std::find(kModeCodes, kModeCodes + ModeCount, code[0].toLatin1());
    if (at == kModeCodes + ModeCount)
        return std::nullopt;
    return static_cast<int>(at - kModeCodes) + 1;
}

std::optional<int> readNumber(QStringView text, bool isSigned)
{
    int sign = 1;
    if (isSigned && !text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        sign = text[0] == u'-' ? -1 : 1;
        text = text.mid(1);
    }
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    int v = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = 10 * v + (c.unicode() - '0');
    }
    return sign * v;
}

int signalLevel(int raw)
{
    return tableSignalLevel(kSmeter, raw, StepFraction::SingleQuotientTimesTen);
}

} // namespace kivo::drivers::ftdx5000
