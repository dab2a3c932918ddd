// The status window's texts from a propagation report and the clock, its colours, and the
// window itself.

#include "shell/dialogs/k4_status.h"

#include "platform/records/date_time.h"
#include "core/kivo4_common.h"
#include "core/kivo4_settings.h"
#include "shell/main/k4_main.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

using namespace kivo::shell;

namespace {

// A report as the network companion writes it: a title line, then paragraphs.
const QStringList kReport = {
    "Space weather for the past 24 hours, as the title says",
    "",
    "Space weather for the past 24 hours has been minor.",
    "Geomagnetic storms reaching G1 levels were observed.",
    "",
    "Space weather for the next 24 hours is expected to be moderate.",
    "Radio blackouts reaching R2 are likely.",
};

kivo::TTimeRec timeAt(const QDateTime& utc, const QDateTime& local)
{
    kivo::TTimeRec t;
    t.Utc = kivo::records::SystemTime::fromDateTime(utc);
    t.Local = kivo::records::SystemTime::fromDateTime(local);
    return t;
}

} // namespace

TEST(StatusSpaceWeather, TakesTheTwoParagraphsTheUpdateLineAndTheHfText)
{
    const double updated = kivo::records::toDayCount(QDate(2026, 12, 14), QTime(15, 7));
    const TSpaceWeatherText t = SpaceWeatherText(kReport, updated, "Global HF: ips  Fair to poor  ", "CET");
    EXPECT_EQ(t.memo.toStdString(),
              "\nSpace weather for the past 24 hours has been minor.  Geomagnetic storms reaching G1 levels were observed."
              "\n\nSpace weather for the next 24 hours is expected to be moderate.  Radio blackouts reaching R2 are likely."
              "\n\nUpdated Monday  December 14 at 3:07 pm CET");
    EXPECT_EQ(t.hf, "Fair to poor");
}

TEST(StatusSpaceWeather, LeavesOutWhatTheReportOrTheSettingsLack)
{
    const struct {
        const char* what;
        QStringList lines;
        double updated;
        QString globalHF;
        QString memo;
        QString hf;
    } cases[] = {
        {"a heading on the first line only", {"Space weather for the past 24 hours", "quiet"}, 0, "", "", ""},
        {"a paragraph at the end runs to the last line",
         {"Report", "Space weather for the next 24 hours", "one", "two"}, 0, "", "\nSpace weather for the next 24 hours  one  two", ""},
        {"headings are case-sensitive", {"Report", "space weather for the past 24 hours"}, 0, "", "", ""},
        {"GlobalHF without IPS", {"Report"}, 0, "HF conditions fair", "", ""},
        {"the first IPS counts", {"Report"}, 0, "IPS one IPS two", "", "one IPS two"},
    };
    for (const auto& c : cases) {
        const TSpaceWeatherText t = SpaceWeatherText(c.lines, c.updated, c.globalHF, "UTC");
        EXPECT_EQ(t.memo, c.memo) << c.what;
        EXPECT_EQ(t.hf, c.hf) << c.what;
    }
}

TEST(StatusLines, ShowTheClocksAndTurnBetweenFluxAndHf)
{
    const kivo::TTimeRec t = timeAt(QDateTime(QDate(2026, 12, 14), QTime(13, 5, 9), Qt::UTC),
                                    QDateTime(QDate(2026, 12, 14), QTime(14, 5, 9)));
    auto lines = StatusLines(t, "CET", "Fair", 150, 3, 0);
    EXPECT_EQ(lines[0], "13:05 UTC  Monday December 14 2026");
    EXPECT_EQ(lines[1], "2:05:09 PM CET");
    EXPECT_EQ(lines[2], "Solar Flux 150    K Index 3");
    // Turns 0-2 the flux, 3-5 the HF text; without an HF text always the flux.
    for (int turn = 0; turn < 6; ++turn) {
        EXPECT_EQ(StatusLines(t, "CET", "Fair", 150, 3, turn)[2], turn > 2 ? "Fair" : "Solar Flux 150    K Index 3") << turn;
        EXPECT_EQ(StatusLines(t, "CET", "", 150, 3, turn)[2], "Solar Flux 150    K Index 3") << turn;
    }
    // Values not known yet (the settings' missing value, the companion's 0) are unknown, not numbers.
    EXPECT_EQ(StatusLines(t, "CET", "", -999, -999, 0)[2], "Solar Flux unknown    K Index unknown");
    EXPECT_EQ(StatusLines(t, "CET", "", 0, 9, 0)[2], "Solar Flux unknown    K Index 9");
}

