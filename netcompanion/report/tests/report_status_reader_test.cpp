/*
 * Checks that the main program's status reader finds the space-weather paragraphs and the HF
 * conditions in a report built from the fixtures and then loaded from disk.
 */
#include "netcompanion/report/hf_conditions.h"
#include "netcompanion/report/propagation_report.h"
#include "netcompanion/report/tests/report_fixtures.h"
#include "shell/dialogs/k4_status.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kivo::net;

// The main program's status window shows the report's two paragraphs on space weather and
// the HF conditions the companion keeps.
TEST(ReportStatusReader, FindsTheParagraphsOfABuiltReport)
{
    const QString folder = test::userFolder();
    test::copyBulletins(folder);
    const QString hf = HfSummary("Normal", "Fair-normal", "Fair");
    TPropagationReport::Build(folder, QDateTime(QDate(2026, 12, 14), QTime(12, 34), Qt::UTC), hf);

    // The reader gets the report as Load reads it back, so this also covers the saved file. Each
    // paragraph's lines are joined with two spaces, and an empty line precedes each paragraph.
    const auto text = kivo::shell::SpaceWeatherText(TPropagationReport::Load(folder), 0, hf, "UTC");
    EXPECT_EQ(text.memo.split('\n'),
              (QStringList{"", "Space weather for the past 24 hours has been minor.  Radio blackouts reaching the minor level occurred.",
                           "", "Space weather for the next 24 hours is predicted to be moderate.  Geomagnetic storms reaching the minor level and radio blackouts reaching the moderate level are likely."}));
    // The conditions come without the "  (IPS)" tail that the report's own line carries.
    EXPECT_EQ(text.hf, "Low Lat: Normal   Mid: Fair-normal   Hi: Fair");
}
