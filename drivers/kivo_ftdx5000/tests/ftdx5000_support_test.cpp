#include "drivers/kivo_ftdx5000/kivo_ftdx5000_support.h"

#include "platform/records/record_fields.h"

#include <gtest/gtest.h>

#include <optional>

using namespace kivo::drivers;
using namespace kivo::drivers::ftdx5000;

TEST(Ftdx5000Support, DefaultTable)
{
    const TControlTable t = defaultTable();
    EXPECT_TRUE(t.problem().isEmpty()) << qPrintable(t.problem());
    EXPECT_EQ(t.ControlCount, 17);
    EXPECT_EQ(t.Frequency, 10000000);
    EXPECT_EQ(t.StepIndex, 0);
    EXPECT_EQ(t.ButtonControl, 1);
    EXPECT_EQ(t.AuxControl, 10);
    EXPECT_EQ(t.SerialSettings.toBytes(), (std::array<std::uint8_t, 7> {5, 4, 0, 0, 0, 1, 1}));
    EXPECT_EQ(t.memoryCount(), 0);
    const int modeMap[] = {5, 5, 5, 5, 2, 1, 0, 6, 2, 3, 11, 4};
    for (int g = 1; g <= 12; ++g)
        EXPECT_EQ(t.modeMap(g), modeMap[g - 1]) << "generic mode " << g;

    struct ListCase {
        int control;
        const char* name;
        int items;
        const char* last;
        bool enabled, settings;
    };
    const ListCase lists[] = {
        {1, "Mode", 12, "PKT=U", true, false}, {2, "AGC", 5, "Off", true, false},
        {3, "Width", 2, "Narr", true, false},  {4, "Pre", 3, "Amp 2", true, false},
        {5, "Atten", 4, "18", true, false},    {6, "BC", 2, "On", true, false},
        {7, "NR", 2, "On", true, false},       {8, "NB", 3, "Wide", true, false},
        {9, "Ant", 2, "2", true, false},       {16, "Off On Exit", 2, "Yes", false, true},
        {17, "Lock", 2, "Off", true, false},
    };
    for (const ListCase& c : lists) {
        const TControlBlock& b = t.control(c.control);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(b.Name, c.name);
        EXPECT_EQ(b.Kind, ckItemLabel);
        EXPECT_EQ(b.Min, 1);
        EXPECT_EQ(b.Max, c.items);
        EXPECT_EQ(b.Step, 1);
        EXPECT_EQ(b.Value, 1);
        EXPECT_EQ(b.PrevValue, 1);
        EXPECT_EQ(b.itemLabel(c.items), c.last);
        EXPECT_EQ(b.Enabled, c.enabled ? 1 : 0);
        EXPECT_EQ(b.Settings, c.settings ? 1 : 0);
    }
    EXPECT_EQ(t.control(1).itemLabel(1), "LSB");
    EXPECT_EQ(t.control(2).itemLabel(1), "Auto");

    struct RangeCase {
        int control;
        const char* name;
        int min, max, step, value;
        bool percent;
        int parent;
    };
    const RangeCase ranges[] = {
        {10, "Vol", 0, 255, 5, 0, true, 0},      {11, "Gain", 0, 255, 5, 255, true, 0},
        {12, "Shift", -1000, 1000, 20, 0, false, 0}, {13, "SQ", 0, 255, 5, 0, true, 0},
        {14, "NB Level", 0, 255, 5, 0, true, 8}, {15, "NR Level", 0, 15, 1, 0, false, 7},
    };
    for (const RangeCase& c : ranges) {
        const TControlBlock& b = t.control(c.control);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(b.Name, c.name);
        EXPECT_EQ(b.Kind, ckRange);
        EXPECT_EQ(b.Min, c.min);
        EXPECT_EQ(b.Max, c.max);
        EXPECT_EQ(b.Step, c.step);
        EXPECT_EQ(b.Value, c.value);
        EXPECT_EQ(b.PrevValue, c.value);
        EXPECT_EQ(b.Percent, c.percent ? 1 : 0);
        EXPECT_EQ(b.Parent, c.parent);
        EXPECT_EQ(b.Enabled, c.parent == 0 ? 1 : 0);
    }
    // NR "On" enables the NR level, NB "On" and "Wide" the NB level.
    const auto enabledWith = [&](int control, int item) {
        TControlTable copy = t;
        copy.control(control).Value = item;
        return copy.enabledControls();
    };
    EXPECT_FALSE(enabledWith(7, 1)[15]);
    EXPECT_TRUE(enabledWith(7, 2)[15]);
    EXPECT_FALSE(enabledWith(8, 1)[14]);
    EXPECT_TRUE(enabledWith(8, 2)[14]);
    EXPECT_TRUE(enabledWith(8, 3)[14]);
    EXPECT_EQ(t.encode().size(), 310014);
}

