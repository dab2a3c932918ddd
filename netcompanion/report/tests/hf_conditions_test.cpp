/*
 * Checks how the IPS HF conditions become one summary line and come back out. HfSummary joins the
 * three latitude conditions into the summary. HfSummaryFromPage finds them on a fetched page and
 * builds the same summary. HfReportLines and HfConditionsLine split that summary for the report
 * and the overlay. The summary's fixed prefix and spacing are what the splitting side relies on.
 */
#include "netcompanion/report/hf_conditions.h"
#include "netcompanion/report/tests/report_fixtures.h"

#include "platform/app/text_bounds.h"

#include <gtest/gtest.h>

using namespace kivo::net;

// Worked lengths after "IPS  ": Normal/Normal/Fair-nor gives exactly 50 characters and keeps "Low
// Latitude". Normal/Fair-normal/Fair gives 51 and switches to "Low Lat". Empty conditions print as
// "-".
TEST(HfConditions, SummaryShortensLatitudeWhenLong)
{
    const struct {
        const char *low, *mid, *high, *expected;
    } cases[] = {
        {"Good", "Good", "Fair", "Global HF Propagation Conditions IPS   Low Latitude: Good   Mid: Good   Hi: Fair"},
        // 50 characters after "IPS  " still fit; 51 do not.
        {"Normal", "Normal", "Fair-nor", "Global HF Propagation Conditions IPS   Low Latitude: Normal   Mid: Normal   Hi: Fair-nor"},
        {"Normal", "Fair-normal", "Fair", "Global HF Propagation Conditions IPS   Low Lat: Normal   Mid: Fair-normal   Hi: Fair"},
        {"", "", "", "Global HF Propagation Conditions IPS   Low Latitude: -   Mid: -   Hi: -"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HfSummary(c.low, c.mid, c.high), c.expected) << c.low << ' ' << c.mid << ' ' << c.high;
}

// In each page the conditions sit on the third line after the heading. The heading is matched in
// any case, and CRLF ends are accepted. A page without the heading, or one that ends before that
// third line, gives an empty summary.
TEST(HfConditions, SummaryFromPage)
{
    // Both the fixture page and the CRLF page must give this same summary.
    const QString fairNormal =
        QStringLiteral("Global HF Propagation Conditions IPS   Low Lat: Normal   Mid: Fair-normal   Hi: Fair");
    const struct {
        const char* name;
        QString page;
        QString expected;
    } cases[] = {
        {"fixture", QString::fromUtf8(test::fixtureBytes("hf.html")), fairNormal},
        {"heading in capitals, CRLF", "GLOBAL PROPAGATION NOW\r\nLow Mid High\r\n\r\nNormal    Fair-normal    Fair\r\n", fairNormal},
        {"first heading counts", "Global Propagation Now\n\n\nGood Good Good\nGlobal Propagation Now\n\n\nPoor Poor Poor",
         "Global HF Propagation Conditions IPS   Low Latitude: Good   Mid: Good   Hi: Good"},
        {"one condition", "Global Propagation Now\n\n\nNormal",
         "Global HF Propagation Conditions IPS   Low Latitude: Normal   Mid: -   Hi: -"},
        {"no heading", QString::fromUtf8(test::fixtureBytes("hf-without-heading.html")), QString()},
        {"page ends before the conditions", "Global Propagation Now\nLow Mid High\n", QString()},
        {"empty page", QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HfSummaryFromPage(c.page), c.expected) << c.name;
}

// A page that puts megabytes where the conditions belong gives a short summary, fit for the
// settings.
TEST(HfConditions, AHugeConditionsLineGivesAShortSummary)
{
    // Three million "N" characters stand in the low-latitude slot.
    const QString page = "Global Propagation Now\n\n\n" + QString(3 * 1024 * 1024, u'N') + " Fair Poor\n";
    const QString summary = HfSummaryFromPage(page);
    EXPECT_TRUE(summary.startsWith("Global HF Propagation Conditions IPS   Low Lat: NNN")) << qPrintable(summary.left(80));
    // The cap holds both when the text comes from a page and when HfSummary is handed an over-long
    // condition directly.
    EXPECT_EQ(summary.size(), kivo::kMaxSettingsTextLength);
    EXPECT_EQ(HfSummary(QString(kivo::kMaxSettingsTextLength, u'x'), "Fair", "Poor").size(),
              kivo::kMaxSettingsTextLength);
}

TEST(HfConditions, LinesOfTheReportAndTheOverlay)
{
    const QString summary = HfSummary("Normal", "Fair-normal", "Fair");
    EXPECT_EQ(HfReportLines(summary),
              (QStringList{"Global HF Propagation Conditions ", "Low Lat: Normal   Mid: Fair-normal   Hi: Fair  (IPS)"}));
    EXPECT_EQ(HfConditionsLine(summary), "Low Lat: Normal   Mid: Fair-normal   Hi: Fair  (IPS)");
    // A text kept by hand, without "IPS", is shown whole.
    EXPECT_EQ(HfConditionsLine(" Fair "), "Fair  (IPS)");
    EXPECT_EQ(HfReportLines(" Fair "), QStringList{"Fair"});
}
