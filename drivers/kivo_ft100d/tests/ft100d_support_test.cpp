#include "drivers/kivo_ft100d/kivo_ft100d_support.h"

#include "platform/records/record_fields.h"

#include <gtest/gtest.h>

using namespace kivo::drivers;
using namespace kivo::drivers::ft100d;

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b += static_cast<char>(v);
    return b;
}

} // namespace

TEST(Ft100dSupport, DefaultTable)
{
    const TControlTable t = defaultTable();
    EXPECT_TRUE(t.problem().isEmpty()) << qPrintable(t.problem());
    EXPECT_EQ(t.ControlCount, 3);
    EXPECT_EQ(t.Frequency, 10000000);
    EXPECT_EQ(t.StepIndex, 2);
    EXPECT_EQ(t.ButtonControl, 1);
    EXPECT_EQ(t.AuxControl, 0);
    EXPECT_EQ(t.SerialSettings.toBytes(), (std::array<std::uint8_t, 7> {5, 4, 2, 0, 0, 0, 0}));
    EXPECT_EQ(t.memoryCount(), 0);
    const int modeMap[] = {1, 1, 1, 1, 2, 3, 0, 3, 2, 4, 7, 8};
    for (int g = 1; g <= 12; ++g)
        EXPECT_EQ(t.modeMap(g), modeMap[g - 1]) << "generic mode " << g;
    struct Case {
        int control;
        const char* name;
        QStringList items;
    };
    const Case cases[] = {
        {1, "Mode", {"AM", "USB", "LSB", "CW", "CWR", "DIG", "FM", "WFM"}},
        {2, "Filter", {"2.4", "6.0", "0.5", "0.3"}},
        {3, "VFO", {"A", "B"}},
    };
    for (const Case& c : cases) {
        const TControlBlock& b = t.control(c.control);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(b.Name, c.name);
        EXPECT_EQ(b.Kind, ckItemLabel);
        EXPECT_EQ(b.Min, 1);
        // Every item can be chosen: the filter's Max is 4, so "0.5" and "0.3" are reachable.
        EXPECT_EQ(b.Max, c.items.size());
        EXPECT_EQ(b.Value, 1);
        EXPECT_EQ(b.PrevValue, 1);
        EXPECT_EQ(b.Step, 1);
        EXPECT_EQ(b.Enabled, 1);
        for (int k = 1; k <= c.items.size(); ++k)
            EXPECT_EQ(b.itemLabel(k), c.items[k - 1]);
    }
    EXPECT_EQ(t.encode().size(), 310014);
}