TEST(StatusColours, FollowTheChosenScheme)
{
    const QColor navy(0, 0, 128), lime(0, 255, 0);
    const struct {
        int scheme;
        QColor panel, font;
        bool bold;
    } cases[] = {
        {1, Qt::black, Qt::yellow, false}, {2, Qt::black, Qt::yellow, true}, {3, navy, Qt::yellow, false},
        {4, navy, Qt::yellow, true},       {5, Qt::black, lime, false},      {6, Qt::black, lime, true},
    };
    for (const auto& c : cases) {
        const TStatusColours got = StatusColours(c.scheme);
        EXPECT_EQ(got.panel, c.panel) << c.scheme;
        EXPECT_EQ(got.font, c.font) << c.scheme;
        EXPECT_EQ(got.bold, c.bold) << c.scheme;
    }
    // "None", also for the store's value of a missing key.
    for (int scheme : {0, 7, -1, 12120}) {
        EXPECT_EQ(StatusColours(scheme).font, QColor(Qt::black)) << scheme;
        EXPECT_FALSE(StatusColours(scheme).bold) << scheme;
    }
}

TEST(StatusWindow, ShowsTheReportClockAndColoursOnBothDisplays)
{
    const QString folder = QDir::homePath() + "/";
    QFile report(folder + "propagation.txt");
    ASSERT_TRUE(report.open(QIODevice::WriteOnly | QIODevice::Text));
    report.write(kReport.join('\n').toUtf8());
    report.close();
    kivo::SetGlobalHF("IPS Normal");

    QMainWindow owner;
    TfrmStatus status(&owner);
    status.zoneAbbreviation = "CET";
    status.flux = 120;
    status.kIndex = 2;
    status.LoadPropagationReport(folder);
    EXPECT_EQ(status.hfText(), "Normal");
    EXPECT_TRUE(status.mem->toPlainText().contains("Radio blackouts reaching R2 are likely."));

    // The turn is the program's, not the window's: three ticks of flux, then three of HF.
    TfrmStatus::displayTurn() = 0;
    const kivo::TTimeRec t = timeAt(QDateTime(QDate(2026, 12, 14), QTime(13, 5), Qt::UTC),
                                    QDateTime(QDate(2026, 12, 14), QTime(14, 5)));
    QStringList third;
    for (int tick = 0; tick < 7; ++tick) {
        status.ShowClock(t);
        EXPECT_EQ(status.lblStatSmallTime[2]->text(), status.lblStatLargeTime[2]->text());
        third << status.lblStatLargeTime[2]->text();
    }
    EXPECT_EQ(third, QStringList({"Solar Flux 120    K Index 2", "Solar Flux 120    K Index 2", "Solar Flux 120    K Index 2",
                                  "Normal", "Normal", "Normal", "Solar Flux 120    K Index 2"}));
    EXPECT_EQ(status.lblStatLargeTime[1]->text(), "2:05:00 PM CET");
    // An out-of-range turn starts again at 0.
    TfrmStatus::displayTurn() = 42;
    status.ShowClock(t);
    EXPECT_EQ(TfrmStatus::displayTurn(), 1);

    // A missing report leaves what is shown; empty lines change nothing either.
    QFile::remove(folder + "propagation.txt");
    status.LoadPropagationReport(folder);
    status.ShowSpaceWeather({});
    EXPECT_EQ(status.hfText(), "Normal");
    EXPECT_FALSE(status.mem->toPlainText().isEmpty());

    status.SetColorScheme(4);
    EXPECT_EQ(status.colorScheme(), 4);
    for (QFrame* panel : {status.pnlSmall, status.pnlLarge}) {
        EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(0, 0, 128));
        EXPECT_EQ(panel->palette().color(QPalette::WindowText), QColor(Qt::yellow));
        EXPECT_TRUE(panel->font().bold());
    }
    status.SetColorScheme(0);
    EXPECT_FALSE(status.pnlLarge->font().bold());
}

