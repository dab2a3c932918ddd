// The radio window's steps, frequency entry and keys, without a window.

#include "shell/radio/radio_keys.h"

#include "receiver/K4Receiver90LIB_TLB.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kivo::radio;
using namespace kivo::drivers;

namespace {

struct StepCase {
    int index;
    const char* caption;
    std::int32_t hz;
    const char* shown; // 7,100,000 Hz
};

const StepCase kSteps[] = {
    {0, "1 Hz", 1, "7,100.000"},       {1, "10 Hz", 10, "7,100.00"},    {2, "100 Hz", 100, "7,100.0"},
    {3, "1.0 kHz", 1000, "7,100.0"},   {4, "5.0 kHz", 5000, "7,100.0"}, {5, "9.0 kHz", 9000, "7,100.0"},
    {6, "10 kHz", 10000, "7,100.0"},
};

} // namespace

TEST(FrequencySteps, EachStepHasItsCaptionSizeAndPattern)
{
    for (const StepCase& c : kSteps) {
        SCOPED_TRACE(c.index);
        EXPECT_STREQ(FrequencyStep(c.index).caption, c.caption);
        EXPECT_EQ(FrequencyStep(c.index).hz, c.hz);
        EXPECT_EQ(FrequencyText(7100000, c.index), QLatin1String(c.shown));
        EXPECT_EQ(SteppedFrequency(7100000, c.index, 1), 7100000 + c.hz);
        EXPECT_EQ(SteppedFrequency(7100000, c.index, -1), 7100000 - c.hz);
    }
    // Figures below the step's pattern are rounded, not cut.
    EXPECT_EQ(FrequencyText(7100050, 2), "7,100.1");
    EXPECT_EQ(FrequencyText(999, 0), "0.999");
}

