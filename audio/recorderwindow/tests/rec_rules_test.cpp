// The recorder dialogs' rules without a window: the event editor's checks, the frequency
// editors' fields, refusals and results, and Record Now's countdown.

#include "audio/recorder/rec_object.h"
#include "audio/recorderwindow/rec_countdown.h"
#include "audio/recorderwindow/rec_event_check.h"
#include "audio/recorderwindow/rec_frequency_rules.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <variant>
#include <vector>

namespace kivo::recorder {
namespace {

using Field = TRecEditorField;

// One row of the event-check table: a name that labels a failure, the entry to check, and the
// refusal expected, or nullopt when the entry is to pass.
struct EventCase {
    const char* name;
    TRecEventEntry entry;
    std::optional<TRecRefusal> expected;
};

// The one folder that this file's existence checks accept; the checks are lambdas, so the path is
// compared as text and never looked up on disk.
const QString kFolder = QStringLiteral("/data/logs");

// Builds an entry in the order type, folder, file, label, frequency; the type is a plain int, and
// the table's case names pair 1 with spectrum, 2 with channel, 3 with multichannel and 4 with
// audio.
TRecEventEntry entry(int type, QString folder, QString file, QString label, QString frequency)
{
    return TRecEventEntry{type, std::move(folder), std::move(file), std::move(label), std::move(frequency)};
}

// CheckRecEvent returns only one refusal, in the order folder, file name, label, frequency:
// "folder checked before the rest" has every field wrong yet expects only the folder message. Each
// refusal also names the field in error.
TEST(RecEventCheck, RefusesTheFirstFieldInErrorWithItsMessage)
{
    // A channel takes exactly one number, so "9410;6195" is refused as an invalid entry, while a
    // spectrum's "5900;6200;5" passes. Audio accepts " 9410.5 " with spaces and decimals, and a
    // multichannel frequency of only a space counts as blank.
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
    // Only kFolder exists here, so "/gone" is refused the same way as an empty folder, with the
    // same message and field.
    const auto exists = [](const QString& folder) { return folder == kFolder; };
    for (const EventCase& c : cases)
        EXPECT_EQ(CheckRecEvent(c.entry, exists), c.expected) << c.name;
}

// A name is taken only if it can be one file directly in the event's folder: separators, "..", an
// extension and a line break are refused. An empty name is taken, and characters such as * and ?
// pass this check.
TEST(RecEventCheck, AFileNameIsOneFileInTheEventsFolderWithoutAnExtension)
{
    struct NameCase {
        const char* what;
        QString name;
        bool taken;
    };
    // The length limit sits between these last two rows: 251 characters are taken and 252 are
    // refused.
    const std::vector<NameCase> cases = {
        {"plain", QStringLiteral("Radio Nacional_1-b"), true},
        {"empty: named by the date and time", QString(), true},
        {"characters a file system takes", QStringLiteral("log*:;<>?\"1"), true},
        {"a folder above", QStringLiteral("../escaped"), false},
        {"a folder below", QStringLiteral("logs/bbc"), false},
        {"a backslash", QStringLiteral("logs\\bbc"), false},
        {"the folder above itself", QStringLiteral(".."), false},
        {"an extension", QStringLiteral("bbc.txt"), false},
        {"a line break", QStringLiteral("bbc\nlog"), false},
        {"longer than a file system takes", QString(252, u'a'), false},
        {"as long as a file system takes", QString(251, u'a'), true},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(IsValidRecFileName(c.name), c.taken) << c.what;
}

// The expected result is a TFreqResult. It holds either the joined list, when accepted, or a
// TFreqRefusal with the field index (0 start, 1 stop, 2 step) and its message.
struct SpectrumCase {
    const char* start;
    const char* stop;
    const char* step;
    TFreqResult expected;
};

// The step must lie from 0.1 to 250 inclusive, so 0.1 and 250 pass while 0.09, 250.1 and -5 are
// refused on field 2. A stop equal to the start is accepted as one point, and a stop below the
// start is refused on field 1. Spaces are trimmed in the result: " 7000 " gives "7000;7300;5". The
// Step message has no space before the text ("Error in Step -five"), unlike Start and Stop.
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

// Only the first three items are used, and extra items are dropped. A list with fewer than three
// items gives three empty fields, not a partly filled set: "7000;9000" loses its start and stop
// too.
TEST(RecSpectrumRules, FieldsComeFromAListOfAtLeastThree)
{
    EXPECT_EQ(SpectrumFields("7000;9000;5"), QStringList({"7000", "9000", "5"}));
    EXPECT_EQ(SpectrumFields("7000;9000;5;12"), QStringList({"7000", "9000", "5"}));
    EXPECT_EQ(SpectrumFields("7000;9000"), QStringList({"", "", ""}));
    EXPECT_EQ(SpectrumFields(""), QStringList({"", "", ""}));
}

TEST(RecMultiChannelRules, FieldsRefusalsAndResult)
{
    // Empty items are dropped and the rest trimmed: "9410;;6195; 5975 " fills fields 0 to 2 with
    // "9410", "6195", "5975", and the remaining fields are empty.
    QStringList fields = MultiChannelFields("9410;;6195; 5975 ");
    // ASSERT stops the test here if the count is wrong, so mid() and last() below never run on a
    // short list.
    ASSERT_EQ(fields.size(), kMultiChannelFields);
    EXPECT_EQ(fields.mid(0, 4), QStringList({"9410", "6195", "5975", ""}));
    // More than ten: the first ten.
    EXPECT_EQ(MultiChannelFields("1;2;3;4;5;6;7;8;9;10;11").last(), "10");

    // Ten empty fields are refused on field 0, since no single field is at fault.
    EXPECT_EQ(CheckMultiChannel(QStringList(10)), TFreqResult(TFreqRefusal{0, "You Must Include at Least One Frequency"}));
    // Gaps between filled fields are skipped: fields 2 and 7 join as "9410;6195.5", in field order
    // and with the leading space trimmed.
    QStringList gaps(10);
    gaps[2] = "9410";
    gaps[7] = " 6195.5";
    EXPECT_EQ(CheckMultiChannel(gaps), TFreqResult(QStringLiteral("9410;6195.5")));
    // An unreadable field is refused with its own index, 5 here. The message carries its text but
    // no field name.
    gaps[5] = "abc";
    EXPECT_EQ(CheckMultiChannel(gaps), TFreqResult(TFreqRefusal{5, "Error in - abc"}));
}

// The frequencies as the editors take them and as the event tunes them, in a locale with a
// decimal comma and in one with a decimal point: what an editor accepts, the event reads alike.
TEST(RecFrequencyTexts, WhatTheEditorsAcceptTheEventTunesInAGermanAndAnEnglishLocale)
{
    // One row: the locale to set, the event type, the frequency text, whether the type's check
    // accepts it, and what the event reads into each slot, in Hz.
    struct Case {
        QLocale::Language language;
        QLocale::Country country;
        TRecEventType type;
        QString text;
        bool accepted;
        std::vector<std::int32_t> hz; // slots 1 .. n when accepted
    };
    // Texts are in kHz and slots in Hz, so German "6070,5" reads 6070500. German also accepts a
    // point as the decimal separator (" 6070.5 ", "5975.25"), but "6.070,5" is refused, because
    // the point is not taken as grouping.
    const auto de = QLocale::German;
    const auto en = QLocale::English;
    const Case cases[] = {
        {de, QLocale::Germany, TRecEventType::Channel, "6070,5", true, {6070500}},
        {de, QLocale::Germany, TRecEventType::Audio, " 6070.5 ", true, {6070500}},
        {de, QLocale::Germany, TRecEventType::Spectrum, "7000,5;7010,5;2,5", true, {7000500, 7010500, 2500}},
        {de, QLocale::Germany, TRecEventType::MultiChannel, "9410;6195,5;5975.25", true, {9410000, 6195500, 5975250}},
        // A comma is never taken as a group separator: in German 7,000 is 7 kHz.
        {de, QLocale::Germany, TRecEventType::Channel, "7,000", true, {7000}},
        {de, QLocale::Germany, TRecEventType::Channel, "6.070,5", false, {}},
        {en, QLocale::UnitedStates, TRecEventType::Channel, "6070.5", true, {6070500}},
        {en, QLocale::UnitedStates, TRecEventType::Spectrum, "7000.5;7010.5;2.5", true, {7000500, 7010500, 2500}},
        {en, QLocale::UnitedStates, TRecEventType::Channel, "6070,5", false, {}},
        {en, QLocale::UnitedStates, TRecEventType::Channel, "7,000", false, {}},
        {en, QLocale::UnitedStates, TRecEventType::MultiChannel, "9410;6195,5", false, {9410000}},
    };
    // QLocale::setDefault changes the default for the whole process; the locale in force is kept
    // here and restored after the loop, so later tests do not run in German or English.
    const QLocale before;
    for (const Case& c : cases) {
        SCOPED_TRACE((QLocale::languageToString(c.language) + " " + c.text).toStdString());
        QLocale::setDefault(QLocale(c.language, c.country));
        // Only the spectrum and multichannel branches use the items; a channel or audio text is
        // checked whole.
        const QStringList items = c.text.split(u';');
        bool accepted = false;
        switch (c.type) {
        case TRecEventType::Spectrum:
            // value() returns an empty string for a missing index, so a list that is too short is
            // refused rather than read out of range.
            accepted = std::holds_alternative<QString>(CheckSpectrum(items.value(0), items.value(1), items.value(2)));
            break;
        case TRecEventType::MultiChannel:
            accepted = std::holds_alternative<QString>(CheckMultiChannel(items));
            break;
        default:
            // A folder check that accepts any folder, with a valid file name and label, leaves the
            // frequency as the only field that can refuse; an empty optional means accepted.
            accepted = !CheckRecEvent(entry(int(c.type), kFolder, "log", "Label", c.text), [](const QString&) { return true; });
            break;
        }
        EXPECT_EQ(accepted, c.accepted);

        TK4RecObject event;
        event.SetEventType(c.type);
        event.SetFrequencyText(c.text);
        // Slots run from 1 to kRecFrequencySlots. Those past the expected list must read
        // kRecNoFrequency: German "7000,5;7010,5;2,5" fills slots 1 to 3 with 7000500, 7010500 and
        // 2500, and every other slot is empty.
        for (int slot = 1; slot <= kRecFrequencySlots; ++slot) {
            const std::int32_t want = slot <= int(c.hz.size()) ? c.hz[std::size_t(slot - 1)] : kRecNoFrequency;
            EXPECT_EQ(event.Frequency(slot), want) << "slot " << slot;
        }
    }
    QLocale::setDefault(before);
}

// A length of 0 seconds stands for continuous recording. The expected fields read hours, minutes,
// seconds, days left and the continuous flag.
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
