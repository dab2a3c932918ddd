/*
 * Holds the RX320's fixed tables and arithmetic, with no state and no timing. Fixed arrays map
 * control items to the receiver's filter numbers and squelch steps. Free functions turn values
 * into command bytes, signal replies into readings and meter levels, and a frequency with its
 * mode, filter, shift and BFO into the three tuning factors. DialCalibration keeps two whole-kHz
 * points and the straight line through them. buildDefaultTable fills all 15 controls from the same
 * item arrays that the lookup functions read, so each label and filter number is kept in one
 * place.
 */
#include "drivers/kivo_rx320/rx320_support.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace kivo::drivers::rx320 {

namespace {

// The RX320 needs nothing of its port beyond the line settings: the primary port as the
// user's setting chooses, plain writes.
const ModelTable kModel {
    {3, 4, 0, 0, 0, 0, 0},
    {},
};

// The receiver's filters by number 0..33.
constexpr std::array<int, FilterNumberCount> kBandwidths = {
    6000, 5700, 5400, 5100, 4800, 4500, 4200, 3900, 3600, 3300, 3000, 2850, 2700, 2550, 2400, 2250, 2100,
    1950, 1800, 1650, 1500, 1350, 1200, 1050, 900,  750,  675,  600,  525,  450,  375,  330,  300,  8000};

// Control 2: "8.0 kHz" .. "0.6 kHz" and "Var".
struct FilterItem {
    // The text shown for the item in control 2.
    const char* label;
    // The receiver's filter number, an index into kBandwidths; -1 for "Var", which takes its
    // filter from control 13.
    int number;
};
constexpr FilterItem kFilterItems[FilterItemCount] = {{"8.0 kHz", 33}, {"6.0 kHz", 0},  {"4.8 kHz", 4}, {"2.3 kHz", 15},
                                                      {"1.8 kHz", 18}, {"0.6 kHz", 27}, {"Var", -1}};

// Control 13 lists the filters from the widest: 33 (8000 Hz), then 0 (6000 Hz) .. 32 (300 Hz).
int bandwidthItemNumber(int item)
{
    // Item 1 is the 8000 Hz filter (number 33); item k ≥ 2 is number k - 2, so item 15 is filter
    // 13, 2550 Hz, and item 34 is filter 32, 300 Hz.
    return item == 1 ? 33 : item - 2;
}

// Control 9: "None" and the S-meter steps.
struct SquelchItem {
    const char* label;
    int step;
};
constexpr SquelchItem kSquelchItems[SquelchItemCount] = {{"None", 0}, {"S3", 3}, {"S4", 4},   {"S5", 5},
                                                         {"S6", 6},   {"S7", 7}, {"S8", 8},   {"S9", 9},
                                                         {"S9+5", 10}, {"S9+10", 11}, {"S9+20", 12}};

// Values that a right-click on a range control's button restores.
constexpr TControlPreset kResetButtons[] = {{ctlBfo, 800}, {ctlPbs, 0}, {ctlVolPc, 0}, {ctlVolSpkr, 0}, {ctlVolBoth, 0}};

// Rounds numerator / denominator to the nearest integer, with ties going to the even quotient; the
// numerator must not be negative. For example, 2500/1000 gives 2 and 3500/1000 gives 4.
std::int64_t roundHalfEven(std::int64_t numerator, std::int64_t denominator)
{
    // Both positive.
    std::int64_t q = numerator / denominator;
    const std::int64_t twice = 2 * (numerator % denominator);
    if (twice > denominator || (twice == denominator && q % 2 != 0))
        ++q;
    return q;
}

// Each factor is written as a high byte and a low byte, so it must lie in 0..65535.
bool fitsTwoBytes(std::int64_t v)
{
    return v >= 0 && v <= 0xFFFF;
}

// Letter, 127, then the attenuation MaxVolume - value. Value 63 sends 0, value 0 sends 63, and a
// value of 70 is clamped to 63 and also sends 0.
QByteArray volumeCommand(char letter, int value)
{
    QByteArray c;
    c.append(letter);
    c.append(static_cast<char>(127));
    c.append(static_cast<char>(MaxVolume - std::clamp(value, 0, MaxVolume)));
    return c;
}

} // namespace

const ModelTable& modelTable()
{
    return kModel;
}

// ---- Filters and squelch -------------------------------------------------------------------

int filterBandwidth(int filterNumber)
{
    // Any number outside 0..33 gives 0.
    return filterNumber >= 0 && filterNumber < FilterNumberCount ? kBandwidths[filterNumber] : 0;
}

