/*
 * Checks the rules that turn each downloaded space-weather bulletin into report lines. Scale codes
 * become words. Each bulletin kind loses its header and comment lines and gains a heading
 * underlined with dashes. Short or odd inputs give exactly the lines the cases list. The fixture
 * tests read their input through fixtureLines, so editing a fixture changes the headings and line
 * counts expected here. BulletinLines reaches the same rules by kind number, and the case names
 * show the order: 0 WWV, 1 activity report, 2 forecast, 3 outlook.
 */
#include "netcompanion/report/bulletin_rules.h"
#include "netcompanion/report/tests/report_fixtures.h"

#include <gtest/gtest.h>

using namespace kivo::net;
using kivo::net::test::fixtureLines;

namespace {

// Makes the underline the expected headings carry, one dash per character; for example dashes(44)
// sits under "WWV Propagation Report  2026 Dec 14 1205 UTC", which is 44 characters long.
QString dashes(qsizetype n)
{
    return QString(n, QLatin1Char('-'));
}

} // namespace

// Levels 1 to 5 read as minor, moderate, strong, severe and extreme, whatever the scale letter. R0
// and R6 lie outside that range and stay as written.
TEST(BulletinRules, ScaleCodesBecomeWords)
{
    const struct {
        const char* line;
        const char* expected;
    } cases[] = {
        {"Radio blackouts reaching the R1 level occurred.", "Radio blackouts reaching the minor level occurred."},
        {"Storms reaching the G1 level and blackouts reaching the R2 level", "Storms reaching the minor level and blackouts reaching the moderate level"},
        {"S3 level, G4 level and R5 level", "strong level, severe level and extreme level"},
        // Per scale only the first code from level 1 up, and only its first place.
        {"R2 or R1 level, R1 again", "R2 or minor level, R1 again"},
        {"G5 level G5", "extreme level G5"},
        {"no code at the R0 or R6 level", "no code at the R0 or R6 level"},
    };
    // The input line is streamed after each check, so a failure names the case that broke.
    for (const auto& c : cases)
        EXPECT_EQ(ScaleNames(c.line), c.expected) << c.line;
}

TEST(BulletinRules, WwvFixture)
{
    // The heading ends in a space, and the dash line counts that space too.
    const QString heading = QStringLiteral("WWV Propagation Report  Geophysical Alert Message ");
    const QStringList expected{
        heading,
        dashes(heading.size()),
        "WWV Propagation Report  2026 Dec 14 1205 UTC",
        "Solar-terrestrial indices for 13 December follow.",
        "Solar flux 157 and estimated planetary A-index 8.",
        "The estimated planetary K-index at 1200 UTC on 14 December was 2.33.",
        "",
        "Space weather for the past 24 hours has been minor.",
        "Radio blackouts reaching the minor level occurred.",
        "",
        "Space weather for the next 24 hours is predicted to be moderate.",
        "Geomagnetic storms reaching the minor level and radio blackouts reaching the moderate level are likely.",
    };
    // The whole list is compared, so one extra or missing empty line fails the test.
    EXPECT_EQ(WwvLines(fixtureLines("wwv.txt")), expected);
}

TEST(BulletinRules, SgarfFixture)
{
    const QStringList lines = SgarfLines(fixtureLines("sgarf.txt"));
    const QString heading =
        QStringLiteral("Joint USAF/NOAA Report of Solar-Geophysical Activity Issued  2026 Dec 14 0030 UTC");
    // The at() calls below need at least four lines; a shorter result stops the test here instead
    // of reading out of range.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.at(0), heading);
    EXPECT_EQ(lines.at(1), dashes(heading.size()));
    // The comment lines are gone; the body follows as it was.
    EXPECT_EQ(lines.at(2), "Joint USAF/NOAA Report of Solar-Geophysical Activity");
    EXPECT_EQ(lines.at(3), "SDF Number 348 Issued at 0030Z on 14 Dec 2026");
    // This ties the result to the fixture: three lines shorter than the file. Any edit to the
    // fixture's header or comment lines changes this count.
    EXPECT_EQ(lines.size(), fixtureLines("sgarf.txt").size() - 3);
    // The 90-day mean line keeps its inner spacing; FluxText's tests read the average flux from a
    // line of this same form.
    EXPECT_TRUE(lines.contains("           90 Day Mean        14 Dec 145"));
}

