#include "drivers/kivo_studio1/kivo_studio1_support.h"

#include "receiver/K4Receiver90LIB_TLB.h"
#include "platform/records/record_fields.h"

#include <gtest/gtest.h>

using namespace kivo::drivers;
using namespace kivo::drivers::studio1;

TEST(Studio1Support, SignalLevels)
{
    const int expected[31] = {0,   5,   10,  15,  20,  25,  30,  35,  40,  45,  50,  60,  72,  82,  90, 95,
                              100, 105, 110, 115, 120, 125, 130, 135, 140, 140, 140, 145, 145, 145, 150};
    for (int r = 0; r <= 30; ++r)
        EXPECT_EQ(signalLevel(r), expected[r]) << "reading " << r;
    EXPECT_EQ(signalLevel(-3), 0);
    EXPECT_EQ(signalLevel(31), 150);
    EXPECT_EQ(signalLevel(99999), 150);
}

TEST(Studio1Support, CommandTexts)
{
    EXPECT_EQ(frequencyCommand(VfoA, 14250000), "FA00014250000");
    EXPECT_EQ(frequencyCommand(VfoB, 7100000), "FB00007100000");
    EXPECT_EQ(frequencyCommand(VfoA, 2147483647), "FA02147483647");
    EXPECT_EQ(volumeCommand(64), "AG064");
    EXPECT_EQ(volumeCommand(255), "AG255");
    EXPECT_EQ(squelchCommand(0), "SQ000");
    EXPECT_EQ(vfoCommand(VfoA), "FR0");
    EXPECT_EQ(vfoCommand(VfoB), "FR1");
    const char* modes[] = {"MD5", "MD5", "MD2", "MD1", "MD3", "MD6", "MD4", "MD7", "MD9", "MD5"};
    for (int item = 0; item <= 9; ++item)
        EXPECT_EQ(modeCommand(item), modes[item]) << "item " << item;
}

TEST(Studio1Support, ModeDigitsToItems)
{
    struct Case {
        int digit, item;
    };
    const Case cases[] = {{5, 1}, {2, 2}, {1, 3}, {3, 4}, {6, 5}, {4, 6}, {7, 7}, {9, 8}, {8, 1}, {0, 1}, {12, 1}, {-1, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(modeItemOfDigit(c.digit), c.item) << "digit " << c.digit;
}

TEST(Studio1Support, PollCycle)
{
    const char* vfoA[] = {"SM0", "FR", "SM0", "FA", "SM0", "MD", "SM0", "AG", "SM0", "SQ"};
    for (int counter = 1; counter <= 10; ++counter) {
        EXPECT_EQ(pollQuery(counter, VfoA), vfoA[counter - 1]);
        if (counter != 4) {
            EXPECT_EQ(pollQuery(counter, VfoB), vfoA[counter - 1]);
        }
    }
    EXPECT_EQ(pollQuery(4, VfoB), "FB");
}

TEST(Studio1Support, RepliesAreCutAtSemicolons)
{
    ReplyCutter cut;
    EXPECT_EQ(cut.feed("FA000142"), QStringList());
    EXPECT_EQ(cut.feed("50000;SM00015;F"), QStringList({"FA00014250000", "SM00015"}));
    EXPECT_EQ(cut.pending(), 1);
    EXPECT_EQ(cut.feed("R0;;"), QStringList({"FR0", ""}));
    // Text that never ends is dropped instead of growing the buffer.
    cut.feed(QString(ReplyCutter::MaxPending + 1, u'x'));
    EXPECT_EQ(cut.pending(), 0);

    EXPECT_FALSE(splitReply("FA"));
    EXPECT_EQ(splitReply("FA00014250000"), (Reply {"FA", "00014250000"}));
    EXPECT_EQ(splitReply("F"), (Reply {"F", ""}));
    EXPECT_EQ(splitReply(""), (Reply {"", ""}));
    EXPECT_EQ(replyNumber("00015"), 15);
    EXPECT_EQ(replyNumber("-2"), -2);
    EXPECT_FALSE(replyNumber(""));
    EXPECT_FALSE(replyNumber("1 2"));
    EXPECT_FALSE(replyNumber("99999999999")); // beyond 32 bits
    EXPECT_FALSE(replyNumber("x1"));
}

TEST(Studio1Support, DefaultTable)
{
    const TControlTable t = defaultTable();
    EXPECT_TRUE(t.problem().isEmpty()) << qPrintable(t.problem());
    EXPECT_EQ(t.ControlCount, 4);
    EXPECT_EQ(t.Frequency, 10000000);
    EXPECT_EQ(t.ButtonControl, 1);
    EXPECT_EQ(t.AuxControl, 3);
    EXPECT_EQ(t.SerialSettings.toBytes(), (std::array<std::uint8_t, 7> {5, 4, 2, 0, 0, 1, 2}));
    const int modeMap[13] = {0, 1, 1, 1, 1, 2, 3, 0, 5, 2, 4, 6, 0};
    for (int g = 0; g <= 12; ++g)
        EXPECT_EQ(t.modeMap(g), modeMap[g]) << "generic mode " << g;
    const TControlBlock& mode = t.control(ctlMode);
    EXPECT_EQ(mode.Name, "Mode");
    EXPECT_EQ(mode.Kind, ckItemLabel);
    EXPECT_EQ(mode.Max, 8);
    EXPECT_EQ(mode.itemLabel(8), "FSK-R");
    EXPECT_EQ(mode.Enabled, 1);
    EXPECT_EQ(t.control(ctlVfo).itemLabel(2), "B");
    for (int n : {ctlVolume, ctlSquelch}) {
        const TControlBlock& b = t.control(n);
        EXPECT_EQ(b.Kind, ckRange);
        EXPECT_EQ(b.Min, 0);
        EXPECT_EQ(b.Max, 255);
        EXPECT_EQ(b.Step, 5);
        EXPECT_EQ(b.Percent, 1);
        EXPECT_EQ(b.Enabled, 1);
        EXPECT_EQ(b.Value, 0);
    }
    EXPECT_EQ(t.control(ctlVolume).displayText(), "Vol 0%");
    EXPECT_EQ(t.control(ctlSquelch).Name, "SQ");
}

TEST(Studio1Support, UserSettingsRecordKeepsEveryValueInItsPlace)
{
    TStudio1UserSettings settings;
    for (int i = 0; i < 12; ++i)
        settings.PerMode[i] = 0x100 * (i + 1) + i;
    const QByteArray bytes = kivo::records::encodeRecord(settings);
    ASSERT_EQ(bytes.size(), 48);
    kivo::records::RecordReader r(bytes);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(r.i32(), 0x100 * (i + 1) + i) << i;
    EXPECT_EQ(kivo::records::decodeRecord<TStudio1UserSettings>(bytes), settings);
}
