/*
 * Checks the small text helpers the report's summary is built from. SqueezeBlanks collapses
 * spaces. KText and FluxText read the K index and solar flux from bulletin lines. SummaryLine
 * writes the summary line, and SummaryValues reads its numbers back. A value found but unreadable
 * shows as "---" and reads back as kUnknownValue, while a mean never found leaves its field empty.
 */
#include "netcompanion/report/report_text.h"

#include <gtest/gtest.h>

using namespace kivo::net;

// Runs of spaces shrink to one, at either end as well; tabs are left as they are.
TEST(ReportText, SqueezeBlanks)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"a", "a"},
        {"Normal     Fair-normal  Fair", "Normal Fair-normal Fair"},
        {"   leading", " leading"},
        {"trailing   ", "trailing "},
        {"tabs\t\tstay", "tabs\t\tstay"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SqueezeBlanks(c.text), c.expected) << '"' << c.text << '"';
}

// Decimals round to the nearest whole number: 2.33 gives 2, 2.67 gives 3, 8.67 gives 9. Only 0 to
// 9 count, so 9.67 and 12 give "---". The value must follow "K-index" and "was", and the first
// line that has one wins.
TEST(ReportText, KIndexAsTheBulletinStatesIt)
{
    const struct {
        QStringList lines;
        const char* expected;
    } cases[] = {
        // Today's wording, with decimals, rounded to the nearest.
        {{"The estimated planetary K-index at 1200 UTC on 14 December was 2.33."}, "2"},
        {{"The estimated planetary K-index at 1200 UTC on 14 December was 2.67."}, "3"},
        {{"The estimated planetary K-index at 0300 UTC on 14 December was 0.33."}, "0"},
        {{"The estimated planetary K-index at 0300 UTC on 14 December was 8.67."}, "9"},
        {{"The estimated planetary K-index at 0300 UTC on 14 December was 9.00."}, "9"},
        // Older wordings: a digit, a word in any case.
        {{"The estimated planetary K-index at 1200 UTC on 14 December was 2."}, "2"},
        {{"The Boulder K-index at 1500 UTC on 14 December was three."}, "3"},
        {{"The Boulder K-index at 1500 UTC on 14 December was ZERO."}, "0"},
        {{"The Boulder K-index at 1500 UTC on 14 December was Nine."}, "9"},
        // Values a K index cannot have, or none at all.
        {{"The estimated planetary K-index at 1200 UTC on 14 December was 12."}, "---"},
        {{"The estimated planetary K-index at 1200 UTC on 14 December was 9.67."}, "---"},
        {{"The estimated planetary K-index at 1200 UTC on 14 December was -1."}, "---"},
        {{"The estimated planetary K-index at 1200 UTC on 14 December was not available."}, "---"},
        {{"The estimated planetary K-index was ."}, "---"},
        {{"The Boulder K-index 3."}, "---"},
        {{"The Boulder K-index was"}, "---"},
        {{"Solar flux 157 and estimated planetary A-index 8."}, "---"},
        {{}, "---"},
        // The first line that states it counts.
        {{"x", "The Boulder K-index was four.", "The estimated planetary K-index was 2."}, "4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KText(c.lines), c.expected) << c.lines.join(" | ").toStdString();
}

// The flux needs a whole number followed by "and"; leading zeros drop, so 095 gives 95. The mean
// line matches "90 day mean" in any case. Its value outside range, such as 1000, or unreadable,
// such as N/A, gives "---", while a missing mean line leaves the field empty.
TEST(ReportText, FluxAndMean)
{
    const QString mean = QStringLiteral("           90 Day Mean        14 Dec 145");
    const struct {
        QStringList lines;
        const char* expected;
    } cases[] = {
        {{"Solar flux 157 and estimated planetary A-index 8.", mean}, "157    (Average Flux:145)"},
        {{"Solar flux 095 and estimated planetary A-index 8.", "90 DAY MEAN 099"}, "95    (Average Flux:99)"},
        {{"Solar flux 0 and", "90 day mean   0"}, "0    (Average Flux:0)"},
        // Out of range, not a whole number, no "and": no flux.
        {{"Solar flux 350 and estimated planetary A-index 8.", mean}, "    (Average Flux:145)"},
        {{"Solar flux 15.7 and estimated planetary A-index 8.", mean}, "    (Average Flux:145)"},
        {{"Solar flux 157 estimated", mean}, "    (Average Flux:145)"},
        {{"Solar flux unknown and A-index 8.", mean}, "    (Average Flux:145)"},
        // A mean line whose value cannot be read is unknown; no mean line gives nothing.
        {{"Solar flux 157 and", "90 Day Mean        14 Dec N/A"}, "157    (Average Flux:---)"},
        {{"Solar flux 157 and", "90 Day Mean        14 Dec 1000"}, "157    (Average Flux:---)"},
        {{"Solar flux 157 and"}, "157    (Average Flux:)"},
        {{}, "    (Average Flux:)"},
        // The first of each counts.
        {{"Solar flux 157 and", "Solar flux 160 and", mean, "90 Day Mean 150"}, "157    (Average Flux:145)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FluxText(c.lines), c.expected) << c.lines.join(" | ").toStdString();
}

TEST(ReportText, SummaryLineAndItsValues)
{
    // The summary is "K:" plus the K text, two spaces, "Flux:" and the flux text.
    EXPECT_EQ(SummaryLine("3", "157    (Average Flux:145)"), "K:3  Flux:157    (Average Flux:145)");

    constexpr int unknown = kUnknownValue;
    const struct {
        const char* summary;
        TPropValues expected; // Flux, AverageFlux, KIndex
    } cases[] = {
        {"K:3  Flux:157    (Average Flux:145)", {157, 145, 3}},
        {"K:0  Flux:95    (Average Flux:99)", {95, 99, 0}},
        {"K:2  Flux:157    (Average Flux:---)", {157, unknown, 2}},
        {"K:---  Flux:    (Average Flux:)", {unknown, unknown, unknown}},
        {"K:  Flux:abc    (Average Flux:1 2)", {unknown, unknown, unknown}},
        {"not a summary line", {unknown, unknown, unknown}},
        {"", {unknown, unknown, unknown}},
    };
    for (const auto& c : cases) {
        // A field that is not one whole number reads as kUnknownValue: "---", "abc", "1 2" or an
        // empty field.
        const TPropValues v = SummaryValues(c.summary);
        // Fields are compared one by one so a failure names which value is wrong.
        EXPECT_EQ(v.Flux, c.expected.Flux) << c.summary;
        EXPECT_EQ(v.AverageFlux, c.expected.AverageFlux) << c.summary;
        EXPECT_EQ(v.KIndex, c.expected.KIndex) << c.summary;
    }
}
