#include "drivers/kivo_r8ab/r8ab_support.h"

#include "drivers/common/signal_level.h"
#include "platform/rtl/comma_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kivo::drivers::r8ab {

namespace {

// The R8A and the R8 share their mode list; the R8B adds the synchronous sidebands. Item codes:
// AM 6, AMS 7, the sidebands and narrow modes 1..5 in item order, AMSU 8, AMSL 9.
const ModelTable kR8A {
    Model::R8A,
    "Drake R8A",
    {"AM", "AMS", "USB", "LSB", "RTTY", "CW", "FM"},
    {"", "M6", "M6", "M1", "M2", "M3", "M4", "M5", "", ""},
    {0, 6, 7, 1, 2, 3, 4, 5, 0, 0},
    {0, 1, 2, 2, 2, 3, 4, 3, 5, 3, 6, 7, 0},
    440,
    {6, 4, 0, 0, 0, 1, 1},
    {4, 3, 5, 6, 7, 1},
    {4, 3, 5, 6, 7, 2},
    true,
    true,
    {{"C000", "RC", "OO"}, true, "U", {"CTF", "OF"}},
    {}, // the primary port as the user's setting chooses, plain writes
};

const ModelTable kR8B {
    Model::R8B,
    "Drake R8B",
    {"AM", "AMS", "AMSU", "AMSL", "USB", "LSB", "RTTY", "CW", "FM"},
    {"", "M6", "M6", "M1", "M2", "M1", "M2", "M3", "M4", "M5"},
    {0, 6, 7, 8, 9, 1, 2, 3, 4, 5},
    {0, 1, 2, 3, 4, 5, 6, 5, 7, 5, 8, 9, 0},
    1000,
    {6, 4, 0, 0, 0, 1, 1},
    {6, 5, 7, 8, 9, 1},
    {4, 3, 7, 8, 9, 2},
    true,
    true,
    {{"BR000,999\r"}, false, "", {}},
    {},
};

const ModelTable kR8 {
    Model::R8,
    "Drake R8",
    {"AM", "AMS", "USB", "LSB", "RTTY", "CW", "FM"},
    {"", "M6", "M6", "M1", "M2", "M3", "M4", "M5", "", ""},
    {0, 6, 7, 1, 2, 3, 4, 5, 0, 0},
    {0, 1, 2, 2, 2, 3, 4, 3, 5, 3, 6, 7, 0},
    100,
    {6, 3, 0, 2, 0, 1, 1},
    {4, 3, 5, 6, 7, 1},
    {4, 3, 5, 6, 7, 2},
    false,
    false,
    {{"BR000,999\r"}, false, "", {}},
    {},
};

struct ItemTexts {
    int control;
    std::array<const char*, 3> texts;
    int count;
};

const ItemTexts kItemTexts[] = {
    {ctlGain, {"G+", "G0", "G-"}, 3},
    {ctlAgc, {"AF", "AS", "AO"}, 3},
    {ctlAnt, {"A1", "A2", "AC"}, 3},
    {ctlNotch, {"NF", "NO", nullptr}, 2},
    {ctlTimerRelay, {"TF", "TO", nullptr}, 2},
    {ctlNb, {"BF", "BN", "BW"}, 3},
    {ctlDisplayRes, {"SM", "SK", nullptr}, 2},
    {ctlTimer1, {"TD1", "TE1", nullptr}, 2},
    {ctlTimer2, {"TD2", "TE2", nullptr}, 2},
};

const MeterTable kSmeter = {0, 2, 5, 16, 25, 37, 48, 66, 85, 100, 112, 125, 140, 158, 193, 225};

int digit(QChar c)
{
    return c.unicode() - '0';
}

} // namespace

const ModelTable& modelTable(Model model)
{
    switch (model) {
    case Model::R8A: return kR8A;
    case Model::R8: return kR8;
    case Model::R8B: break;
    }
    return kR8B;
}