int filterNumberOfFilterItem(int item)
{
    // An item outside 1..7 gives -1, the same value that "Var" gives.
    return item >= 1 && item <= FilterItemCount ? kFilterItems[item - 1].number : -1;
}

int filterNumberOfBandwidthItem(int item)
{
    return item >= 1 && item <= BandwidthItemCount ? bandwidthItemNumber(item) : -1;
}

int squelchStep(int item)
{
    // An item outside 1..11 gives step 0, the same step as "None".
    return item >= 1 && item <= SquelchItemCount ? kSquelchItems[item - 1].step : 0;
}

// ---- Signal --------------------------------------------------------------------------------

int readingFromBytes(std::uint8_t high, std::uint8_t low)
{
    // A larger value means a stronger signal. Bytes 0x01 and 0x2C (300) give 9700; a value above
    // 10000 is clamped to 0.
    return std::clamp(WeakestReading - (256 * high + low), 0, WeakestReading);
}

int levelFromReading(int reading)
{
    const auto& t = SignalThresholds;
    int i = 0;
    // The thresholds descend, so i counts the thresholds at or above the reading and equals the
    // whole S-step reached. The weakest reading, 10000, stops at i = 1.
    while (i < static_cast<int>(t.size()) && t[i] >= reading)
        ++i;
    // A reading of 500 or below reaches step 15 or more and pins the meter at 149.
    if (i >= 15)
        return 149;
    // Only reachable for a reading above 10000, which readingFromBytes never returns.
    if (i == 0)
        return 0;
    // The share of the step, a 32-bit float as the meter tables always were.
    const float share = static_cast<float>(t[i - 1] - reading) / static_cast<float>(t[i - 1] - t[i]);
    return 10 * i + static_cast<int>(std::nearbyint(10.0 * static_cast<double>(share)));
}

bool squelchCloses(int item, int reading)
{
    // The audio closes while the reading is weaker (larger) than the threshold of the chosen step.
    // "None" compares against 10000, which no clamped reading exceeds. For S9 (threshold 9000), a
    // reading of 9100 closes the squelch.
    return SignalThresholds[squelchStep(item)] < reading;
}

// ---- Tuning --------------------------------------------------------------------------------

std::optional<TuningFactors> tuningFactors(const TuningInput& in)
{
    // The offset follows the sideband: it is added in USB, subtracted in LSB and CW, and dropped
    // in AM.
    const int m = in.mode == modeUsb ? 1 : (in.mode == modeLsb || in.mode == modeCw) ? -1 : 0;
    // Everything in half hertz.
    const std::int64_t filter2 = std::int64_t(in.bandwidthHz) + 400 + 2 * std::int64_t(in.shift);
    const std::int64_t bfo2 = in.mode == modeCw ? 2 * std::int64_t(in.bfo) : 0;
    // For AM at 10 MHz with the 6000 Hz filter, no shift and no correction: filter2 = 6400 and t2
    // = 20,000,000 - 2500 = 19,997,500.
    const std::int64_t t2 = 2 * (in.hz + in.correction) + m * (bfo2 + filter2) - 2500;
    // A negative T would make the floor division and the remainder below wrong, so such input
    // gives no factors.
    if (t2 < 0)
        return std::nullopt;
    TuningFactors f;
    // In the example, 19,997,500 / 5000 = 3999 remainder 2500, so coarse = 21999.
    const std::int64_t coarse = t2 / 5000 + 18000;
    // (T mod 2500 Hz) x 5.46 = (half hertz) x 273 / 100
    const std::int64_t fine = roundHalfEven((t2 % 5000) * 273, 100);
    // (B + Fc + 8000) x 2.73 = (half hertz) x 273 / 200, truncated
    const std::int64_t bfoNumerator = (bfo2 + filter2 + 16000) * 273;
    // The truncating division is only taken on a sum that is not negative.
    if (bfoNumerator < 0)
        return std::nullopt;
    // In the example, (6400 + 16000) × 273 / 200 gives bfo = 30576.
    const std::int64_t bfo = bfoNumerator / 200;
    if (!fitsTwoBytes(coarse) || !fitsTwoBytes(fine) || !fitsTwoBytes(bfo))
        return std::nullopt;
    f.coarse = static_cast<int>(coarse);
    f.fine = static_cast<int>(fine);
    f.bfo = static_cast<int>(bfo);
    return f;
}

// ---- Commands ------------------------------------------------------------------------------

QByteArray identifyCommand()
{
    return QByteArrayLiteral("?");
}

QByteArray pollCommand()
{
    return QByteArrayLiteral("X");
}