TEST(FrequencySteps, NeighboursStayWithinTheSevenSteps)
{
    EXPECT_EQ(NeighbourStep(6, 1), 6);
    EXPECT_EQ(NeighbourStep(0, -1), 0);
    EXPECT_EQ(NeighbourStep(3, 1), 4);
    EXPECT_EQ(NeighbourStep(3, -1), 2);
    // Steps at the ends of the number's range keep to it instead of wrapping around.
    EXPECT_EQ(SteppedFrequency(std::numeric_limits<std::int32_t>::max() - 5, 6, 1), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(SteppedFrequency(std::numeric_limits<std::int32_t>::min() + 5, 6, -1), std::numeric_limits<std::int32_t>::min());
}

TEST(FrequencyEntry, TakesDigitsAndTheSeparatorOnly)
{
    TFrequencyEntry e(u',');
    for (QChar ch : QStringLiteral("7,3.a-"))
        e.append(ch);
    EXPECT_EQ(e.text(), "7,3");
    EXPECT_FALSE(e.append(QChar(0x0663))); // an Arabic-Indic three
    e.backspace();
    EXPECT_EQ(e.text(), "7,");
    EXPECT_TRUE(e.clear());
    EXPECT_FALSE(e.clear());
    // Backspace first cuts the entry to the ten characters Enter reads.
    for (QChar ch : QStringLiteral("123456789012"))
        e.append(ch);
    e.backspace();
    EXPECT_EQ(e.text(), "123456789");
}

namespace {

struct EntryCase {
    const char* typed;
    char separator;
    TFrequencyEntry::Result::Kind kind;
    std::int32_t hz;
};

using K = TFrequencyEntry::Result::Kind;

const EntryCase kEntries[] = {
    {"7.3", '.', K::Tune, 7300000},      // up to 30: MHz
    {"7,3", ',', K::Tune, 7300000},      // the user's separator
    {"7300", '.', K::Tune, 7300000},     // above 30: kHz
    {"30", '.', K::Tune, 30000000},
    {"31", '.', K::Tune, 31000},
    {"9580.0006", '.', K::Tune, 9580001}, // to the nearest Hz
    {"0.0001", '.', K::Tune, 100},
    {"1234567890123", '.', K::OutOfRange, 0}, // the first ten figures: 1,234,567,890 kHz
    {"2147483.64", '.', K::Tune, 2147483640}, // near the highest frequency a whole Hz number holds
    {"2147483.65", '.', K::OutOfRange, 0},
    {"0", '.', K::OutOfRange, 0},
    {"0.0", '.', K::OutOfRange, 0},
    {"0.00000001", '.', K::OutOfRange, 0},    // below half a Hz
    {"7.3.1", '.', K::NotANumber, 0},
    {".", '.', K::NotANumber, 0},
    {"", '.', K::NotANumber, 0},
};

} // namespace

TEST(FrequencyEntry, EnterReadsMHzUpTo30AndKHzAboveAndRefusesWhatIsNoFrequency)
{
    for (const EntryCase& c : kEntries) {
        SCOPED_TRACE(c.typed);
        TFrequencyEntry e{QChar(c.separator)};
        for (QChar ch : QString::fromLatin1(c.typed))
            e.append(ch);
        const TFrequencyEntry::Result r = e.read();
        EXPECT_EQ(r.kind, c.kind);
        if (c.kind == K::Tune) {
            EXPECT_EQ(r.hz, c.hz);
            EXPECT_TRUE(r.message.isEmpty());
        } else {
            EXPECT_FALSE(r.message.isEmpty());
        }
        // Reading leaves the entry as it was.
        EXPECT_EQ(e.text(), QString::fromLatin1(c.typed));
    }
}

namespace {

struct KeyCase {
    const char* what;
    QChar ch;
    int key;
    bool keypad;
    TKeyCommand expected;
};

using A = TKeyAction;

const KeyCase kKeys[] = {
    {"digit typed", u'7', Qt::Key_7, false, {A::AppendDigit, '7'}},
    {"separator typed", u',', Qt::Key_Comma, false, {A::AppendSeparator, 0}},
    {"other character", u'q', Qt::Key_Q, false, {}},
    {"digit key", QChar(), Qt::Key_4, true, {A::AppendDigit, '4'}},
    {"backspace", QChar(), Qt::Key_Backspace, false, {A::Backspace, 0}},
    {"return", QChar(), Qt::Key_Return, false, {A::Enter, 0}},
    {"keypad enter", QChar(), Qt::Key_Enter, true, {A::Enter, 0}},
    {"escape", QChar(), Qt::Key_Escape, false, {A::ClearEntry, 0}},
    {"page up", QChar(), Qt::Key_PageUp, false, {A::AnalogStep, -1}},
    {"page down", QChar(), Qt::Key_PageDown, false, {A::AnalogStep, 1}},
    {"left", QChar(), Qt::Key_Left, false, {A::FrequencyStep, -1}},
    {"right", QChar(), Qt::Key_Right, false, {A::FrequencyStep, 1}},
    {"keypad star", QChar(), Qt::Key_Asterisk, true, {A::RecallFirst, 0}},
    {"star", QChar(), Qt::Key_Asterisk, false, {}},
    {"keypad plus", QChar(), Qt::Key_Plus, true, {A::ChooseStep, 1}},
    {"keypad minus", QChar(), Qt::Key_Minus, true, {A::ChooseStep, -1}},
    {"minus", QChar(), Qt::Key_Minus, false, {}},
    {"keypad decimal", QChar(), Qt::Key_Period, true, {A::AppendSeparator, 0}},
    {"period key", QChar(), Qt::Key_Period, false, {A::AppendSeparator, 0}},
    {"keypad decimal without Num Lock", QChar(), Qt::Key_Delete, true, {A::AppendSeparator, 0}},
    {"delete", QChar(), Qt::Key_Delete, false, {}},
    {"up", QChar(), Qt::Key_Up, false, {}},
};

} // namespace

TEST(RadioKeys, EachKeyStandsForItsAction)
{
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KeyCommandFor(c.ch, c.key, c.keypad, u','), c.expected);
    }
}

TEST(RadioKeys, LettersChooseTheTwelveModes)
{
    const std::pair<int, int> modes[] = {
        {Qt::Key_A, gmAM},   {Qt::Key_C, gmCW},       {Qt::Key_D, gmData},          {Qt::Key_F, gmFM},
        {Qt::Key_I, gmISB},  {Qt::Key_L, gmLSB},      {Qt::Key_S, gmAMSync},        {Qt::Key_T, gmAMSyncUpper},
        {Qt::Key_U, gmUSB},  {Qt::Key_W, gmWFM},      {Qt::Key_X, gmFax},           {Qt::Key_Y, gmAMSLower},
    };
    for (const auto& [key, mode] : modes)
        EXPECT_EQ(KeyCommandFor(QChar(), key, false, u'.'), (TKeyCommand{A::Mode, mode})) << key;
    EXPECT_EQ(KeyCommandFor(QChar(), Qt::Key_B, false, u'.'), TKeyCommand{});
}