namespace {

void listControl(TControlBlock& b, const QString& name, const QStringList& items, bool panel, bool settings = false,
                 bool hidden = false)
{
    b = TControlBlock::itemList(name, items);
    b.Enabled = panel ? 1 : 0;
    b.Settings = settings ? 1 : 0;
    b.Hidden = hidden ? 1 : 0;
}

void dateTimeControl(TControlBlock& b, const QString& name)
{
    b = TControlBlock();
    b.Name = name;
    b.Kind = ckDateTime;
    b.Settings = 1;
}

QStringList antennaItems(bool vhf)
{
    QStringList items {QStringLiteral("1"), QStringLiteral("2")};
    if (vhf)
        items << QStringLiteral("Conv");
    return items;
}

void setItems(TControlBlock& b, const QStringList& items)
{
    for (int k = 1; k <= TControlBlock::kItemCount; ++k)
        b.itemLabel(k) = k <= items.size() ? items[k - 1] : QString();
    b.Max = static_cast<std::int32_t>(items.size());
    if (b.Value > b.Max)
        b.Value = 1;
    if (b.PrevValue > b.Max)
        b.PrevValue = 1;
}

} // namespace

TControlTable defaultTable(const ModelTable& table, bool vhf)
{
    TControlTable t;
    t.Frequency = TControlTable::kDefaultFrequency;
    t.StepIndex = 0;
    t.ButtonControl = 1;
    t.AuxControl = 0;
    const QStringList offOn {QStringLiteral("Off"), QStringLiteral("On")};
    const QStringList falseTrue {QStringLiteral("False"), QStringLiteral("True")};
    const QStringList noYes {QStringLiteral("No"), QStringLiteral("Yes")};
    const QStringList disableEnable {QStringLiteral("Disable"), QStringLiteral("Enable")};
    listControl(t.control(ctlMode), QStringLiteral("Mode"), table.modeLabels, true);
    listControl(t.control(ctlFilter), QStringLiteral("Filter"),
                {QStringLiteral("6.0"), QStringLiteral("4.0"), QStringLiteral("2.3"), QStringLiteral("1.8"), QStringLiteral("0.5")}, true);
    listControl(t.control(ctlGain), QStringLiteral("Gain"),
                {QStringLiteral("Preamp"), QStringLiteral("Normal"), QStringLiteral("Atten")}, true);
    listControl(t.control(ctlAgc), QStringLiteral("AGC"), {QStringLiteral("Fast"), QStringLiteral("Slow"), QStringLiteral("Off")}, true);
    listControl(t.control(ctlAnt), QStringLiteral("Ant"), antennaItems(vhf), true);
    listControl(t.control(ctlNotch), QStringLiteral("Notch"), offOn, true);
    listControl(t.control(ctlVfo), QStringLiteral("VFO"), {QStringLiteral("A"), QStringLiteral("B")}, true);
    listControl(t.control(ctlTimerRelay), QStringLiteral("Timer Relay"), offOn, true, true);
    listControl(t.control(ctlNb), QStringLiteral("NB"), {QStringLiteral("Off"), QStringLiteral("Narrow"), QStringLiteral("Wide")}, true);
    listControl(t.control(ctlDisplayRes), QStringLiteral("Display Res"), {QStringLiteral("MHz"), QStringLiteral("kHz")}, false, true);
    listControl(t.control(ctlTurnOffOnExit), QStringLiteral("Turn Off on Exit"), falseTrue, false, true);
    listControl(t.control(ctlVhfHidden), QStringLiteral("VHF Hidden"), noYes, false, false, true);
    t.control(ctlVhfHidden).Value = vhf ? 2 : 1;
    t.control(ctlVhfHidden).PrevValue = 2;
    listControl(t.control(ctlMemSynchHidden), QStringLiteral("MemSynch Hidden"), noYes, false, false, true);
    listControl(t.control(ctlMemLockHidden), QStringLiteral("MemLock Hidden"), noYes, false, false, true);
    listControl(t.control(ctlSetClockOnExit), QStringLiteral("Set Clk On Exit"), falseTrue, false, true);
    listControl(t.control(ctlTimer1), QStringLiteral("Timer 1"), disableEnable, false, true);
    dateTimeControl(t.control(ctlTimer1On), QStringLiteral(" Timer 1 On"));
    dateTimeControl(t.control(ctlTimer1Off), QStringLiteral(" Timer 1 Off"));
    listControl(t.control(ctlTimer2), QStringLiteral("Timer 2"), disableEnable, false, true);
    dateTimeControl(t.control(ctlTimer2On), QStringLiteral(" Timer 2 On"));
    dateTimeControl(t.control(ctlTimer2Off), QStringLiteral(" Timer 2 Off"));
    listControl(t.control(ctlLock), QStringLiteral("Lock"), {QStringLiteral("On"), QStringLiteral("Off")}, true);

    t.Layout[TControlTable::kFirstChannel] = 0;
    t.Layout[TControlTable::kColumnCount] = 9;
    t.Layout[TControlTable::kLabelLength] = 7;
    const int columns[] = {ctlAgc, ctlAnt, ctlFilter, ctlMode, ctlNb, ctlNotch, ctlGain, ctlMemSynchHidden, ctlMemLockHidden};
    const int defaults[] = {2, 1, 1, 1, 1, 1, 2, 1, 1};
    for (int i = 0; i < 9; ++i) {
        t.Layout[TControlTable::kColumnControls + i] = columns[i];
        t.Layout[TControlTable::kColumnDefaults + i] = defaults[i];
    }
    applyModel(t, table, vhf);
    t.recount();
    return t;
}