QByteArray tuneCommand(const TuningFactors& f)
{
    QByteArray c("N");
    // Coarse, fine, then BFO, each high byte first. Coarse 21999 (0x55EF) goes out as 0x55, 0xEF.
    for (int v : {f.coarse, f.fine, f.bfo}) {
        c.append(static_cast<char>((v >> 8) & 0xFF));
        c.append(static_cast<char>(v & 0xFF));
    }
    return c;
}

QByteArray modeCommand(int mode)
{
    // Modes 1..4 become the digits '0'..'3'; any other mode sends '0', the AM digit.
    const char digit = mode >= modeAm && mode <= modeCw ? static_cast<char>('0' + mode - modeAm) : '0';
    return QByteArray("M") + digit;
}

QByteArray filterCommand(int filterNumber)
{
    QByteArray c("W");
    // The number goes out as a raw byte clamped to 0..33, so "Var"'s -1 is sent as filter 0.
    c.append(static_cast<char>(std::clamp(filterNumber, 0, FilterNumberCount - 1)));
    return c;
}

QByteArray agcCommand(int item)
{
    // The item is clamped to 1..3, so the driver's "not yet told" value of 0 sends '1'.
    return QByteArray("G") + static_cast<char>('0' + std::clamp(item, 1, AgcItemCount));
}

QByteArray lineVolumeCommand(int value)
{
    return volumeCommand('A', value);
}

QByteArray speakerVolumeCommand(int value)
{
    return volumeCommand('V', value);
}

QByteArray bothVolumesCommand(int value)
{
    return volumeCommand('C', value);
}

// ---- Dial calibration ----------------------------------------------------------------------

std::int32_t DialCalibration::record(int k, std::int32_t hz)
{
    // The reference is hz rounded to whole kHz, with ties going to even. 5,000,030 Hz gives a
    // reference of 5,000,000 and an offset of 30. A negative hz gives reference 0, which update
    // treats as an unset point. Any k other than 1 records point 2.
    const std::int32_t reference = static_cast<std::int32_t>(roundHalfEven(std::max(hz, 0), 1000) * 1000);
    const std::int32_t offset = hz - reference;
    if (k == 1) {
        reference1 = reference;
        offset1 = offset;
    } else {
        reference2 = reference;
        offset2 = offset;
    }
    update();
    return reference;
}

void DialCalibration::clear(int k)
{
    if (k == 1)
        reference1 = offset1 = 0;
    else
        reference2 = offset2 = 0;
    // The slope and intercept are left as they are; a later record recomputes them through update.
    active = false;
}

void DialCalibration::update()
{
    // Two points on one frequency give no line (the slope would divide by zero).
    active = reference1 != 0 && reference2 != 0 && reference1 != reference2;
    if (!active)
        return;
    // With points (5,000,000, 30) and (15,000,000, 90), the slope is 6e-6 and the intercept is 0,
    // so the correction at 10 MHz is 60 Hz.
    slope = double(offset2 - offset1) / double(reference2 - reference1);
    intercept = double(offset1) - double(reference1) * slope;
}

void DialCalibration::sanitize()
{
    // The line read from the file is kept, not recomputed. This check can only turn the
    // calibration off, never on.
    if (!std::isfinite(slope) || !std::isfinite(intercept)) {
        slope = intercept = 0;
        active = false;
    }
    if (reference1 == 0 || reference2 == 0 || reference1 == reference2)
        active = false;
}

std::int64_t DialCalibration::correction(std::int64_t hz) const
{
    if (!active)
        return 0;
    // A correction that is inactive or too large returns 0 without the extra offset.
    const double c = std::nearbyint(double(hz) * slope + intercept);
    // A line that leaves the receiver's whole range is no calibration.
    if (!std::isfinite(c) || std::abs(c) > MaxFrequency)
        return 0;
    return static_cast<std::int64_t>(c) + extraOffset;
}

QString calibrationText(const DialCalibration& calibration, std::int32_t hz)
{
    if (!calibration.active)
        return QStringLiteral("Dial Calibration Not Activated");
    // "##,###.00" kHz
    const std::int64_t tens = (std::int64_t(std::max(hz, 0)) + 5) / 10;
    const std::int64_t whole = tens / 100;
    QLocale c(QLocale::C);
    // The C locale leaves out group separators by default; clearing that option gives "5,000".
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    // Below 1 kHz the whole part is left empty, so 500 Hz reads ".50".
    const QString wholeText = whole == 0 ? QString() : c.toString(whole);
    const QString kHz = wholeText + u'.' + QStringLiteral("%1").arg(tens % 100, 2, 10, QLatin1Char('0'));
    return QStringLiteral("Dial Calibration: %1 Hz at %2 kHz").arg(calibration.correction(hz)).arg(kHz);
}