TEST(Ft100dSupport, Commands)
{
    struct Case {
        std::optional<Command> command;
        QByteArray data;
        ReplyKind reply;
    };
    const Case cases[] = {
        {readFlags(), bytes({0, 0, 0, 1, 0xFA}), ReplyKind::Flags},
        {readStatus(), bytes({0, 0, 0, 0, 0x10}), ReplyKind::Status},
        {readMeter(), bytes({0, 0, 0, 0, 0xF7}), ReplyKind::Meter},
        {frequencyCommand(14250000), bytes({0x00, 0x50, 0x42, 0x01, 0x0A}), ReplyKind::None},
        {frequencyCommand(145525000), bytes({0x00, 0x25, 0x55, 0x14, 0x0A}), ReplyKind::None},
        {frequencyCommand(7), bytes({0, 0, 0, 0, 0x0A}), ReplyKind::None}, // below 10 Hz
        {modeCommand(1), bytes({0, 0, 0, 4, 0x0C}), ReplyKind::None}, // AM
        {modeCommand(2), bytes({0, 0, 0, 1, 0x0C}), ReplyKind::None}, // USB
        {modeCommand(3), bytes({0, 0, 0, 0, 0x0C}), ReplyKind::None}, // LSB
        {modeCommand(4), bytes({0, 0, 0, 2, 0x0C}), ReplyKind::None}, // CW
        {modeCommand(5), bytes({0, 0, 0, 3, 0x0C}), ReplyKind::None}, // CWR
        {modeCommand(6), bytes({0, 0, 0, 5, 0x0C}), ReplyKind::None}, // DIG
        {modeCommand(7), bytes({0, 0, 0, 6, 0x0C}), ReplyKind::None}, // FM
        {modeCommand(8), bytes({0, 0, 0, 7, 0x0C}), ReplyKind::None}, // WFM
        {filterCommand(1), bytes({0, 0, 0, 0, 0x8C}), ReplyKind::None},
        {filterCommand(4), bytes({0, 0, 0, 3, 0x8C}), ReplyKind::None},
        // The VFO control selects the VFO (opcode 05h), not a mode.
        {vfoCommand(1), bytes({0, 0, 0, 0, 0x05}), ReplyKind::None},
        {vfoCommand(2), bytes({0, 0, 0, 1, 0x05}), ReplyKind::None},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.command) << c.data.toHex(' ').toStdString();
        EXPECT_EQ(c.command->data(), c.data);
        EXPECT_EQ(c.command->reply, c.reply) << c.data.toHex(' ').toStdString();
        // The queue keeps the kind byte in front and gives the same command back.
        EXPECT_EQ(c.command->queued(), static_cast<char>(c.reply) + c.data);
        EXPECT_EQ(Command::fromQueued(c.command->queued()), c.command);
    }
    EXPECT_FALSE(frequencyCommand(-999));
    EXPECT_FALSE(frequencyCommand(1'000'000'000));
    EXPECT_FALSE(modeCommand(0));
    EXPECT_FALSE(modeCommand(9));
    EXPECT_FALSE(filterCommand(5));
    EXPECT_FALSE(vfoCommand(3));
    EXPECT_FALSE(Command::fromQueued(bytes({4, 0, 0, 0, 0, 0x10})));
    EXPECT_FALSE(Command::fromQueued(bytes({0, 0, 0, 0, 0x10})));
    const QList<Command> after = afterFirstContact();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].data(), bytes({0, 0, 0, 0, 0x01})); // split off
    EXPECT_EQ(after[1].data(), bytes({0, 0, 0, 0, 0x05})); // VFO A
    EXPECT_EQ(EncodeFrequencyBCD(14250000), bytes({0x00, 0x50, 0x42, 0x01}));
    EXPECT_EQ(EncodeFrequencyBCD(999999990), bytes({0x99, 0x99, 0x99, 0x99}));
}

TEST(Ft100dSupport, FrameCutter)
{
    TFT1000Parser parser;
    QList<std::pair<ReplyKind, QByteArray>> frames;
    parser.setCallback([&](ReplyKind kind, const QByteArray& frame) { frames.append({kind, frame}); });
    // Nothing announced: every byte is a frame of its own.
    parser.feed(bytes({7, 8}));
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[1], std::make_pair(ReplyKind::None, bytes({8})));
    // A flags reply in pieces; then single bytes again.
    frames.clear();
    parser.expect(ReplyKind::Flags);
    parser.feed(bytes({1, 2, 3}));
    EXPECT_TRUE(frames.isEmpty());
    parser.feed(bytes({4, 5, 6, 7, 8, 9}));
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0], std::make_pair(ReplyKind::Flags, bytes({1, 2, 3, 4, 5, 6, 7, 8})));
    EXPECT_EQ(frames[1], std::make_pair(ReplyKind::None, bytes({9})));
    EXPECT_EQ(parser.expected(), ReplyKind::None);
    // Lengths by kind; announcing a reply empties the buffer.
    for (ReplyKind kind : {ReplyKind::Meter, ReplyKind::Status}) {
        frames.clear();
        parser.expect(kind);
        parser.feed(QByteArray(5, 'x'));
        parser.expect(kind);
        parser.feed(QByteArray(frameLength(kind), 'y'));
        ASSERT_EQ(frames.size(), 1);
        EXPECT_EQ(frames[0].second, QByteArray(frameLength(kind), 'y'));
        EXPECT_EQ(parser.pending(), 0);
    }
    EXPECT_EQ(frameLength(ReplyKind::Meter), 9);
    EXPECT_EQ(frameLength(ReplyKind::Status), 16);
    EXPECT_EQ(frameLength(ReplyKind::Flags), 8);
    EXPECT_EQ(frameLength(ReplyKind::None), 1);
}