void applyModel(TControlTable& t, const ModelTable& table, bool vhf)
{
    t.SerialSettings = TSerialSettings::fromBytes(table.serial);
    for (int g = 1; g <= 12; ++g)
        t.setModeMap(g, table.modeMap[g]);
    t.Layout[TControlTable::kMemoryCount] = table.memoryCount;
    setItems(t.control(ctlMode), table.modeLabels);
    setItems(t.control(ctlAnt), antennaItems(vhf));
}

QString optionsSpec()
{
    return rtl::toCommaText({QStringLiteral("rg_R8A=N"), QStringLiteral("R8A"), QStringLiteral("rg_R8B=Y"),
                             QStringLiteral("R8B"), QStringLiteral("rg_R8"), QStringLiteral("R8"),
                             QStringLiteral("ck_VHF=N"), QStringLiteral("VHF Convertor Installed")});
}

Options parseOptions(const QString& text, Model current)
{
    Options o;
    o.model = current;
    auto value = [&](const QString& name) {
        for (const QString& entry : rtl::fromCommaText(text)) {
            const int eq = entry.indexOf(u'=');
            if (eq > 0 && entry.left(eq) == name)
                return entry.mid(eq + 1);
        }
        return QString();
    };
    if (value(QStringLiteral("rg_R8A")) == QLatin1String("Y"))
        o.model = Model::R8A;
    else if (value(QStringLiteral("rg_R8B")) == QLatin1String("Y"))
        o.model = Model::R8B;
    else if (value(QStringLiteral("rg_R8")) == QLatin1String("Y"))
        o.model = Model::R8;
    o.vhfConverter = value(QStringLiteral("ck_VHF")) == QLatin1String("Y");
    return o;
}

std::optional<QString> frequencyCommand(std::int64_t hz)
{
    if (hz < 0 || hz > MaxFrequency)
        return std::nullopt;
    return QStringLiteral("F%1\r").arg(hz, 8, 10, QLatin1Char('0'));
}