// ---- The ".usr" record ----------------------------------------------------------------------

std::array<TRX320ModeRecord, ModeCount> defaultModeRecords()
{
    std::array<TRX320ModeRecord, ModeCount> r;
    // Fields in order: variable flag, filter item, bandwidth item, AGC item, shift, BFO, step. AM
    // uses filter item 2 (6.0 kHz) and bandwidth item 2 (6000 Hz).
    r[modeAm - 1] = {0, 2, 2, 2, 0, 0, 0};
    // Filter item 4 is 2.3 kHz; bandwidth item 17 is filter 15, 2250 Hz.
    r[modeUsb - 1] = {0, 4, 17, 2, 0, 0, 0};
    r[modeLsb - 1] = {0, 4, 17, 2, 0, 0, 0};
    // Filter item 6 is 0.6 kHz; bandwidth item 28 is filter 26, 675 Hz; the BFO is 800 Hz.
    r[modeCw - 1] = {0, 6, 28, 2, 0, 800, 0};
    return r;
}

TRX320ModeRecord checkedModeRecord(const TRX320ModeRecord& record, int mode)
{
    // Out-of-range values fall back to the defaults of the clamped mode.
    const TRX320ModeRecord d = defaultModeRecords()[std::clamp(mode, 1, ModeCount) - 1];
    const auto within = [](std::int32_t v, std::int32_t low, std::int32_t high, std::int32_t fallback) {
        return v >= low && v <= high ? v : fallback;
    };
    TRX320ModeRecord r;
    // Any byte other than 1 reads as a fixed filter.
    r.VariableFilter = record.VariableFilter == 1 ? 1 : 0;
    r.FilterItem = within(record.FilterItem, 1, FilterItemCount, d.FilterItem);
    r.BandwidthItem = within(record.BandwidthItem, 1, BandwidthItemCount, d.BandwidthItem);
    // 0 is allowed, as the "not yet told" AGC state.
    r.AgcItem = within(record.AgcItem, 0, AgcItemCount, d.AgcItem);
    r.Shift = within(record.Shift, -MaxShift, MaxShift, d.Shift);
    r.Bfo = within(record.Bfo, -MaxBfo, MaxBfo, d.Bfo);
    r.Step = within(record.Step, 0, TControlTable::kStepCount - 1, d.Step);
    return r;
}

// ---- Reset buttons ---------------------------------------------------------------------------

std::span<const TControlPreset> resetButtons()
{
    return kResetButtons;
}

// ---- Control table ---------------------------------------------------------------------------

namespace {

void listControl(TControlBlock& b, const char* name, std::uint8_t kind, int items, std::int32_t value, bool enabled)
{
    // The block is first reset so that nothing from an earlier table survives. Items are numbered
    // from 1, and the previous value starts equal to the value.
    b = TControlBlock();
    b.Name = QLatin1String(name);
    b.Kind = kind;
    b.Enabled = enabled ? 1 : 0;
    b.Value = value;
    b.PrevValue = value;
    b.Step = 1;
    b.Min = 1;
    b.Max = items;
}

void rangeControl(TControlBlock& b, const char* name, std::int32_t min, std::int32_t max, std::int32_t value)
{
    b = TControlBlock();
    b.Name = QLatin1String(name);
    b.Kind = ckRange;
    b.Min = min;
    b.Max = max;
    b.Value = value;
    b.PrevValue = value;
    b.Step = 1;
}

void labels(TControlBlock& b, std::initializer_list<const char*> texts)
{
    // Labels go to items 1, 2, ... in the order given.
    int k = 1;
    for (const char* t : texts)
        b.itemLabel(k++) = QLatin1String(t);
}

} // namespace

