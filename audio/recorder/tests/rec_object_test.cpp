// An event's derived fields: the frequency list, End, PreStart, the weekday and radio texts,
// and the frequency ring of MultiChannel events.

#include "audio/recorder/rec_object.h"

#include <gtest/gtest.h>

#include <vector>

namespace kivo::recorder {
namespace {

// Checks how TK4RecObject derives fields from what is set on it. A semicolon-separated kHz
// frequency text fills ten Hz slots and, depending on the event type, the first frequency and
// step. End comes from Start and Duration, and PreStart from the radios and the type. Weekday and
// radio texts become sorted digits, and an empty file name becomes a digit string. Each test
// builds its own event, and kObjectNoon is a fixed UTC instant, so expected times do not depend on
// the machine's clock.
const QDateTime kObjectNoon(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);

TEST(RecObject, FrequencyTextFillsTheSlotsAndFollowsTheType)
{
    struct Case {
        const char* text;
        TRecEventType type;
        std::vector<std::int32_t> filled; // slots 1 .. n, the rest -1
        std::int32_t first;              // FirstFrequency afterwards (was 1)
        std::int32_t step;               // Step afterwards (was 2)
    };
    // Fields are kHz scaled to Hz, so 7000 becomes 7000000 and 6070.5 becomes 6070500. Unreadable,
    // empty, non-finite or huge fields are dropped without leaving a gap, surrounding spaces are
    // allowed, and an eleventh field is dropped. Spectrum takes FirstFrequency from slot 1 and
    // Step from slot 3. Channel and Audio take only FirstFrequency, which is -1 for an empty text.
    // None and MultiChannel leave both alone.
    const Case cases[] = {
        {"7000;9000;5", TRecEventType::Spectrum, {7000000, 9000000, 5000}, 7000000, 5000},
        {"7000;9000;5", TRecEventType::None, {7000000, 9000000, 5000}, 1, 2},
        {"abc;5000", TRecEventType::Channel, {5000000}, 5000000, 2},
        {"6070.5;;9400 ;", TRecEventType::Audio, {6070500, 9400000}, 6070500, 2},
        {"1;2;3;4;5;6;7;8;9;10;11", TRecEventType::MultiChannel,
         {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000}, 1, 2},
        {"", TRecEventType::Channel, {}, -1, 2},
        {"1e300;nan;inf;4000", TRecEventType::Channel, {4000000}, 4000000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TK4RecObject event;
        event.SetEventType(c.type);
        // Known starting values show whether SetFrequencyText touched these two fields.
        event.SetFirstFrequency(1);
        event.SetStep(2);
        event.SetFrequencyText(QString::fromLatin1(c.text));
        // The text reads back exactly as given, malformed and empty fields included.
        EXPECT_EQ(event.FrequencyText(), QString::fromLatin1(c.text));
        for (int slot = 1; slot <= kRecFrequencySlots; ++slot) {
            const std::int32_t expected = slot <= int(c.filled.size()) ? c.filled[std::size_t(slot - 1)] : kRecNoFrequency;
            EXPECT_EQ(event.Frequency(slot), expected) << "slot " << slot;
        }
        // Slots count from 1, so slots 0 and 11 lie outside and read as no frequency.
        EXPECT_EQ(event.Frequency(0), kRecNoFrequency);
        EXPECT_EQ(event.Frequency(11), kRecNoFrequency);
        EXPECT_EQ(event.FirstFrequency(), c.first);
        EXPECT_EQ(event.Step(), c.step);
    }
}

TEST(RecObject, EndFollowsStartAndDuration)
{
    struct Case {
        std::int32_t minutes;
        QDateTime end;
    };
    // A duration of zero or below is not a length: End falls 365 days after Start instead.
    const Case cases[] = {
        {90, kObjectNoon.addSecs(90 * 60)},
        {1439, kObjectNoon.addSecs(1439 * 60)},
        // A day or more is still that many minutes.
        {2000, kObjectNoon.addSecs(2000 * 60)},
        {0, kObjectNoon.addDays(365)},
        {-5, kObjectNoon.addDays(365)},
    };
    for (const Case& c : cases) {
        TK4RecObject event;
        event.SetDuration(c.minutes);
        event.SetStart(kObjectNoon);
        EXPECT_EQ(event.End(), c.end) << c.minutes << " minutes, duration last";
        // The same case in the other setting order shows that either setter recomputes End.
        TK4RecObject other;
        other.SetStart(kObjectNoon);
        other.SetDuration(c.minutes);
        EXPECT_EQ(other.End(), c.end) << c.minutes << " minutes, start last";
    }
}

TEST(RecObject, PreStartLeavesTimeForTheRadiosAndTheAudioWindow)
{
    struct Case {
        std::uint8_t radios;
        TRecEventType type;
        int seconds;
    };
    // PreStart is 10 seconds per chosen radio, plus 10 more for an Audio event, so both radios
    // with Audio give 10 + 10 + 10 = 30.
    const Case cases[] = {
        {kRecRadio1, TRecEventType::Channel, 10},     {kRecRadio2, TRecEventType::Spectrum, 10},
        {kRecBothRadios, TRecEventType::Channel, 20}, {kRecRadio1, TRecEventType::Audio, 20},
        {kRecBothRadios, TRecEventType::Audio, 30},
    };
    for (const Case& c : cases) {
        TK4RecObject event;
        event.SetRadios(c.radios);
        event.SetEventType(c.type);
        event.SetStart(kObjectNoon);
        EXPECT_EQ(event.PreStartTime(), kObjectNoon.addSecs(-c.seconds)) << int(c.radios) << " " << int(c.type);
    }
}

TEST(RecObject, WeekdayAndRadioTexts)
{
    TK4RecObject event;
    // Only digits 1 to 7 are kept, each once and in order. "6x2 49 4" loses the x, the spaces and
    // the 9, and folds its two 4s, giving "246".
    event.SetWeekdayText(QStringLiteral("6x2 49 4"));
    EXPECT_EQ(event.WeekdayText(), QStringLiteral("246"));
    EXPECT_TRUE(event.RunsOn(2));
    EXPECT_FALSE(event.RunsOn(1));
    EXPECT_FALSE(event.RunsOn(0));
    EXPECT_FALSE(event.RunsOn(8));
    event.SetWeekdayText(QString());
    EXPECT_EQ(event.Weekdays(), 0);

    const struct {
        const char* text;
        std::uint8_t radios;
        const char* written;
    } radios[] = {{"1", kRecRadio1, "1"}, {"2", kRecRadio2, "2"}, {"21", kRecBothRadios, "12"}, {"x", 0, ""}};
    for (const auto& r : radios) {
        event.SetRadioText(QString::fromLatin1(r.text));
        EXPECT_EQ(event.Radios(), r.radios) << r.text;
        EXPECT_EQ(event.RadioText(), QString::fromLatin1(r.written)) << r.text;
    }
}

TEST(RecObject, AnEmptyFileNameBecomesTheDateAndTime)
{
    TK4RecObject event;
    event.SetFileName(QString());
    // The replacement has fourteen characters, all digits, so it parses as one whole number.
    EXPECT_EQ(event.FileName().size(), 14);
    bool digits = false;
    event.FileName().toLongLong(&digits);
    EXPECT_TRUE(digits) << event.FileName().toStdString();
    event.SetFileName(QStringLiteral("night"));
    EXPECT_EQ(event.FileName(), QStringLiteral("night"));
}

TEST(RecObject, ValuesComeBackAsGiven)
{
    TRecEventValues v;
    v.Weekdays = 0b10000110;
    v.FileName = QStringLiteral("f");
    v.Label = QStringLiteral("Label");
    v.Folder = QStringLiteral("/tmp");
    v.LastRun = QStringLiteral("never");
    v.FrequencyText = QStringLiteral("7000;7010;5");
    v.Duration = 45;
    v.Interval = 400;
    v.Samples = 3;
    v.Sleep = 1;
    v.Mode = TRecMode::LSB;
    v.Radios = kRecBothRadios;
    v.EventType = TRecEventType::Spectrum;
    v.Sampling = TRecSamplingKind::Peak;
    v.Start = kObjectNoon;
    v.Solar = true;
    TK4RecObject event;
    event.Apply(v);
    const TRecEventValues back = event.Values();
    EXPECT_EQ(back.Weekdays, v.Weekdays);
    EXPECT_EQ(back.FrequencyText, v.FrequencyText);
    EXPECT_EQ(back.Start, v.Start);
    EXPECT_EQ(back.Mode, v.Mode);
    EXPECT_EQ(back.Sampling, v.Sampling);
    EXPECT_TRUE(back.Solar);
    // The type was applied before the list, so the sweep's first frequency and step follow.
    EXPECT_EQ(event.FirstFrequency(), 7000000);
    EXPECT_EQ(event.Step(), 5000);
    // End follows from the applied Start and its 45 minutes.
    EXPECT_EQ(event.End(), kObjectNoon.addSecs(45 * 60));
}

TEST(FreqList, AddsAdvancesAndWraps)
{
    TFreqList ring;
    EXPECT_EQ(ring.Count(), 0);
    // Advance on an empty ring leaves Current at slot 1, which holds no frequency.
    ring.Advance(); // empty: nothing to move to
    EXPECT_EQ(ring.Current(), 1);
    EXPECT_EQ(ring.CurrentFrequency(), kRecNoFrequency);

    for (int i = 1; i <= 12; ++i)
        ring.Add(i * 1000);
    // Only ten frequencies fit, so the eleventh and twelfth Add calls change nothing.
    EXPECT_EQ(ring.Count(), 10);
    EXPECT_EQ(ring.Slot(10), 10000);

    ring.SetCurrent(10);
    // Advancing from the last slot wraps to the first.
    ring.Advance();
    EXPECT_EQ(ring.Current(), 1);

    ring.Clear();
    ring.Add(5000);
    ring.Add(6000);
    ring.SetCurrent(2);
    ring.Advance(); // past the empty slots 3 .. 10 back to the first
    EXPECT_EQ(ring.Current(), 1);
    EXPECT_EQ(ring.CurrentFrequency(), 5000);
}

} // namespace
} // namespace kivo::recorder
