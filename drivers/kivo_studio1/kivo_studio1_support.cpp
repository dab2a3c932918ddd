#include "drivers/kivo_studio1/kivo_studio1_support.h"

#include "receiver/K4Receiver90LIB_TLB.h"

#include <algorithm>

namespace kivo::drivers::studio1 {

namespace {

// The program's CAT port needs nothing beyond the line settings: the primary port as the
// user's setting chooses, plain writes.
const ModelTable kModel {
    {5, 4, 2, 0, 0, 1, 2},
    {},
};

// The program's mode digit of each mode item (index 0 unused).
constexpr std::array<int, ModeItemCount + 1> kModeDigits = {0, 5, 2, 1, 3, 6, 4, 7, 9};

// Level by "SM" reading 0..30.
constexpr std::array<int, 31> kLevels = {0,   5,   10,  15,  20,  25,  30,  35,  40,  45,  50,  60,  72,  82,  90, 95,
                                         100, 105, 110, 115, 120, 125, 130, 135, 140, 140, 140, 145, 145, 145, 150};

void percentControl(TControlBlock& b, const QString& name)
{
    b = TControlBlock();
    b.Name = name;
    b.Kind = ckRange;
    b.Enabled = 1;
    b.Step = 5;
    b.Min = 0;
    b.Max = MaxLevelValue;
    b.Percent = 1;
}

QString digits(std::int64_t value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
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
    t.AuxControl = ctlVolume;
    t.control(ctlMode) = TControlBlock::itemList(
        QStringLiteral("Mode"), {QStringLiteral("AM"), QStringLiteral("USB"), QStringLiteral("LSB"), QStringLiteral("CW"),
                                 QStringLiteral("FSK"), QStringLiteral("FM"), QStringLiteral("CW-R"), QStringLiteral("FSK-R")});
    t.control(ctlVfo) = TControlBlock::itemList(QStringLiteral("VFO"), {QStringLiteral("A"), QStringLiteral("B")});
    percentControl(t.control(ctlVolume), QStringLiteral("Vol"));
    percentControl(t.control(ctlSquelch), QStringLiteral("SQ"));
    t.SerialSettings = TSerialSettings::fromBytes(kModel.serial);
    constexpr int kModeMap[13] = {0, 1, 1, 1, 1, 2, 3, 0, 5, 2, 4, 6, 0};
    for (int g = 1; g <= 12; ++g)
        t.setModeMap(g, kModeMap[g]);
    t.recount();
    return t;
}

// ---- Commands ------------------------------------------------------------------------------

QString frequencyCommand(int vfoItem, std::int64_t hz)
{
    return (vfoItem == VfoB ? QStringLiteral("FB") : QStringLiteral("FA")) + digits(hz, 11);
}

QString modeCommand(int item)
{
    const int digit = item >= 1 && item <= ModeItemCount ? kModeDigits[item] : kModeDigits[1];
    return QStringLiteral("MD") + QString::number(digit);
}

QString vfoCommand(int vfoItem)
{
    return vfoItem == VfoB ? QStringLiteral("FR1") : QStringLiteral("FR0");
}

QString volumeCommand(int value)
{
    return QStringLiteral("AG") + digits(value, 3);
}

QString squelchCommand(int value)
{
    return QStringLiteral("SQ") + digits(value, 3);
}

QString pollQuery(int counter, int vfoItem)
{
    switch (counter) {
    case 2: return QStringLiteral("FR");
    case 4: return vfoItem == VfoB ? QStringLiteral("FB") : QStringLiteral("FA");
    case 6: return QStringLiteral("MD");
    case 8: return QStringLiteral("AG");
    case 10: return QStringLiteral("SQ");
    default: return QStringLiteral("SM0");
    }
}

// ---- Replies -------------------------------------------------------------------------------

int modeItemOfDigit(int digit)
{
    for (int item = 1; item <= ModeItemCount; ++item)
        if (kModeDigits[item] == digit)
            return item;
    return 1;
}

int signalLevel(int reading)
{
    return kLevels[std::clamp(reading, 0, 30)];
}

QStringList ReplyCutter::feed(const QString& text)
{
    buffer_ += text;
    QStringList replies;
    qsizetype start = 0;
    for (qsizetype end = buffer_.indexOf(u';'); end >= 0; end = buffer_.indexOf(u';', start)) {
        replies << buffer_.mid(start, end - start);
        start = end + 1;
    }
    buffer_.remove(0, start);
    if (buffer_.size() > MaxPending)
        buffer_.clear();
    return replies;
}

std::optional<Reply> splitReply(const QString& reply)
{
    if (reply.size() == 2)
        return std::nullopt;
    return Reply {reply.left(2), reply.mid(2)};
}

std::optional<std::int32_t> replyNumber(const QString& value)
{
    if (value.isEmpty() || !std::all_of(value.begin(), value.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'-' || c == u'+'; }))
        return std::nullopt;
    bool ok = false;
    const int v = value.toInt(&ok);
    return ok ? std::optional<std::int32_t>(v) : std::nullopt;
}

} // namespace kivo::drivers::studio1
