#include "drivers/kivo_EK890/kivo_EK890_support.h"

#include "receiver/K4Receiver90LIB_TLB.h"
#include "platform/records/record_fields.h"

#include <gtest/gtest.h>

using namespace kivo::drivers;
using namespace kivo::drivers::ek890;

TEST(Ek890Support, LevelFromReading)
{
    // The meter steps are the readings 1, 2, 3, 5, 7, 10, 15, ... 70; between two steps the
    // level is interpolated, from 70 on it is 149.
    struct Case {
        int reading, level;
    };
    const Case cases[] = {{-5, 0}, {0, 0}, {1, 10}, {2, 20}, {4, 35}, {5, 40}, {6, 45}, {7, 50}, {8, 53},
                          {12, 64}, {45, 125}, {65, 145}, {69, 149}, {70, 149}, {80, 149}, {500, 149}};
    for (const Case& c : cases)
        EXPECT_EQ(levelFromReading(c.reading), c.level) << "reading " << c.reading;
}

TEST(Ek890Support, NumbersInReplies)
{
    struct Case {
        const char* bytes;
        int number;
    };
    const Case cases[] = {{"14250000", 14250000}, {"-50", -50}, {"0", 0}, {"", 0}, {"?", 0}, {"1a2b3", 123},
                          {"-", 0}, {"5-5", 0}, {"99999999999", 0}, {" 42 ", 42}};
    for (const Case& c : cases)
        EXPECT_EQ(numberFromBytes(c.bytes), c.number) << c.bytes;
}

