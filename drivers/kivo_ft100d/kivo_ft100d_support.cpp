#include "drivers/kivo_ft100d/kivo_ft100d_support.h"

#include "drivers/common/signal_level.h"

#include <limits>

namespace kivo::drivers::ft100d {

namespace {

// The FT-100D needs nothing of its port beyond the line settings: the primary port as the
// user's setting chooses, plain writes.
const ModelTable kModel {
    {5, 4, 2, 0, 0, 0, 0},
    {},
};

// Mode items 1..8 and the FT-100D's mode codes.
constexpr std::array<std::uint8_t, ModeCount> kModeCodes = {0x04, 0x01, 0x00, 0x02, 0x03, 0x05, 0x06, 0x07};
// The mode item of each code 0..7 of the status frame.
constexpr std::array<int, 8> kModeOfCode = {3, 2, 4, 5, 1, 6, 7, 8};

// Generic modes 1..12 to mode items: the AM modes to "AM", USB and Fax to "USB", LSB and
// Data to "LSB", ISB none, CW to "CW", FM to "FM", WFM to "WFM".
constexpr std::array<int, 13> kModeMap = {0, 1, 1, 1, 1, 2, 3, 0, 3, 2, 4, 7, 8};

const MeterTable kLevels = {0, 15, 25, 35, 45, 55, 75, 85, 100, 120, 130, 145, 165, 190, 220, 240};

Command command(ReplyKind reply, std::uint8_t p4, std::uint8_t opcode)
{
    return Command {reply, {0, 0, 0, p4, opcode}};
}

} // namespace

const ModelTable& modelTable()
{
    return kModel;
}

int frameLength(ReplyKind kind)
{
    switch (kind) {
    case ReplyKind::Meter: return 9;
    case ReplyKind::Status: return 16;
    case ReplyKind::Flags: return 8;
    case ReplyKind::None: break;
    }
    return 1;
}

QByteArray Command::data() const
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

QByteArray Command::queued() const
{
    return static_cast<char>(reply) + data();
}

std::optional<Command> Command::fromQueued(const QByteArray& entry)
{
    if (entry.size() != 6 || static_cast<std::uint8_t>(entry[0]) > static_cast<std::uint8_t>(ReplyKind::Flags))
        return std::nullopt;
    Command c;
    c.reply = static_cast<ReplyKind>(entry[0]);
    for (int i = 0; i < 5; ++i)
        c.bytes[i] = static_cast<std::uint8_t>(entry[i + 1]);
    return c;
}

Command readFlags() { return command(ReplyKind::Flags, 0x01, OpFlags); }
Command readStatus() { return command(ReplyKind::Status, 0x00, OpStatus); }
Command readMeter() { return command(ReplyKind::Meter, 0x00, OpMeter); }

QList<Command> afterFirstContact()
{
    return {command(ReplyKind::None, 0x00, OpSplit), command(ReplyKind::None, 0x00, OpVfo)};
}

std::optional<QByteArray> EncodeFrequencyBCD(std::int64_t hz)
{
    if (hz < 0 || hz > MaxFrequency)
        return std::nullopt;
    std::int64_t tens = hz / 10;
    QByteArray bcd;
    for (int k = 0; k < 4; ++k) {
        const int pair = static_cast<int>(tens % 100);
        bcd += static_cast<char>(((pair / 10) << 4) | (pair % 10));
        tens /= 100;
    }
    return bcd;
}

std::optional<Command> frequencyCommand(std::int64_t hz)
{
    const std::optional<QByteArray> bcd = EncodeFrequencyBCD(hz);
    if (!bcd)
        return std::nullopt;
    Command c;
    for (int i = 0; i < 4; ++i)
        c.bytes[i] = static_cast<std::uint8_t>((*bcd)[i]);
    c.bytes[4] = OpFrequency;
    return c;
}

std::optional<Command> modeCommand(int item)
{
    if (item < 1 || item > ModeCount)
        return std::nullopt;
    return command(ReplyKind::None, kModeCodes[item - 1], OpMode);
}

std::optional<Command> filterCommand(int item)
{
    if (item < 1 || item > 4)
        return std::nullopt;
    return command(ReplyKind::None, static_cast<std::uint8_t>(item - 1), OpFilter);
}

std::optional<Command> vfoCommand(int item)
{
    if (item < 1 || item > 2)
        return std::nullopt;
    return command(ReplyKind::None, static_cast<std::uint8_t>(item - 1), OpVfo);
}

TControlTable defaultTable()
{
    TControlTable t;
    t.Frequency = TControlTable::kDefaultFrequency;
    t.StepIndex = 2;
    t.ButtonControl = 1;
    t.AuxControl = 0;
    t.control(ctlMode) = TControlBlock::itemList("Mode", {"AM", "USB", "LSB", "CW", "CWR", "DIG", "FM", "WFM"});
    // All four filters are offered (Max 4), so "0.5" and "0.3" can be chosen.
    t.control(ctlFilter) = TControlBlock::itemList("Filter", {"2.4", "6.0", "0.5", "0.3"});
    t.control(ctlVfo) = TControlBlock::itemList("VFO", {"A", "B"});
    t.SerialSettings = TSerialSettings::fromBytes(kModel.serial);
    for (int g = 1; g <= 12; ++g)
        t.setModeMap(g, kModeMap[g]);
    t.recount();
    return t;
}

TFt100dUserSettings TFt100dUserSettings::defaults()
{
    TFt100dUserSettings s;
    for (int k = 0; k < ModeCount; ++k)
        s.Steps[k] = 2;
    return s;
}

void TFT1000Parser::expect(ReplyKind kind)
{
    kind_ = kind;
    buffer_.clear();
}

void TFT1000Parser::feed(const QByteArray& bytes)
{
    for (char b : bytes) {
        buffer_.append(b);
        if (buffer_.size() < frameLength(kind_))
            continue;
        const ReplyKind kind = kind_;
        const QByteArray frame = buffer_;
        buffer_.clear();
        kind_ = ReplyKind::None;
        if (onFrame_)
            onFrame_(kind, frame);
    }
}

std::optional<std::int32_t> DecodeFrequency(const QByteArray& fourBytes)
{
    if (fourBytes.size() != 4)
        return std::nullopt;
    std::int64_t tens = 0;
    for (char b : fourBytes)
        tens = (tens << 8) | static_cast<std::uint8_t>(b);
    const std::int64_t hz = tens * 10;
    if (hz > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(hz);
}

std::optional<Status> decodeStatus(const QByteArray& frame)
{
    if (frame.size() != frameLength(ReplyKind::Status))
        return std::nullopt;
    Status s;
    s.frequency = DecodeFrequency(frame.mid(1, 4));
    const auto flags = static_cast<std::uint8_t>(frame[5]);
    if ((flags & 0x08) == 0)
        s.mode = kModeOfCode[flags & 0x07];
    if (const int filter = flags >> 4; filter <= 3)
        s.filter = filter + 1;
    return s;
}

std::optional<int> meterReading(const QByteArray& frame)
{
    if (frame.size() != frameLength(ReplyKind::Meter))
        return std::nullopt;
    return static_cast<std::uint8_t>(frame[3]);
}

std::optional<int> vfoOfFlags(const QByteArray& frame)
{
    if (frame.size() != frameLength(ReplyKind::Flags))
        return std::nullopt;
    return (static_cast<std::uint8_t>(frame[1]) & 0x04) ? 2 : 1;
}

int LevelFromReading(int reading)
{
    return tableSignalLevel(kLevels, reading, StepFraction::SingleOfTenTimesQuotient);
}

} // namespace kivo::drivers::ft100d
