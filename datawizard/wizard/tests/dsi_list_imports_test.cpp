// The four list imports run from the wizard's window offscreen: each route's file page, the
// progress page with the import's lines and bar on a worker thread, the report of what was
// skipped, and a source the import refuses, which keeps the wizard on the progress page.

#include "datawizard/imports/tests/import_test_tools.h"
#include "datawizard/imports/tests/list_fixtures.h"
#include "datawizard/wizard/dsi_routes.h"
#include "datawizard/wizard/k4dsi_1.h"
#include "datawizard/wizard/tests/dsi_wizard_harness.h"
#include "tests/support/kivo_test_support.h"

#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace kivo::dsi;
using namespace kivo::dsi::fixtures;
using kivo::dsi::test::sqliteTool;
using kivo::dsi::test::TWizardDriver;
using kivo::test::homeFolder;

namespace {

// Builds a record with fixed times and country around the given id; callers fill the frequency
// slots.
FinewareRecordValues finewareStation(const char* id)
{
    FinewareRecordValues r;
    r.id = id;
    r.start = "0930";
    r.end = "1030";
    r.country = "Germany";
    return r;
}

} // namespace

TEST(DsiListImports, EachListImportRunsFromItsFilePage)
{
    struct Case {
        const char* what;
        TDsiRoute route;
        TDsiPage filePage;
        const char* name;  // of the page's edits
        const char* sourceFile;
        std::function<bool(const QString& path)> write;
        bool completed;
        const char* memo;  // a line the progress memo shows
        const char* rows;  // the new table's row count, when completed
    };
    // Two sources that import and two the import refuses; a refused source leaves no target and
    // keeps the wizard on the progress page.
    const Case cases[]{
        {"WHAMLog with a line that has no frequency", TDsiRoute::ImportWhamlog, tabImportWhamlog, "Whamlog",
         "WHAMLOG.DAT",
         [](const QString& p) {
             const WhamValues wabc{"770", "WABC", "New York", "NY", "US", "50000", "U", "N40 52", "W074 04"};
             WhamValues wbz{"1030", "WBZ", "Boston", "MA", "US", "50000", "U", "N42 21", "W071 03"};
             WhamValues bad = wbz;
             // The middle line's frequency holds a letter, so that line alone is skipped: 2
             // imported, 1 skipped.
             bad.freq = "1O3";
             return WriteFile(p, WhamLine(wabc) + "\r\n" + WhamLine(bad) + "\r\n" + WhamLine(wbz) + "\r\n");
         },
         true, "2 rows imported, 1 rows skipped.", "2"},
        {"Fineware, three frequencies in two records", TDsiRoute::ImportFineware, tabImportFineware, "Fineware",
         "swupdate.dbf",
         [](const QString& p) {
             FinewareRecordValues dw = finewareStation("Deutsche Welle");
             dw.slot[0] = {"11700.00", "Nauen", "U", "270", "500"};
             dw.slot[2] = {"9500.00", "Julich", "L", "45", "250"};
             FinewareRecordValues rnz = finewareStation("RNZI");
             // Slots 0 and 2 of the first record and slot 9 of the second make three rows; the
             // unset slots add none.
             rnz.slot[9] = {"9500.00", "Rangitaiki", "A", "10", "100"};
             return WriteFinewareTable(p, {dw, rnz});
         },
         true, "3 rows imported, 0 rows skipped.", "3"},
        {"a DA3 file too short to hold one", TDsiRoute::ImportDA3, tabImportDA3, "DA3", "short.da3",
         [](const QString& p) { return WriteFile(p, QByteArray(40, 'x')); }, false, "Reading DA3 File", ""},
        {"an ILGRadio file that is no table", TDsiRoute::ImportILG, tabImportILG, "ILG", "ilg.dbf",
         [](const QString& p) { return WriteFile(p, "FREQ,STATION\n9580,X\n"); }, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sources and targets go in the test's home folder, named per case so the routes share no
        // files.
        const QString source = homeFolder() + "/" + c.sourceFile;
        ASSERT_TRUE(c.write(source));
        const QString target = homeFolder() + "/" + c.name + ".db";
        // false: started by the user, so Finish closes the window.
        TDsiHandBack handBack(false);
        TfrmDSI form(handBack);
        TWizardDriver drive(form);
        form.show();
        // The window must be exposed before the driver clicks, since clicks and visibility checks
        // need a shown window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

        drive.startRoute(c.route);
        ASSERT_EQ(form.currentId(), c.filePage);
        // Next stays off until both the source and the target edit hold a path.
        EXPECT_FALSE(drive.canGoOn());
        drive.child<TFileEdit>(qPrintable(QStringLiteral("edSource") + c.name))->setText(source);
        drive.child<TFileEdit>(qPrintable(QStringLiteral("edTarget") + c.name))->setText(target);
        ASSERT_TRUE(drive.canGoOn());
        drive.next();
        ASSERT_EQ(form.currentId(), tabShowProgress);
        // Waits until the worker is done and the wizard has settled: finished, ready to go on, or
        // having told a message.
        ASSERT_TRUE(kivo::test::waitUntil(
            [&] { return !form.working() && (form.currentId() == tabFinished || drive.canGoOn() || !drive.told.isEmpty()); },
            60000));
        const QString memo = drive.child<QPlainTextEdit>("memoProgress")->toPlainText();
        EXPECT_TRUE(memo.contains(c.memo)) << qPrintable(memo);
        // A refused source: one message, also written to the memo, Next off, and no database file.
        if (!c.completed) {
            EXPECT_EQ(form.currentId(), tabShowProgress);
            ASSERT_EQ(drive.told.size(), 1);
            EXPECT_TRUE(memo.contains(drive.told.first())) << qPrintable(memo);
            EXPECT_FALSE(drive.canGoOn());
            EXPECT_FALSE(QFileInfo::exists(target));
            continue;
        }
        EXPECT_TRUE(drive.told.isEmpty()) << qPrintable(drive.told.join('\n'));
        // A completed import may move to the finished page by itself or wait on the progress page
        // with Next on.
        if (form.currentId() == tabShowProgress)
            drive.next();
        ASSERT_EQ(form.currentId(), tabFinished);
        drive.button(QWizard::FinishButton)->click();
        EXPECT_TRUE(form.isHidden());
        EXPECT_EQ(form.latestDatabase(), target);
        // The row count comes back as text from the sqlite tool.
        EXPECT_EQ(sqliteTool(target, "SELECT count(*) FROM data"), c.rows);
    }
}