TEST(Ek890Support, CommandTexts)
{
    EXPECT_EQ(block(frequencyCommand(14250000)), "\nF14250000\r");
    EXPECT_EQ(frequencyCommand(0), "F0");
    EXPECT_EQ(block(FrequencyQuery), "\nF?\r");
    EXPECT_EQ(block(LevelQuery), "\nL?\r");
    EXPECT_EQ(block(BandwidthListQuery), "\nFIB?\r");
    struct Case {
        QByteArray text, want;
    };
    const Case cases[] = {
        {modeCommand(1), "I1"}, {modeCommand(2), "I2"}, {modeCommand(3), "I3"}, {modeCommand(4), "I5"}, {modeCommand(9), "I1"},
        {agcCommand(1), "R0"}, {agcCommand(2), "R3"}, {agcCommand(3), "R1"}, {agcCommand(0), "R0"},
        {bandwidthCommand("31"), "W31"}, {bandwidthCommand("0.15"), "W0."}, {bandwidthCommand("6"), "W6"},
        {bfoCommand(-50), "A-50"}, {bfoCommand(0), "A0"}, {digitalGainCommand(120), "D120"},
        {passbandCommand(150), "PB150"}, {passbandCommand(-800), "PB-800"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.want);
}

TEST(Ek890Support, PassbandLimitFollowsTheBandwidthLabel)
{
    EXPECT_EQ(passbandLimit("31"), 155);
    EXPECT_EQ(passbandLimit("06"), 30);
    EXPECT_EQ(passbandLimit("80"), 400);
    EXPECT_EQ(passbandLimit("0.15"), 1); // round(1.5) is 2, half of it 1
    EXPECT_EQ(passbandLimit("0.25"), 1); // round(2.5) is 2 (to even)
    EXPECT_FALSE(passbandLimit("wide"));
    EXPECT_FALSE(passbandLimit(""));
}

TEST(Ek890Support, ReceiverNumbersToItems)
{
    EXPECT_EQ(modeItemOfNumber(1), 1);
    EXPECT_EQ(modeItemOfNumber(2), 2);
    EXPECT_EQ(modeItemOfNumber(3), 3);
    EXPECT_EQ(modeItemOfNumber(5), 4);
    EXPECT_FALSE(modeItemOfNumber(4));
    EXPECT_FALSE(modeItemOfNumber(15));
    EXPECT_EQ(agcItemOfNumber(0), 1);
    EXPECT_EQ(agcItemOfNumber(3), 2);
    EXPECT_EQ(agcItemOfNumber(1), 3);
    EXPECT_FALSE(agcItemOfNumber(2));
}

TEST(Ek890Support, BandwidthLists)
{
    struct Case {
        const char* text;
        QStringList labels;
    };
    const Case cases[] = {
        {"06,31,60,80", {"06", "31", "60", "80"}},
        {"06,31,", {"06", "31"}},        // a trailing empty piece does not count
        {"06,,31", {"06", "", "31"}},    // an empty piece between two commas does
        {",06", {"", "06"}},
        {"", {}},
        {"2.7", {"2.7"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bandwidthList(c.text), c.labels) << c.text;
    QByteArray many;
    for (int i = 0; i < 150; ++i)
        many += QByteArray::number(i) + ',';
    EXPECT_EQ(bandwidthList(many).size(), MaxBandwidths);

    TControlTable t = defaultTable();
    t.control(ctlBandwidth).Value = 3;
    setBandwidthItems(t, {"06", "31", "12345678901234567890"});
    EXPECT_EQ(t.control(ctlBandwidth).Max, 3);
    EXPECT_EQ(t.control(ctlBandwidth).itemLabel(3), "1234567890123456"); // cut to 16
    EXPECT_EQ(t.control(ctlBandwidth).Value, 3);
    setBandwidthItems(t, {"06", "31"});
    EXPECT_EQ(t.control(ctlBandwidth).Value, 1); // item 3 is gone
    EXPECT_EQ(t.control(ctlBandwidth).itemLabel(3), "");
}

TEST(Ek890Support, RepliesByTheirBeginning)
{
    struct Case {
        const char* line;
        Reply::Kind kind;
        const char* body;
    };
    const Case cases[] = {
        {"L35", Reply::Level, "35"},          {"R3", Reply::Agc, "3"},
        {"D120", Reply::DigitalGain, "120"},  {"FIB06,31", Reply::BandwidthList, "06,31"},
        {"F14250000", Reply::Frequency, "14250000"}, {"FI", Reply::Frequency, "I"},
        {"W31", Reply::Bandwidth, "31"},      {"A-50", Reply::Bfo, "-50"},
        {"I5", Reply::Mode, "5"},             {"PB-100", Reply::Passband, "-100"},
        {"V1.23", Reply::Firmware, "1.23"},   {"P5", Reply::Unknown, "P5"},
        {"X", Reply::Unknown, "X"},           {"", Reply::Unknown, ""},
    };
    for (const Case& c : cases) {
        const Reply r = classify(c.line);
        EXPECT_EQ(r.kind, c.kind) << c.line;
        EXPECT_EQ(r.body, c.body) << c.line;
    }
}

TEST(Ek890Support, DefaultTable)
{
    const TControlTable t = defaultTable();
    EXPECT_TRUE(t.problem().isEmpty()) << qPrintable(t.problem());
    EXPECT_EQ(t.ControlCount, 6);
    EXPECT_EQ(t.Frequency, 10000000);
    EXPECT_EQ(t.StepIndex, 0);
    EXPECT_EQ(t.ButtonControl, 1);
    EXPECT_EQ(t.AuxControl, 4);
    EXPECT_EQ(t.SerialSettings.toBytes(), (std::array<std::uint8_t, 7> {6, 3, 0, 2, 0, 1, 0}));
    const int modeMap[13] = {0, 1, 0, 0, 0, 2, 3, 0, 2, 2, 4, 0, 0};
    for (int g = 0; g <= 12; ++g)
        EXPECT_EQ(t.modeMap(g), modeMap[g]) << "generic mode " << g;
    EXPECT_EQ(t.memoryCount(), 0);

    struct Block {
        int n;
        const char* name;
        std::uint8_t kind;
        int value, min, max, step, scale, decimals, enabled, parent;
    };
    const Block blocks[] = {
        {ctlMode, "Mode", ckItemLabel, 1, 1, 4, 1, 0, 0, 1, 0},
        {ctlBandwidth, "BW", ckItemLabel, 1, 1, 3, 1, 0, 0, 1, 0},
        {ctlAgc, "AGC", ckItemLabel, 1, 1, 3, 1, 0, 0, 1, 0},
        {ctlPassband, "PBT", ckRange, 0, -800, 800, 10, 2, 3, 1, 0},
        {ctlDigitalGain, "DGain", ckRange, 120, 0, 120, 5, 0, 0, 0, ctlAgc},
        {ctlBfo, "BFO", ckRange, 0, -999, 999, 5, 2, 3, 0, ctlMode},
    };
    for (const Block& b : blocks) {
        const TControlBlock& c = t.control(b.n);
        SCOPED_TRACE(b.name);
        EXPECT_EQ(c.Name, b.name);
        EXPECT_EQ(c.Kind, b.kind);
        EXPECT_EQ(c.Value, b.value);
        EXPECT_EQ(c.PrevValue, b.value);
        EXPECT_EQ(c.Min, b.min);
        EXPECT_EQ(c.Max, b.max);
        EXPECT_EQ(c.Step, b.step);
        EXPECT_EQ(c.Scale, b.scale);
        EXPECT_EQ(c.Decimals, b.decimals);
        EXPECT_EQ(c.Enabled, b.enabled);
        EXPECT_EQ(c.Parent, b.parent);
    }
    EXPECT_EQ(t.control(ctlMode).itemLabel(4), "CW");
    EXPECT_EQ(t.control(ctlBandwidth).itemLabel(2), "31");
    EXPECT_EQ(t.control(ctlAgc).itemLabel(3), "DGC");
    // The BFO is enabled in CW only, the digital gain with DGC only.
    EXPECT_EQ(t.control(ctlMode).Dependencies[3][0], ctlBfo);
    EXPECT_EQ(t.control(ctlAgc).Dependencies[2][0], ctlDigitalGain);
    const auto enabled = t.enabledControls();
    EXPECT_FALSE(enabled[ctlBfo]);
    EXPECT_FALSE(enabled[ctlDigitalGain]);
    TControlTable cw = t;
    cw.control(ctlMode).Value = 4;
    cw.control(ctlAgc).Value = 3;
    EXPECT_TRUE(cw.enabledControls()[ctlBfo]);
    EXPECT_TRUE(cw.enabledControls()[ctlDigitalGain]);
    EXPECT_EQ(t.control(ctlPassband).displayText(), "PBT 0.000");
}

TEST(Ek890Support, UserSettingsRecordKeepsEveryFieldInItsPlace)
{
    TEK890UserSettings settings;
    settings.Steps = {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10};
    settings.AutoMode = 0x5A;
    const QByteArray bytes = kivo::records::encodeRecord(settings);
    ASSERT_EQ(bytes.size(), 24);
    kivo::records::RecordReader r(bytes);
    EXPECT_EQ(r.i32(), 0x01020304);
    EXPECT_EQ(r.i32(), 0x05060708);
    EXPECT_EQ(r.i32(), 0x090A0B0C);
    EXPECT_EQ(r.i32(), 0x0D0E0F10);
    EXPECT_EQ(r.u8(), 0x5A);
    EXPECT_EQ(bytes.mid(17), QByteArray(7, '\0'));
    EXPECT_EQ(kivo::records::decodeRecord<TEK890UserSettings>(bytes), settings);
}