void buildDefaultTable(TControlTable& t)
{
    t.Frequency = TControlTable::kDefaultFrequency;
    t.StepIndex = 0;
    t.ButtonControl = ctlMode;
    t.AuxControl = ctlVolPc;

    TControlBlock& mode = t.control(ctlMode);
    listControl(mode, "Mode", ckItemLabel, ModeCount, modeAm, true);
    labels(mode, {"AM", "USB", "LSB", "CW"});
    // Each mode item lists the controls tied to it: PBS for the sidebands, BFO and PBS for CW, and
    // none for AM.
    mode.Dependencies[modeUsb - 1] = {ctlPbs};
    mode.Dependencies[modeLsb - 1] = {ctlPbs};
    mode.Dependencies[modeCw - 1] = {ctlBfo, ctlPbs};

    TControlBlock& filter = t.control(ctlFilter);
    listControl(filter, "Filter", ckItemValueByLabel, FilterItemCount, 2, true);
    for (int k = 1; k <= FilterItemCount; ++k) {
        filter.itemLabel(k) = QLatin1String(kFilterItems[k - 1].label);
        filter.itemValue(k) = kFilterItems[k - 1].number;
    }
    // Only the "Var" item brings in the bandwidth control, which starts disabled.
    filter.Dependencies[VarFilterItem - 1] = {ctlBandwidth};

    TControlBlock& volume = t.control(ctlVolume);
    // Values 1..3 choose among the links in order: line, speaker, both.
    rangeControl(volume, "Volume", 1, 3, 1);
    volume.Multi = 1;
    volume.Enabled = 1;
    volume.Percent = 1;
    volume.ActiveLink = 1;
    volume.Links = {ctlVolPc, ctlVolSpkr, ctlVolBoth};

    TControlBlock& agc = t.control(ctlAgc);
    listControl(agc, "AGC", ckItemLabel, AgcItemCount, 2, true);
    labels(agc, {"Slow", "Medium", "Fast"});

    TControlBlock& multi = t.control(ctlMulti);
    rangeControl(multi, "Multi", 1, 2, 1);
    multi.Multi = 1;
    multi.Enabled = 1;
    multi.ActiveLink = 1;
    // Value 1 selects PBS, and value 2 selects BFO.
    multi.Links = {ctlPbs, ctlBfo};

    for (const auto& [n, name, max] : {std::tuple {ctlBfo, "BFO", MaxBfo}, std::tuple {ctlPbs, "PBS", MaxShift}}) {
        TControlBlock& b = t.control(n);
        rangeControl(b, name, -max, max, 0);
        b.Step = 10;
        b.Scale = 3;
        b.Decimals = 2;
        b.LinkOwner = ctlMulti;
        b.Parent = ctlMode;
    }

    TControlBlock& mute = t.control(ctlMute);
    listControl(mute, "Mute", ckItemLabel, 2, MuteOff, true);
    labels(mute, {"Off", "On"});

    TControlBlock& squelch = t.control(ctlSquelch);
    listControl(squelch, "Squelch", ckItemValueByLabel, SquelchItemCount, 1, true);
    for (int k = 1; k <= SquelchItemCount; ++k) {
        squelch.itemLabel(k) = QLatin1String(kSquelchItems[k - 1].label);
        // An item's value is its S-meter step, the same number that squelchStep gives.
        squelch.itemValue(k) = kSquelchItems[k - 1].step;
    }

    for (const auto& [n, name] : {std::pair {ctlVolPc, "Vol PC"}, std::pair {ctlVolSpkr, "Vol Spkr"}, std::pair {ctlVolBoth, "Vol Both"}}) {
        TControlBlock& b = t.control(n);
        rangeControl(b, name, 0, MaxVolume, 0);
        b.Percent = 1;
        b.LinkOwner = ctlVolume;
    }

    TControlBlock& bw = t.control(ctlBandwidth);
    listControl(bw, "BW", ckItemValueByLabel, BandwidthItemCount, 1, false);
    for (int k = 1; k <= BandwidthItemCount; ++k) {
        const int number = bandwidthItemNumber(k);
        // The label is the bandwidth in Hz: item 1 is "8000", item 2 is "6000".
        bw.itemLabel(k) = QString::number(kBandwidths[number]);
        bw.itemValue(k) = number;
    }
    bw.Parent = ctlFilter;

    for (const auto& [n, name] : {std::pair {ctlCalibration1, "Calibration F1"}, std::pair {ctlCalibration2, "Calibration F2"}}) {
        TControlBlock& b = t.control(n);
        // Both calibration points start disabled and "Not Set".
        listControl(b, name, ckItemLabel, 2, CalibrationNotSet, false);
        labels(b, {"Not Set", "Set"});
        b.Settings = 1;
    }

    t.SerialSettings = TSerialSettings::fromBytes(kModel.serial);
    // Generic mode -> mode item: AM and AM sync on AM, the synchronous sidebands on USB and LSB,
    // ISB, data and fax on USB, CW on CW; no FM.
    constexpr std::array<int, 13> kModeMap = {0, modeAm, modeAm, modeUsb, modeLsb, modeUsb, modeLsb,
                                              modeUsb, modeUsb, modeUsb, modeCw, 0, 0};
    // Generic modes 1..12 index the map directly, with slot 0 unused; modes 11 and 12 map to 0.
    for (int g = 1; g <= 12; ++g)
        t.setModeMap(g, kModeMap[g]);
    t.recount();
}

} // namespace kivo::drivers::rx320