TEST(Ft100dSupport, StatusFrames)
{
    auto status = [](int b1, int b2, int b3, int b4, int b5) {
        QByteArray f(16, '\0');
        f[1] = static_cast<char>(b1);
        f[2] = static_cast<char>(b2);
        f[3] = static_cast<char>(b3);
        f[4] = static_cast<char>(b4);
        f[5] = static_cast<char>(b5);
        return f;
    };
    struct Case {
        QByteArray frame;
        std::optional<std::int32_t> frequency;
        std::optional<int> mode, filter;
    };
    const Case cases[] = {
        // 1 457 716 tens of hertz; USB with the 6.0 kHz filter
        {status(0x00, 0x16, 0x3E, 0x34, 0x11), 14577160, 2, 2},
        // bit 3: no mode; filter 2.4 kHz
        {status(0x00, 0x16, 0x3E, 0x34, 0x08), 14577160, std::nullopt, 1},
        {status(0, 0, 0, 0, 0x00), 0, 3, 1},          // LSB
        {status(0, 0, 0, 0, 0x34), 0, 1, 4},          // AM, 0.3 kHz
        {status(0, 0, 0, 0, 0x27), 0, 8, 3},          // WFM, 0.5 kHz
        {status(0, 0, 0, 0, 0x43), 0, 5, std::nullopt}, // CWR, no such filter
        {status(0xFF, 0xFF, 0xFF, 0xFF, 0x05), std::nullopt, 6, 1}, // beyond 32 bits of hertz
    };
    for (const Case& c : cases) {
        const std::optional<Status> s = decodeStatus(c.frame);
        ASSERT_TRUE(s) << c.frame.toHex(' ').toStdString();
        EXPECT_EQ(s->frequency, c.frequency) << c.frame.toHex(' ').toStdString();
        EXPECT_EQ(s->mode, c.mode) << c.frame.toHex(' ').toStdString();
        EXPECT_EQ(s->filter, c.filter) << c.frame.toHex(' ').toStdString();
    }
    EXPECT_FALSE(decodeStatus(QByteArray(15, '\0')));
    EXPECT_FALSE(decodeStatus(QByteArray(32, '\0')));
    EXPECT_EQ(DecodeFrequency(bytes({0x00, 0x16, 0x3E, 0x34})), 14577160);
    EXPECT_FALSE(DecodeFrequency(bytes({1, 2, 3})));
}

TEST(Ft100dSupport, MeterAndFlagsFrames)
{
    EXPECT_EQ(meterReading(bytes({0, 0, 0, 120, 0, 0, 0, 0, 0})), 120);
    EXPECT_EQ(meterReading(bytes({0, 0, 0, 255, 247, 0, 0, 0, 0})), 255);
    EXPECT_FALSE(meterReading(QByteArray(8, '\0')));
    EXPECT_EQ(vfoOfFlags(bytes({0, 0x04, 0, 0, 0, 0, 0, 0})), 2);
    EXPECT_EQ(vfoOfFlags(bytes({0xFF, 0xFB, 0, 0, 0, 0, 0, 0})), 1);
    EXPECT_FALSE(vfoOfFlags(QByteArray(9, '\0')));
}

TEST(Ft100dSupport, Levels)
{
    struct Case {
        int reading, level;
    };
    const Case cases[] = {{0, 10}, {20, 25}, {25, 30}, {56, 60}, {62, 64}, {100, 90}, {219, 150}, {220, 149}, {255, 149}, {-1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(LevelFromReading(c.reading), c.level) << c.reading;
}

TEST(Ft100dSupport, UserSettingsRecord)
{
    TFt100dUserSettings settings;
    for (int k = 1; k <= 12; ++k)
        settings.Steps[k - 1] = 0x100 * k + k;
    settings.AutoMode = 1;
    const QByteArray record = kivo::records::encodeRecord(settings);
    ASSERT_EQ(record.size(), 52);
    kivo::records::RecordReader r(record);
    for (int k = 1; k <= 12; ++k) {
        r.seek(4 * (k - 1));
        EXPECT_EQ(r.i32(), 0x100 * k + k) << k;
    }
    r.seek(48);
    EXPECT_EQ(r.u8(), 1);
    EXPECT_EQ(record.mid(49), QByteArray(3, '\0'));
    EXPECT_EQ(kivo::records::decodeRecord<TFt100dUserSettings>(record), settings);
    const TFt100dUserSettings d = TFt100dUserSettings::defaults();
    for (int k = 1; k <= 12; ++k)
        EXPECT_EQ(d.Steps[k - 1], k <= 8 ? 2 : 0) << k;
    EXPECT_EQ(d.AutoMode, 0);
}