TEST(BulletinRules, ForecastFixture)
{
    const QStringList lines = ForecastLines(fixtureLines("3-day-forecast.txt"));
    // The product's header, notes and first title (six lines) go; the next two lines become the
    // heading.
    const QString heading =
        QStringLiteral("The greatest observed 3 hr Kp over the past 24 hours was 3 (below NOAA Scale levels).");
    // Guards the three at() calls below.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.at(0), heading);
    EXPECT_EQ(lines.at(1), dashes(heading.size()));
    // Body lines stay exactly as in the file, even where a sentence wraps mid-phrase.
    EXPECT_EQ(lines.at(2), "The greatest expected 3 hr Kp for Dec 14-Dec 16 2026 is 4 (below NOAA");
    EXPECT_EQ(lines.last(), "over the next three days.");
    // Worked count: six lines are dropped. The two lines joined into the heading come back as two,
    // the heading and its dashes, so the net change is minus six.
    EXPECT_EQ(lines.size(), fixtureLines("3-day-forecast.txt").size() - 6);
}

TEST(BulletinRules, OutlookFixture)
{
    // The heading is "27 Day Space Weather Outlook", one space, "Issued", two spaces, then the
    // date.
    const QString heading = QStringLiteral("27 Day Space Weather Outlook Issued  2026 Dec 14 0249 UTC");
    const QStringList expected{
        heading,
        dashes(heading.size()),
        "    UTC      Radio Flux   Planetary   Largest",
        "   Date       10.7 cm      A Index    Kp Index",
        "2026 Dec 14     155           8          3",
        "2026 Dec 15     150          10          3",
        "2026 Dec 16     150          12          4",
        "2026 Dec 17     145           8          3",
        "2026 Dec 18     140           5          2",
    };
    EXPECT_EQ(OutlookLines(fixtureLines("27-day-outlook.txt")), expected);
}

// Lines the services' layouts hold now and then, and bulletins too short for their headings.
TEST(BulletinRules, LinesAndShortBulletins)
{
    // `bulletin` is the kind number handed to BulletinLines; `name` only labels failures.
    const struct {
        const char* name;
        int bulletin;
        QStringList lines;
        QStringList expected;
    } cases[] = {
        {"wwv number in words", 0, {"The Boulder K-index was 2 (two)."}, {"The Boulder K-index was 2.", "--------------------------"}},
        {"wwv issued, comment, body", 0, {":Issued: 2026 Dec 14 1205 UTC", "# note", "text"},
         {"WWV Propagation Report  2026 Dec 14 1205 UTC", dashes(44), "text"}},
        {"wwv empty", 0, {}, {}},
        {"wwv comments only", 0, {"# a", "#"}, {}},
        {"sgarf empty", 1, {}, {}},
        {"sgarf one line", 1, {":Product: Report"}, {"Report"}},
        {"sgarf issued", 1, {"A", ":Issued: 2026 Dec 14 0030 UTC"}, {"A Issued  2026 Dec 14 0030 UTC", dashes(30)}},
        {"forecast empty", 2, {}, {}},
        {"forecast of three lines", 2, {":Product: 3-Day Forecast", ":Issued: 2026", "#"}, {}},
        {"forecast of seven lines", 2, {"1", "2", "3", "4", "5", "6", "seventh"}, {"seventh"}},
        {"forecast with an empty first line", 2, {"", "1", "2", "3", "4", "5", "6", "a", "b"}, {"a b", "---"}},
        {"forecast old product line", 2, {":Product: 3-Day Space Weather Predictions daypre.txt", "", "", "", "", "", "x", "y"},
         {"x y", "---"}},
        {"forecast marks", 2, {"1", "2", "3", "4", "5", "6", "#  Kp", ":Note: x", "#:both"}, {"Kp Note: x", dashes(10), "both"}},
        {"outlook empty", 3, {}, {}},
        {"outlook product only", 3, {":Product: 27-day Space Weather Outlook Table 27DO.txt"}, {"27 Day Space Weather Outlook"}},
        {"outlook comments", 3, {"a", "b", "# gone", "#  Date   10.7 cm"}, {"a b", "---", "   Date   10.7 cm"}},
    };
    // Worked cases. In "forecast marks" the six header lines go and the leading "#" and ":" marks
    // are stripped. "Kp" and "Note: x" then join into the ten-character heading, hence dashes(10).
    // "wwv number in words" drops "(two)", giving a 26-character heading. A forecast of seven
    // lines has one line left, too few for a two-line heading, so it stays plain.
    for (const auto& c : cases)
        EXPECT_EQ(BulletinLines(c.bulletin, c.lines), c.expected) << c.name;
}