std::optional<ControlCommand> controlCommand(int control, std::int32_t value, bool vhfConverter)
{
    ControlCommand c;
    switch (control) {
    case ctlFilter: {
        static const char* const kFilter[] = {"W6", "W4", "W2", "W1", "W0"};
        if (value < 1 || value > 5)
            return std::nullopt;
        c.texts << QLatin1String(kFilter[value - 1]);
        return c;
    }
    case ctlVfo:
        if (value < 1 || value > 2)
            return std::nullopt;
        c.texts << (value == 1 ? QStringLiteral("VA") : QStringLiteral("VB")) << QStringLiteral("RA");
        return c;
    case ctlAnt:
        if (value == 3 && !vhfConverter)
            return std::nullopt;
        break;
    case ctlTurnOffOnExit:
    case ctlVhfHidden:
    case ctlMemSynchHidden:
    case ctlMemLockHidden:
    case ctlSetClockOnExit:
        return c; // remembered in the table only
    case ctlTimer1On:
    case ctlTimer1Off:
    case ctlTimer2On:
    case ctlTimer2Off: {
        static const char* const kTimer[] = {"T1O", "T1F", "", "T2O", "T2F"};
        c.texts << QLatin1String(kTimer[control - ctlTimer1On]) + timerTimeText(static_cast<std::uint32_t>(value));
        return c;
    }
    default:
        break;
    }
    for (const ItemTexts& t : kItemTexts) {
        if (t.control != control)
            continue;
        if (value < 1 || value > t.count)
            return std::nullopt;
        c.texts << QLatin1String(t.texts[value - 1]);
        c.immediate = control == ctlTimerRelay;
        return c;
    }
    return std::nullopt;
}

QList<Step> modeSequence(const ModelTable& table, int oldItem, int newItem)
{
    auto code = [&](int item) { return item >= 0 && item < 10 ? table.modeCodes[item] : 0; };
    const int co = code(oldItem);
    const int cn = code(newItem);
    const QString text = newItem >= 0 && newItem < 10 ? QLatin1String(table.modeTexts[newItem]) : QString();
    QList<Step> s;
    if (co < CodeAm) {
        if (cn < CodeAmSync)
            s << Step {text, 100};
        else if (cn == CodeAmSync)
            s << Step {QStringLiteral("M6\rSO"), 100};
        else
            s << Step {QStringLiteral("M6\rSO"), 100} << Step {text, 100};
    } else if (co == CodeAm) {
        if (cn < CodeAmSync)
            s << Step {text, 100};
        else if (cn == CodeAmSync)
            s << Step {QStringLiteral("SO"), 100};
        else
            s << Step {QStringLiteral("SO"), 100} << Step {text, 100};
    } else {
        if (cn < CodeAm)
            s << Step {QStringLiteral("SF"), 100} << Step {text, 100};
        else if (cn == CodeAm)
            s << Step {QStringLiteral("SF"), 100};
        else
            s << Step {text, 100};
    }
    s << Step {QStringLiteral("RA"), 0};
    return s;
}

QStringList lockCommands(int item)
{
    if (item == 1)
        return {QStringLiteral("OF"), QStringLiteral("LO")};
    if (item == 2)
        return {QStringLiteral("LF"), QStringLiteral("RA"), QStringLiteral("OO")};
    return {};
}

int lockNotifyValue(int item)
{
    return item == 1 ? 422 : 322;
}

QString clockText(int hour, int minute, int second)
{
    return QStringLiteral("%1%2%3")
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'));
}

// ---- Replies --------------------------------------------------------------------------------

namespace {

// Where the first CR LF of `text` starts; -1 without one. By hand: it runs with every reply.
qsizetype crLfIn(QStringView text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i] == u'\r' && text[i + 1] == u'\n')
            return i;
    return -1;
}

} // namespace

void ReplyCutter::append(const QString& text)
{
    if (buffer_.isEmpty()) {
        buffer_ = text; // shared, not copied: a reply usually comes whole
        start_ = 0;
    } else {
        buffer_.append(text);
    }
}

std::optional<QString> ReplyCutter::next()
{
    for (;;) {
        const QStringView rest = QStringView(buffer_).sliced(start_);
        const qsizetype end = crLfIn(rest);
        if (end < 0) {
            if (rest.size() > MaxPending || rest.isEmpty())
                clear();
            else if (start_ > 0)
                buffer_.remove(0, start_);
            start_ = 0;
            return std::nullopt;
        }
        start_ += end + 2;
        if (end > 0)
            return rest.first(end + 2).toString();
    }
}