TEST(StatusWindow, ScrollsFromElevenMemoLines)
{
    QMainWindow owner;
    TfrmStatus status(&owner);
    status.resize(420, 260);
    kivo::SetLastPropagationUpdateTime(0);
    // A paragraph of n short lines joined takes one memo line, wrapped as the memo shows it:
    // grow it word by word until the memo holds 10, then 11 lines.
    const auto showParagraph = [&](int words) {
        QStringList lines{"Report", "Space weather for the past 24 hours"};
        for (int i = 0; i < words; ++i)
            lines << "word";
        status.ShowSpaceWeather(lines);
        return WrappedLineCount(status.mem->toPlainText(), status.mem->font(),
                                status.mem->contentsRect().width() - 2 * int(status.mem->document()->documentMargin()));
    };
    int words = 0;
    while (showParagraph(words) < kStatusMemoLines)
        ++words;
    ASSERT_EQ(showParagraph(words), kStatusMemoLines);
    EXPECT_EQ(status.mem->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    while (showParagraph(words) == kStatusMemoLines)
        ++words;
    ASSERT_EQ(showParagraph(words), kStatusMemoLines + 1);
    EXPECT_EQ(status.mem->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST(StatusWindow, CtrlF3OpensItAndClosesItAgain)
{
    TKIVO4MF main(QStringList{});
    InstallStatusCommand(main);
    main.show();
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(&main, Qt::Key_F3, Qt::ControlModifier);
    ASSERT_TRUE(kivo::test::waitUntil([&] { return OpenStatusWindow(main) != nullptr; }, 20000));
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(&main, Qt::Key_F3, Qt::ControlModifier);
    EXPECT_TRUE(kivo::test::waitUntil([&] { return OpenStatusWindow(main) == nullptr; }, 20000));
}

// A picture of the status window, floating and in the control bar, as a listener sees it.
// Runs only when KIVO_STATUS_SCREENSHOT names the folder for the pictures.
TEST(StatusWindow, Screenshot)
{
    const QString folder = qEnvironmentVariable("KIVO_STATUS_SCREENSHOT");
    if (folder.isEmpty())
        GTEST_SKIP() << "KIVO_STATUS_SCREENSHOT names no folder";
    QFile report(QDir::homePath() + "/propagation.txt");
    ASSERT_TRUE(report.open(QIODevice::WriteOnly | QIODevice::Text));
    report.write(kReport.join('\n').toUtf8());
    report.close();
    kivo::SetGlobalHF("IPS Normal");
    kivo::SetLastPropagationUpdateTime(kivo::records::toDayCount(QDate(2026, 12, 14), QTime(15, 7)));
    QMainWindow owner;
    owner.resize(640, 420);
    owner.show();
    for (int scheme : {0, 4}) {
        TfrmStatus status(&owner);
        status.zoneAbbreviation = "CET";
        status.flux = scheme ? 132 : -999;
        status.kIndex = scheme ? 2 : -999;
        status.LoadPropagationReport(QDir::homePath() + "/");
        TfrmStatus::displayTurn() = 0;
        status.ShowClock(timeAt(QDateTime(QDate(2026, 12, 14), QTime(13, 5, 9), Qt::UTC),
                                QDateTime(QDate(2026, 12, 14), QTime(14, 5, 9))));
        status.SetColorScheme(scheme);
        status.setFloating(true);
        status.show();
        kivo::test::waitUntil([] { return false; }, 300);
        ASSERT_TRUE(status.grab().save(folder + QString("/status_large_%1.png").arg(scheme)));
        status.SetDisplayLarge(false);
        kivo::test::waitUntil([] { return false; }, 300);
        ASSERT_TRUE(status.grab().save(folder + QString("/status_small_%1.png").arg(scheme)));
    }
}