TEST(Ftdx5000Support, CommandTexts)
{
    const struct {
        std::int64_t hz;
        std::optional<QByteArray> command;
    } frequencies[] = {
        {14250000, QByteArray("FA14250000")},
        {153000, QByteArray("FA00153000")},
        {0, QByteArray("FA00000000")},
        {-999, std::nullopt},
        {99'999'999, QByteArray("FA99999999")}, // the last that fits eight digits
        {100'000'000, std::nullopt},                // the first that does not
    };
    for (const auto& f : frequencies)
        EXPECT_EQ(frequencyCommand(f.hz), f.command) << f.hz;

    const char* modes[] = {"MD01", "MD02", "MD03", "MD04", "MD05", "MD06", "MD07", "MD08", "MD09", "MD0A", "MD0B", "MD0C"};
    for (int item = 1; item <= 12; ++item)
        EXPECT_EQ(modeCommand(item), modes[item - 1]) << item;
    EXPECT_EQ(modeCommand(0), "MD0");
    EXPECT_EQ(modeCommand(13), "MD0");

    struct Case {
        int control;
        int value;
        const char* text; // nullptr: the value is refused
    };
    const Case cases[] = {
        {2, 1, "GT04"},  {2, 2, "GT03"},  {2, 3, "GT02"},  {2, 4, "GT01"},  {2, 5, "GT00"},  {2, 6, nullptr},
        {3, 1, "NA00"},  {3, 2, "NA01"},  {4, 1, "PA00"},  {4, 3, "PA02"},  {5, 1, "RA00"},  {5, 3, "RA02"},
        {5, 4, "RA03"},  {6, 1, "BC00"},  {6, 2, "BC01"},  {7, 2, "NR01"},  {8, 3, "NB02"},  {9, 1, "AN01"},
        {9, 2, "AN02"},  {9, 3, nullptr}, {10, 0, "AG0000"}, {10, 128, "AG0128"}, {10, 256, nullptr},
        {11, 255, "RG0255"}, {12, -100, "IS0-0100"}, {12, 250, "IS0+0250"}, {12, 0, "IS0+0000"},
        {12, -1000, "IS0-1000"}, {12, 1001, nullptr}, {13, 51, "SQ0051"}, {14, 7, "NL0007"},
        {15, 7, "RL007"}, {15, 15, "RL015"}, {15, 16, nullptr}, {16, 2, ""}, {16, 3, nullptr},
        {1, 1, ""}, {17, 1, ""}, {18, 1, nullptr}, {0, 1, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QByteArray> text = controlCommand(c.control, c.value);
        if (!c.text) {
            EXPECT_FALSE(text) << c.control << " " << c.value;
            continue;
        }
        ASSERT_TRUE(text) << c.control << " " << c.value;
        EXPECT_EQ(*text, c.text) << c.control << " " << c.value;
    }

    const LockSequence on = *lockSequence(1);
    EXPECT_EQ(on.lock, "LK1");
    EXPECT_EQ(on.waitMs, 50);
    EXPECT_EQ(on.autoInformation, "AI0");
    EXPECT_EQ(on.notifyValue, -417);
    const LockSequence off = *lockSequence(2);
    EXPECT_EQ(off.lock, "LK0");
    EXPECT_EQ(off.autoInformation, "AI1");
    EXPECT_EQ(off.notifyValue, -317);
    EXPECT_FALSE(lockSequence(3));

    EXPECT_EQ(presetOf(presets(), 10), 0);
    EXPECT_EQ(presetOf(presets(), 11), 255);
    EXPECT_EQ(presetOf(presets(), 12), 0);
    EXPECT_EQ(presetOf(presets(), 15), 0);
    EXPECT_FALSE(presetOf(presets(), 2));
    EXPECT_FALSE(presetOf(presets(), 16));

    EXPECT_EQ(setUpCommands(), (QList<QByteArray> {"FR0", "RT0", "AC000"}));
    EXPECT_EQ(readAllCommands(), (QList<QByteArray> {"FA", "AG0", "MD0", "NA0", "GT0", "AN0", "RA0", "RG0", "IS0", "SQ0",
                                                     "BC0", "PA0", "NB0", "NL0", "NR0", "RL0"}));
}

TEST(Ftdx5000Support, AnswersReportTheirControls)
{
    struct Case {
        const char* text;
        int control; // 0: nothing reported
        int value;
    };
    const Case cases[] = {
        {"AG0128", 10, 128}, {"RG0255", 11, 255}, {"IS0-0100", 12, -100}, {"IS0+0250", 12, 250},
        {"NL0007", 14, 7},   {"RL007", 15, 7},    {"SQ0051", 13, 51},
        // AGC: 4 and above are the automatic settings
        {"GT00", 2, 5}, {"GT01", 2, 4}, {"GT04", 2, 1}, {"GT06", 2, 1},
        {"NA01", 3, 2}, {"PA01", 4, 2}, {"PA02", 0, 0}, {"RA02", 5, 3}, {"RA03", 5, 4},
        {"BC01", 6, 2}, {"NR01", 7, 2}, {"NB01", 8, 2}, {"NB02", 0, 0},
        // The radios name their antennas 1 and 2.
        {"AN01", 9, 1}, {"AN02", 9, 2}, {"AN00", 0, 0}, {"AN03", 0, 0},
        // Numbers that do not read and values outside the control are not reported.
        {"AG0", 0, 0}, {"AG0x12", 0, 0}, {"AG0 12", 0, 0}, {"AG0999", 0, 0}, {"AG0-12", 0, 0},
        {"IS00100", 12, 100}, {"IS0+2000", 0, 0}, {"RA09", 0, 0}, {"GT0-1", 0, 0},
        {"RL016", 0, 0}, {"XX0123", 0, 0}, {"FA14250000", 0, 0},
    };
    for (const Case& c : cases) {
        const auto answer = splitAnswer(QString::fromLatin1(c.text));
        ASSERT_TRUE(answer) << c.text;
        const std::optional<ControlReport> r = controlReport(*answer);
        if (c.control == 0) {
            EXPECT_FALSE(r) << c.text;
            continue;
        }
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ(*r, (ControlReport {c.control, c.value})) << c.text;
    }
    EXPECT_FALSE(splitAnswer(""));
    EXPECT_EQ(splitAnswer("ID0362"), (Answer {"ID", "0362"}));
    EXPECT_EQ(splitAnswer("P"), (Answer {"P", ""}));
}

TEST(Ftdx5000Support, ModeAnswers)
{
    struct Case {
        const char* text;
        int item; // 0: ignored
    };
    const Case cases[] = {
        {"MD01", 1}, {"MD02", 2}, {"MD09", 9}, {"MD0A", 10}, {"MD0C", 12}, {"MD0c", 12},
        // The radios' narrow AM is AM.
        {"MD0D", 5}, {"MD0E", 0}, {"MD00", 0}, {"MD0", 0}, {"MD012", 0}, {"AG01", 0},
    };
    for (const Case& c : cases) {
        const std::optional<int> item = modeOfAnswer(*splitAnswer(QString::fromLatin1(c.text)));
        EXPECT_EQ(item.value_or(0), c.item) << c.text;
    }
}

TEST(Ftdx5000Support, Models)
{
    struct Case {
        int id;
        Model model;
        const char* about;
    };
    const Case cases[] = {
        {101, Model::FTDX9000, "FTDX9000"}, {102, Model::FTDX9000, "FTDX9000"}, {103, Model::FTDX9000, "FTDX9000"},
        {251, Model::FT2000, "FT2000"},     {252, Model::FT2000, "FT2000"},     {310, Model::FT950, "FT950"},
        {362, Model::FTDX5000, "FTDX5000"}, {460, Model::FTDX3000, "FTDX3000"}, {0, Model::FTDX3000, "FTDX3000"},
        {104, Model::FTDX3000, "FTDX3000"},
    };
    for (const Case& c : cases) {
        const ModelTable& m = modelOfIdentification(c.id);
        EXPECT_EQ(m.model, c.model) << c.id;
        EXPECT_STREQ(m.aboutName, c.about) << c.id;
    }
    EXPECT_EQ(modelTable(Model::FT950).identifiers[0], 310);
}

TEST(Ftdx5000Support, NumbersAndSignal)
{
    EXPECT_EQ(readNumber(u"0362"), 362);
    EXPECT_EQ(readNumber(u"+0250", true), 250);
    EXPECT_EQ(readNumber(u"-0100", true), -100);
    EXPECT_FALSE(readNumber(u"+0250"));
    EXPECT_FALSE(readNumber(u""));
    EXPECT_FALSE(readNumber(u"-"));
    EXPECT_FALSE(readNumber(u" 12"));
    EXPECT_FALSE(readNumber(u"1234567890")); // more than an int holds
    // The R8 family's table and rounding.
    const int raws[] = {0, 1, 28, 100, 192, 193, 255, -5};
    const int levels[] = {10, 15, 52, 100, 150, 149, 149, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(signalLevel(raws[i]), levels[i]) << raws[i];
}

TEST(Ftdx5000Support, UserSettingsRecordKeepsEveryStepInItsPlace)
{
    TFtdxUserSettings settings;
    for (int k = 1; k <= 12; ++k)
        settings.Steps[k - 1] = 0x100 * k + k;
    const QByteArray bytes = kivo::records::encodeRecord(settings);
    ASSERT_EQ(bytes.size(), 48);
    kivo::records::RecordReader r(bytes);
    for (int k = 1; k <= 12; ++k) {
        r.seek(4 * (k - 1));
        EXPECT_EQ(r.i32(), 0x100 * k + k) << k;
    }
    EXPECT_EQ(kivo::records::decodeRecord<TFtdxUserSettings>(bytes), settings);
}