std::optional<Reply> ReplyClassifier::classify(QStringView reply)
{
    // Without its CR LFs, and without a LF CR at its start. A reply as the cutter gives it has
    // one CR LF, at its end.
    QStringView s = reply;
    QString stripped;
    if (const qsizetype crLf = crLfIn(s); crLf >= 0 && crLf == s.size() - 2) {
        s.chop(2);
    } else if (crLf >= 0) {
        stripped = s.toString();
        stripped.remove(QLatin1String("\r\n"));
        s = stripped;
    }
    if (s.size() >= 2 && s[0] == u'\n' && s[1] == u'\r')
        s = s.sliced(2);
    const auto body = [&](qsizetype from, qsizetype n) { return s.mid(from, n).toString(); };
    switch (s.size()) {
    case 0:
        return Reply {QStringLiteral("AK"), QString()};
    case 2:
    case 5:
        counter_ = 1;
        return Reply {QStringLiteral("ID"), s.toString()};
    case 3:
        return Reply {QStringLiteral("RS"), body(1, 2)};
    case 4:
        return Reply {QStringLiteral("RC"), body(1, 3)};
    case 6:
        counter_ = 1;
        if (s.startsWith(u"R8A.") || s.startsWith(u"R8B."))
            return Reply {QStringLiteral("ID"), s.toString()};
        return Reply {QStringLiteral("RM"), body(1, 5)};
    case 7: {
        QString timer = s.toString();
        timer.remove(QLatin1String("\n\r"));
        static const char* const kTags[] = {"1O", "1F", "2O", "2F"};
        const int n = counter_;
        counter_ = std::min(counter_ + 1, 5);
        if (n >= 1 && n <= 4)
            return Reply {QLatin1String(kTags[n - 1]), timer};
        return std::nullopt;
    }
    case 8:
        return Reply {QStringLiteral("RN"), body(1, 7)};
    case 13:
        return Reply {QStringLiteral("RF"), body(1, 12)};
    case 35:
        return Reply {QStringLiteral("RA"), body(1, 34)};
    default:
        return std::nullopt;
    }
}

std::optional<Model> modelFromIdentification(const QString& body)
{
    if (body == QLatin1String("R8"))
        return Model::R8;
    if (body.startsWith(QLatin1String("R8A")))
        return Model::R8A;
    if (body.startsWith(QLatin1String("R8B")))
        return Model::R8B;
    return std::nullopt;
}

std::optional<Status> decodeStatus(QStringView text, const ModelTable& table)
{
    if (text.size() != 5)
        return std::nullopt;
    const int d0 = digit(text[0]), d1 = digit(text[1]), d2 = digit(text[2]), d3 = digit(text[3]), d4 = digit(text[4]);
    Status s;
    switch (d0 & ~3) {
    case 4: s.nb = 2; break;
    case 12: s.nb = 3; break;
    default: s.nb = 1; break;
    }
    switch (d0 & 3) {
    case 0: s.agc = 3; break;
    case 1: s.agc = 1; break;
    default: s.agc = 2; break;
    }
    switch (d2 & ~3) {
    case 0: s.ant = 1; break;
    case 4: s.ant = 3; break;
    default: s.ant = 2; break;
    }
    switch (d1 & ~3) {
    case 0: s.gain = 2; break;
    case 8: s.gain = 1; break;
    default: s.gain = 3; break;
    }
    s.notch = (d1 & 2) ? 2 : 1;
    s.vfo = (d4 & 8) ? 1 : 2;
    s.sync = (d4 & 4) != 0;
    s.further = (d4 & 2) != 0;
    s.displayRes = (d4 & 1) ? 1 : 2;
    switch (d3 & 7) {
    case 0: s.filter = 5; break;
    case 1: s.filter = 4; break;
    case 2: s.filter = 3; break;
    case 3: s.filter = 2; break;
    default: s.filter = 1; break;
    }
    const int m = 2 * (d2 & 3) + ((d3 >> 3) & 1);
    s.mode = m >= 0 && m <= 5 ? (s.sync ? table.statusModesSync[m] : table.statusModes[m]) : 1;
    return s;
}

