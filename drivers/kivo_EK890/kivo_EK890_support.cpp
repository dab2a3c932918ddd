/*
 * Holds the EK890's model data and the pure conversions the protocol object uses: the default
 * control table, the text of each command, and the parsing of reply lines into kinds, numbers and
 * bandwidth lists. TEK890 builds each command here and adds the block's line feed. classify and
 * numberFromBytes turn a reply line into a Reply. The mode and AGC number tables serve both
 * directions, so an item sent and the same item reported back agree.
 */
#include "drivers/kivo_EK890/kivo_EK890_support.h"

#include "receiver/K4Receiver90LIB_TLB.h"

#include <cmath>
#include <limits>

namespace kivo::drivers::ek890 {

namespace {

// The EK890 needs nothing of its port beyond the line settings: the primary port as the
// user's setting chooses, plain writes.
const ModelTable kModel {
    {6, 3, 0, 2, 0, 1, 0},
    {},
};

// The receiver's number for each mode item and AGC item (index 0 unused).
constexpr std::array<int, ModeItemCount + 1> kModeNumbers = {0, 1, 2, 3, 5};
// The AGC items map Norm to 0, Fast to 3 and DGC to 1. Lookups start at index 1, so the receiver's
// 0 maps to item 1. For modes, CW (item 4) is receiver number 5, and no item has the number 4.
constexpr std::array<int, AgcItemCount + 1> kAgcNumbers = {0, 0, 3, 1};

// Level readings at the S-meter steps 1, 2, ... of the host's meter.
constexpr std::array<int, 16> kLevelSteps = {1, 2, 3, 5, 7, 10, 15, 20, 25, 30, 35, 40, 50, 60, 70, 80};

// The whole block is reset first, so nothing from its earlier contents survives.
void rangeControl(TControlBlock& b, const QString& name, int min, int max, int step)
{
    b = TControlBlock();
    b.Name = name;
    b.Kind = ckRange;
    b.Min = min;
    b.Max = max;
    b.Step = step;
}

} // namespace

const ModelTable& modelTable()
{
    return kModel;
}

TControlTable defaultTable()
{
    TControlTable t;
    t.Frequency = TControlTable::kDefaultFrequency;
    t.StepIndex = 0;
    t.ButtonControl = 1;
    t.AuxControl = ctlPassband;

    TControlBlock& mode = t.control(ctlMode);
    mode = TControlBlock::itemList(QStringLiteral("Mode"),
                                   {QStringLiteral("AM"), QStringLiteral("USB"), QStringLiteral("LSB"), QStringLiteral("CW")});
    // Dependencies are indexed by item minus one: item 4 (CW) shows the BFO.
    mode.Dependencies[4 - 1][0] = ctlBfo; // the BFO only in CW

    // These three labels are the bandwidth items until setBandwidthItems replaces them with the
    // receiver's list.
    t.control(ctlBandwidth) =
        TControlBlock::itemList(QStringLiteral("BW"), {QStringLiteral("06"), QStringLiteral("31"), QStringLiteral("80")});

    TControlBlock& agc = t.control(ctlAgc);
    agc = TControlBlock::itemList(QStringLiteral("AGC"),
                                  {QStringLiteral("Norm"), QStringLiteral("Fast"), QStringLiteral("DGC")});
    agc.Dependencies[3 - 1][0] = ctlDigitalGain; // the digital gain only with DGC

    TControlBlock& pbt = t.control(ctlPassband);
    rangeControl(pbt, QStringLiteral("PBT"), -800, 800, 10);
    pbt.Enabled = 1;
    pbt.Scale = 2;
    pbt.Decimals = 3;

    TControlBlock& gain = t.control(ctlDigitalGain);
    rangeControl(gain, QStringLiteral("DGain"), 0, 120, 5);
    // The digital gain starts at 120, the same start value as TEK890's digitalGain_.
    gain.Value = gain.PrevValue = 120;
    gain.Parent = ctlAgc;

    TControlBlock& bfo = t.control(ctlBfo);
    rangeControl(bfo, QStringLiteral("BFO"), -999, 999, 5);
    bfo.Scale = 2;
    bfo.Decimals = 3;
    bfo.Parent = ctlMode;

    t.SerialSettings = TSerialSettings::fromBytes(kModel.serial);
    t.setModeMap(gmAM, 1);
    t.setModeMap(gmUSB, 2);
    t.setModeMap(gmLSB, 3);
    // Data and Fax both use the USB item, and CW uses item 4.
    t.setModeMap(gmData, 2);
    t.setModeMap(gmFax, 2);
    t.setModeMap(gmCW, 4);
    // recount runs after every block is filled.
    t.recount();
    return t;
}

void setBandwidthItems(TControlTable& t, const QStringList& labels)
{
    TControlBlock& b = t.control(ctlBandwidth);
    // Example: three labels fill items 1..3, clear the rest and set Max to 3. A Value of 5 then
    // becomes 1.
    const int count = std::min<int>(labels.size(), MaxBandwidths);
    for (int k = 1; k <= TControlBlock::kItemCount; ++k)
        b.itemLabel(k) = k <= count ? labels[k - 1].left(TControlBlock::kNameCapacity) : QString();
    b.Max = count;
    // The host's value must name one of the items the control offers now.
    if (b.Value > b.Max)
        b.Value = 1;
    if (b.PrevValue > b.Max)
        b.PrevValue = 1;
}

// ---- Commands ------------------------------------------------------------------------------

QByteArray block(const QByteArray& text)
{
    return '\n' + text + '\r';
}

QByteArray frequencyCommand(std::int64_t hz)
{
    // Example: 7100000 Hz gives "F7100000".
    return 'F' + QByteArray::number(hz);
}

QByteArray modeCommand(int item)
{
    // Example: item 4 gives "I5". An item outside 1..ModeItemCount gives "I1".
    const int number = item >= 1 && item <= ModeItemCount ? kModeNumbers[item] : kModeNumbers[1];
    return 'I' + QByteArray::number(number);
}

QByteArray bandwidthCommand(const QString& label)
{
    // Only the label's first two characters are sent: "31" gives "W31".
    return 'W' + label.left(2).toLatin1();
}

QByteArray agcCommand(int item)
{
    // Example: item 3 (DGC) gives "R1". An item outside the AGC items gives "R0".
    const int number = item >= 1 && item <= AgcItemCount ? kAgcNumbers[item] : kAgcNumbers[1];
    return 'R' + QByteArray::number(number);
}

QByteArray passbandCommand(std::int32_t value)
{
    return "PB" + QByteArray::number(value);
}

QByteArray digitalGainCommand(std::int32_t value)
{
    return 'D' + QByteArray::number(value);
}

QByteArray bfoCommand(std::int32_t value)
{
    return 'A' + QByteArray::number(value);
}

std::optional<int> passbandLimit(const QString& label)
{
    bool ok = false;
    const double bandwidth = label.toDouble(&ok);
    // Example: "31" gives 310 / 2 = 155, and "2.5" gives 25 / 2 = 12 after integer division. The
    // 1e8 bound keeps the tenfold value within int.
    if (!ok || !std::isfinite(bandwidth) || std::abs(bandwidth) > 1e8)
        return std::nullopt;
    const auto tenfold = static_cast<long long>(std::nearbyint(bandwidth * 10.0));
    return static_cast<int>(tenfold / 2);
}

// ---- Replies -------------------------------------------------------------------------------

std::int32_t numberFromBytes(const QByteArray& bytes)
{
    // Only '-' and digits are kept, wherever they are: "12.5" gives 125. An empty result, a lone
    // "-" or an overflowing number gives 0.
    QByteArray digits;
    for (char c : bytes)
        if (c == '-' || (c >= '0' && c <= '9'))
            digits += c;
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? value : 0;
}

std::optional<int> modeItemOfNumber(std::int32_t number)
{
    for (int item = 1; item <= ModeItemCount; ++item)
        if (kModeNumbers[item] == number)
            return item;
    return std::nullopt;
}

std::optional<int> agcItemOfNumber(std::int32_t number)
{
    for (int item = 1; item <= AgcItemCount; ++item)
        if (kAgcNumbers[item] == number)
            return item;
    return std::nullopt;
}

QStringList bandwidthList(const QByteArray& text)
{
    QStringList pieces = QString::fromLatin1(text).split(u',');
    // A trailing comma leaves one empty piece, which is dropped: "06,31," gives two labels. Empty
    // text gives an empty list, and empty pieces in the middle stay.
    if (!pieces.isEmpty() && pieces.last().isEmpty())
        pieces.removeLast();
    if (pieces.size() > MaxBandwidths)
        pieces.resize(MaxBandwidths);
    return pieces;
}

int levelFromReading(std::int32_t reading)
{
    // i counts the steps at or below the reading. Example: 12 gives i = 6 and q =
    // 10·(12−10)/(15−10) = 4, so the result is 64. A reading of 70 or more gives 149, and one
    // below 1 gives 0.
    int i = 0;
    while (i < static_cast<int>(kLevelSteps.size()) && kLevelSteps[i] <= reading)
        ++i;
    if (i >= 15)
        return 149;
    if (i == 0)
        return 0;
    const float q = static_cast<float>(10 * (reading - kLevelSteps[i - 1])) / static_cast<float>(kLevelSteps[i] - kLevelSteps[i - 1]);
    return 10 * i + static_cast<int>(std::nearbyint(q));
}

Reply classify(const QByteArray& line)
{
    struct Beginning {
        const char* text;
        Reply::Kind kind;
    };
    // "FIB" before "F", the only beginnings that share a first letter.
    static constexpr Beginning kBeginnings[] = {
        {"L", Reply::Level},     {"R", Reply::Agc},  {"D", Reply::DigitalGain}, {"FIB", Reply::BandwidthList},
        {"F", Reply::Frequency}, {"W", Reply::Bandwidth}, {"A", Reply::Bfo},    {"I", Reply::Mode},
        {"PB", Reply::Passband}, {"V", Reply::Firmware},
    };
    // The first beginning that matches, in table order, decides the kind, and the body is what
    // follows it. An unknown line keeps its whole text as the body.
    for (const Beginning& b : kBeginnings) {
        if (line.startsWith(b.text))
            return Reply {b.kind, line.mid(static_cast<qsizetype>(std::char_traits<char>::length(b.text)))};
    }
    return Reply {Reply::Unknown, line};
}

} // namespace kivo::drivers::ek890
