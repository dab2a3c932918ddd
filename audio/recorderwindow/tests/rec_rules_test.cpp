// The recorder dialogs' rules without a window: the event editor's checks, the frequency
// editors' fields, refusals and results, and Record Now's countdown.

#include "audio/recorderwindow/rec_countdown.h"
#include "audio/recorderwindow/rec_event_check.h"
#include "audio/recorderwindow/rec_frequency_rules.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

namespace kivo::recorder {
namespace {

using Field = TRecEventField;

struct EventCase {
    const char* name;
    TRecEventEntry entry;
    std::optional<TRecRefusal> expected;
};

const QString kFolder = QStringLiteral("/data/logs");

TRecEventEntry entry(int type, QString folder, QString file, QString label, QString frequency)
{
    return TRecEventEntry{type, std::move(folder), std::move(file), std::move(label), std::move(frequency)};
}

TEST(RecEventCheck, RefusesTheFirstFieldInErrorWithItsMessage)
{
    const std::vector<EventCase> cases = {
        {"channel complete", entry(2, kFolder, "bbc", "BBC", "9410"), std::nullopt},
        {"empty file name is allowed", entry(2, kFolder, "", "BBC", "9410"), std::nullopt},
        {"empty folder", entry(2, "", "bbc", "BBC", "9410"), TRecRefusal{Field::Folder, "Invalid Data Folder Name"}},
        {"folder that does not exist", entry(2, "/gone", "bbc", "BBC", "9410"),
         TRecRefusal{Field::Folder, "Invalid Data Folder Name"}},
        {"folder checked before the rest", entry(2, "", "a.b", "", ""),
         TRecRefusal{Field::Folder, "Invalid Data Folder Name"}},
        {"extension in the file name", entry(2, kFolder, "bbc.txt", "BBC", "9410"),
         TRecRefusal{Field::FileName, "Invalid File Name"}},
        {"path in the file name", entry(2, kFolder, "logs/bbc", "BBC", "9410"),
         TRecRefusal{Field::FileName, "Invalid File Name"}},
        {"blank label", entry(2, kFolder, "bbc", "", "9410"), TRecRefusal{Field::Label, "Info Field Cannot Be Blank"}},
        {"channel without frequency", entry(2, kFolder, "bbc", "BBC", ""),
         TRecRefusal{Field::Frequency, "Frequency Field Cannot Be Blank"}},
        {"channel frequency not a number", entry(2, kFolder, "bbc", "BBC", "94l0"),
         TRecRefusal{Field::Frequency, "Invalid Frequency Entry"}},
        {"channel with a list", entry(2, kFolder, "bbc", "BBC", "9410;6195"),
         TRecRefusal{Field::Frequency, "Invalid Frequency Entry"}},
        {"audio frequency with decimals", entry(4, kFolder, "bbc", "BBC", " 9410.5 "), std::nullopt},
        {"audio without frequency", entry(4, kFolder, "bbc", "BBC", ""),
         TRecRefusal{Field::Frequency, "Frequency Field Cannot Be Blank"}},
        {"spectrum with its list", entry(1, kFolder, "sweep", "49m", "5900;6200;5"), std::nullopt},
        {"spectrum without a list", entry(1, kFolder, "sweep", "49m", ""),
         TRecRefusal{Field::Frequency, "Frequency Field Cannot Be Blank"}},
        {"multichannel without a list", entry(3, kFolder, "multi", "Round", " "),
         TRecRefusal{Field::Frequency, "Frequency Field Cannot Be Blank"}},
    };
    const auto exists = [](const QString& folder) { return folder == kFolder; };
    for (const EventCase& c : cases)
        EXPECT_EQ(CheckRecEvent(c.entry, exists), c.expected) << c.name;
}

TEST(RecEventCheck, EveryForbiddenCharacterOfAFileName)
{
    for (QChar c : QStringLiteral("\"*./:;<>?\\"))
        EXPECT_FALSE(IsValidRecFileName(QStringLiteral("log") + c + QStringLiteral("1"))) << c.toLatin1();
    EXPECT_TRUE(IsValidRecFileName(QStringLiteral("Radio Nacional_1-b")));
}

struct SpectrumCase {
    const char* start;
    const char* stop;
    const char* step;
    TFreqResult expected;
};

TEST(RecSpectrumRules, RefusalsAndTheResultingList)
{
    const std::vector<SpectrumCase> cases = {
        {"7000", "7300", "5", QStringLiteral("7000;7300;5")},
        {" 7000 ", "7300", "5", QStringLiteral("7000;7300;5")},
        {"7000", "7000", "5", QStringLiteral("7000;7000;5")}, // a single point
        {"7000", "7300", "250", QStringLiteral("7000;7300;250")},
        {"7000", "7300", "0.1", QStringLiteral("7000;7300;0.1")},
        {"7000", "7300", "250.1", TFreqRefusal{2, "Step Size must be 0.1 kHz to 250 kHz"}},
        {"7000", "7300", "0.09", TFreqRefusal{2, "Step Size must be 0.1 kHz to 250 kHz"}},
        {"7000", "7300", "-5", TFreqRefusal{2, "Step Size must be 0.1 kHz to 250 kHz"}},
        {"7k", "7300", "5", TFreqRefusal{0, "Error in Start - 7k"}},
        {"", "7300", "5", TFreqRefusal{0, "Error in Start - "}},
        {"7000", "x", "5", TFreqRefusal{1, "Error in Stop - x"}},
        {"7000", "7300", "five", TFreqRefusal{2, "Error in Step -five"}},
        {"7300", "7000", "5", TFreqRefusal{1, "Stop Frequency Must be Above Start Frequency"}},
    };
    for (const SpectrumCase& c : cases)
        EXPECT_EQ(CheckSpectrum(c.start, c.stop, c.step), c.expected) << c.start << " " << c.stop << " " << c.step;
}

TEST(RecSpectrumRules, FieldsComeFromAListOfAtLeastThree)
{
    EXPECT_EQ(SpectrumFields("7000;9000;5"), QStringList({"7000", "9000", "5"}));
    EXPECT_EQ(SpectrumFields("7000;9000;5;12"), QStringList({"7000", "9000", "5"}));
    EXPECT_EQ(SpectrumFields("7000;9000"), QStringList({"", "", ""}));
    EXPECT_EQ(SpectrumFields(""), QStringList({"", "", ""}));
}

TEST(RecMultiChannelRules, FieldsRefusalsAndResult)
{
    QStringList fields = MultiChannelFields("9410;;6195; 5975 ");
    ASSERT_EQ(fields.size(), kMultiChannelFields);
    EXPECT_EQ(fields.mid(0, 4), QStringList({"9410", "6195", "5975", ""}));
    // More than ten: the first ten.
    EXPECT_EQ(MultiChannelFields("1;2;3;4;5;6;7;8;9;10;11").last(), "10");

    EXPECT_EQ(CheckMultiChannel(QStringList(10)), TFreqResult(TFreqRefusal{0, "You Must Include at Least One Frequency"}));
    QStringList gaps(10);
    gaps[2] = "9410";
    gaps[7] = " 6195.5";
    EXPECT_EQ(CheckMultiChannel(gaps), TFreqResult(QStringLiteral("9410;6195.5")));
    gaps[5] = "abc";
    EXPECT_EQ(CheckMultiChannel(gaps), TFreqResult(TFreqRefusal{5, "Error in - abc"}));
}

struct CountdownCase {
    const char* name;
    std::int64_t lengthSeconds;
    std::int64_t elapsedMs;
    TCountdownShown expected;
};

TEST(RecCountdown, ClockAndDayCounter)
{
    const std::vector<CountdownCase> cases = {
        {"start of 30 minutes", 30 * 60, 0, {0, 30, 0, 0, false}},
        {"1.4 s in", 30 * 60, 1400, {0, 29, 59, 0, false}},
        {"a spectrum sweep of 1 h 1 min 5 s", 3665, 0, {1, 1, 5, 0, false}},
        {"the end", 30 * 60, 30 * 60 * 1000, {0, 0, 0, 0, false}},
        {"past the end stays at zero", 60, 75 * 1000, {0, 0, 0, 0, false}},
        {"a long sweep keeps its hours", 30 * 3600, 0, {30, 0, 0, 0, false}},
        {"continuous at the start", 0, 0, {0, 0, 0, 365, true}},
        {"continuous 1 s in", 0, 1000, {23, 59, 59, 365, true}},
        {"continuous after a day and an hour", 0, (25LL * 3600) * 1000, {23, 0, 0, 364, true}},
        {"continuous after a year", 0, 365LL * 86400 * 1000 + 5000, {23, 59, 55, 0, false}},
    };
    for (const CountdownCase& c : cases)
        EXPECT_EQ(Countdown(c.lengthSeconds, c.elapsedMs), c.expected) << c.name;
}

} // namespace
} // namespace kivo::recorder