namespace {

std::optional<std::int32_t> hzInRange(double hz)
{
    if (hz < std::numeric_limits<std::int32_t>::min() || hz > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(hz);
}

// The receiver's own form of the number, digits with at most one point and no more decimals
// than the unit has places below it (`places`: 6 for MHz, 3 for kHz), read exactly in whole
// hertz without going through a floating-point reading; `done` stays false for any other form.
std::optional<std::int32_t> plainDecimalHz(QStringView number, int places, bool& done)
{
    std::int64_t value = 0;
    int digits = 0;
    int decimals = -1; // -1: no point yet
    for (const QChar c : number) {
        if (c == u'.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < u'0' || c > u'9' || digits == 12)
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        ++digits;
        if (decimals >= 0)
            ++decimals;
    }
    if (digits == 0 || decimals > places)
        return std::nullopt;
    for (int k = std::max(decimals, 0); k < places; ++k)
        value *= 10;
    done = true;
    return hzInRange(double(value));
}

} // namespace

std::optional<std::int32_t> frequencyFromText(QStringView text)
{
    const qsizetype h = text.indexOf(u'H');
    if (h < 3)
        return std::nullopt;
    const QStringView number = text.left(h - 2).trimmed();
    const bool megahertz = text.contains(QLatin1String("MHz"));
    // Every status reply carries the frequency: its usual form is read without the general
    // number reading, which gives the same hertz for it.
    bool done = false;
    if (std::optional<std::int32_t> hz = plainDecimalHz(number, megahertz ? 6 : 3, done); done)
        return hz;
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return hzInRange(std::nearbyint(value * (megahertz ? 1e6 : 1e3)));
}

int signalLevel(int raw)
{
    return tableSignalLevel(kSmeter, raw, StepFraction::SingleQuotientTimesTen);
}

std::optional<int> hexReading(QStringView text)
{
    // Read as a number reading of base 16 reads it: spaces around the digits and a leading
    // "0x" are allowed, a sign is not. Read by hand: it runs with every poll.
    while (!text.isEmpty() && text.front().isSpace())
        text = text.sliced(1);
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        text = text.sliced(2);
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const int digit = u >= u'0' && u <= u'9' ? u - u'0'
            : u >= u'a' && u <= u'f'             ? u - u'a' + 10
            : u >= u'A' && u <= u'F'             ? u - u'A' + 10
                                                 : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + digit;
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    return static_cast<int>(value);
}

std::uint32_t timerValue(QStringView body)
{
    auto number = [&](qsizetype from) {
        bool ok = false;
        const int v = body.mid(from, 2).toString().toInt(&ok);
        return ok ? v : 0;
    };
    int hours = body.size() >= 2 ? number(0) : 0;
    int minutes = body.size() >= 5 ? number(3) : 0;
    if (hours < 0 || hours > 23)
        hours = 0;
    if (minutes < 0 || minutes > 59)
        minutes = 0;
    constexpr std::uint32_t kFirstJanuary1999 = ((1999 - 1980) << 9) | (1 << 5) | 1;
    return (kFirstJanuary1999 << 16) | static_cast<std::uint32_t>(hours << 11) | static_cast<std::uint32_t>(minutes << 5);
}

QString timerTimeText(std::uint32_t packed)
{
    const int hours = (packed >> 11) & 31;
    const int minutes = (packed >> 5) & 63;
    return QStringLiteral("%1%2").arg(hours, 2, 10, QLatin1Char('0')).arg(minutes, 2, 10, QLatin1Char('0'));
}

} // namespace kivo::drivers::r8ab
