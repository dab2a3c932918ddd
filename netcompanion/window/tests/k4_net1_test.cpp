// The companion's window through its widgets: the first start, each page (with a picture when
// KIVO_SCREENSHOT_DIR is set), the properties, the close button and Exit, the log, the
// autostart entry, the overlay and printing.

#include "netcompanion/core/kivonet_config.h"
#include "netcompanion/core/kivonet_settings.h"
#include "netcompanion/run/companion_clock.h"
#include "netcompanion/run/companion_run.h"
#include "netcompanion/sntp/clock_setter.h"
#include "netcompanion/sntp/tests/sntp_peers.h"
#include "netcompanion/sntp/time_server_list.h"
#include "netcompanion/sntp/time_sync.h"
#include "netcompanion/window/links_page.h"
#include "netcompanion/window/k4_net1.h"
#include "netcompanion/window/k4_net3.h"
#include "platform/app/autostart_entry.h"
#include "core/kivo4_settings.h"
#include "tests/support/kivo_test_support.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QMenu>
#include <QToolBar>
#include <QTest>
#include <QTreeWidget>


#include <gtest/gtest.h>

using namespace kivo::net;

namespace {

using kivo::test::screenshot;

// done(true) is queued, so the window hears the answer only once the event loop runs, never from
// inside SetTime.
class AcceptingClockSetter : public TClockSetter {
public:
    void SetTime(const QDateTime&) override
    {
        QMetaObject::invokeMethod(this, [this] { emit done(true, QString()); }, Qt::QueuedConnection);
    }
};

// Steps that do nothing on the network: the bulletins never arrive.
class IdleSteps : public ICompanionSteps {
public:
    // One server, so a run has a server to try; the clock sync and the download both fail at once,
    // inside the call.
    int TimeServerCount() const override { return 1; }
    void SyncClock(int, std::function<void(bool)> done) override { done(false); }
    void DownloadBulletins(std::function<void(bool)> done) override
    {
        // Counts how often a run asked for the bulletins; the Update Now test expects exactly one.
        ++downloads;
        done(false);
    }
    void ReadHFConditions(std::function<void(const QString&)> done) override { done(QStringLiteral("x")); }
    void BuildReport(const QString&) override {}
    bool ReportUploadOn() const override { return false; }
    bool LinksUploadOn() const override { return false; }
    void UploadReport(std::function<void()> done) override { done(); }
    void UploadLinks(std::function<void()> done) override { done(); }
    int downloads = 0;
};

// The third line carries the K index 3, flux 157 and average flux 145 that the values test
// expects; the first, third and last lines are what the printing test looks for.
const QStringList kReport = {
    QStringLiteral("KIVO Propagation Report"),
    QStringLiteral("Updated Monday Dec 14 2026  15:00Z"),
    QStringLiteral("K:3  Flux:157    (Average Flux:145)"),
    QStringLiteral("===================================="),
    QString(),
    QStringLiteral("WWV Propagation Report 2026 Dec 14 1505 UTC"),
    QStringLiteral("-------------------------------------------"),
    QStringLiteral("Solar-terrestrial indices for 13 December follow."),
    QStringLiteral("Solar flux 157 and estimated planetary A-index 12."),
    QStringLiteral("The estimated planetary K-index at 1500 UTC on 14 December was 2.67."),
    QString(),
    QStringLiteral("Space weather for the past 24 hours has been minor."),
    QStringLiteral("Space weather for the next 24 hours is predicted to be minor."),
    QString(),
    QStringLiteral("Information Provided by Space Environment Center"),
};

class NetWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // The folder ends with a separator, so write and read append file names directly.
        user_ = kivo::test::homeFolder() + QStringLiteral("/user/");
        QDir().mkpath(user_);
    }

    // Tray Always by default so the close button hides the window even on the offscreen desktop,
    // which has no tray.
    TfrmKivoNet& open(TKivoNetStart::Tray tray = TKivoNetStart::Tray::Always, bool standalone = true)
    {
        TKivoNetStart start;
        start.UserFolder = user_;
        start.ProgramFolder = kivo::test::homeFolder();
        start.Standalone = standalone;
        start.ClockSetter = std::make_unique<AcceptingClockSetter>();
        start.UseTray = tray;
        // steps_ is declared before window_, so the window is destroyed first and the steps
        // outlive it as AttachRun requires.
        window_ = std::make_unique<TfrmKivoNet>(std::move(start));
        // AttachRun makes the clock and the run; Start then starts that clock, so the two calls
        // must come in this order.
        window_->AttachRun(steps_);
        window_->Start();
        return *window_;
    }

    void write(const QString& name, const QByteArray& text)
    {
        QFile f(user_ + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // A missing file reads as an empty array, so a comparison fails instead of the test stopping.
    QByteArray read(const QString& name)
    {
        QFile f(user_ + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Finds a widget by object name anywhere under the window; a missing one fails the test with
    // its name.
    template <class T>
    T* child(const char* name)
    {
        T* widget = window_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QString user_;
    IdleSteps steps_;
    std::unique_ptr<TfrmKivoNet> window_;
};

} // namespace

// With no files in the user folder, the window writes the default settings, opens on the
// Properties page and starts its log.
TEST_F(NetWindow, FirstStartWritesTheDefaultsAndShowsProperties)
{
    TfrmKivoNet& w = open();
    w.show();
    // The written file must equal the encoded default record byte for byte.
    EXPECT_EQ(read(QStringLiteral("KIVONet.cfg")), TKivoNetConfigRec().encode());
    EXPECT_EQ(w.windowTitle(), "KIVO 4 Net");
    EXPECT_EQ(w.CurrentPage(), npProperties);
    EXPECT_TRUE(w.acViewConfig->isChecked());
    EXPECT_FALSE(w.acPrint->isVisible()) << "Print belongs to the report page";
    // The newest line is first: "Program Started", then the empty line added under it.
    ASSERT_GE(w.Log().lines().size(), 2);
    EXPECT_TRUE(w.Log().lines()[0].endsWith(QStringLiteral("  Program Started")));
    EXPECT_EQ(w.Log().lines()[1], QString());
    EXPECT_EQ(w.StatusText(0), "OffLine");
    EXPECT_FALSE(w.acViewLinks->isVisible()) << "no links file";
    EXPECT_TRUE(w.Desk()->isVisible()) << "overlay on by default in a companion the user started";
    EXPECT_TRUE(w.Clock()->isRunning());
    EXPECT_EQ(w.Values(), TPropValues()) << "0, 0, 0 before any report";
    EXPECT_EQ(w.TimeServers().names(), QStringList{TTimeServerList::kDefaultServer});
    // Properties shows the defaults: the hang-up choice only without the connection rule, the
    // interval only with the clock synchronised.
    EXPECT_TRUE(child<QCheckBox>("ckUpdateOnlyIfConnected")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("ckHangUp")->isVisible());
    EXPECT_TRUE(child<QCheckBox>("ckUpdateProp")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("ckUpdateTime")->isChecked());
    EXPECT_FALSE(child<QComboBox>("cboTimeUpdate")->isVisible());
    EXPECT_EQ(child<QComboBox>("cboTimeUpdate")->currentText(), "Every 30 minutes");
    EXPECT_TRUE(child<QCheckBox>("ckShowOnDesktop")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("ckDisplayDDSeconds")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("ckLoadAtStart")->isChecked());
}

TEST_F(NetWindow, BusStartedCompanionHasNoOverlayAndNoClock)
{
    TfrmKivoNet& w = open(TKivoNetStart::Tray::Always, false);
    EXPECT_FALSE(w.Desk()->isVisible());
    EXPECT_FALSE(w.Clock()->isRunning()) << "waits for its first update run";
    EXPECT_FALSE(w.Standalone());
}

// The report, links and server files are written before open, so the window reads them while it is
// built.
TEST_F(NetWindow, EveryPageThroughItsAction)
{
    QStringList report = kReport;
    write(QStringLiteral("propagation.txt"), report.join(QLatin1Char('\n')).toUtf8() + '\n');
    write(QStringLiteral("kivolinks.txt"), "Space Weather\n*SWPC\n#https://www.swpc.noaa.gov/\n*Mail the club\n#mailto:club@example.org\n"
                                           "Time\n*NIST\n#https://www.nist.gov/time-distribution\n");
    write(QStringLiteral("user_timesv.txt"), "ntp1.example.org\nntp2.example.org\n127.0.0.1:12123\n");
    kivo::SetGlobalHF(QStringLiteral("Global HF Propagation Conditions IPS   Low Latitude: Normal   Mid: Fair-normal   Hi: Fair"));
    TfrmKivoNet& w = open();
    w.resize(640, 480);
    w.show();

    // Taken from the report's third line: flux 157, average flux 145 and K index 3, in that order.
    EXPECT_EQ(w.Values(), (TPropValues{157, 145, 3}));
    EXPECT_FALSE(w.DeskLines().isEmpty());
    // The desk line is the report's third line with each colon turned into a space: "K:3
    // Flux:157" becomes "K 3  Flux 157", and the runs of blanks are kept.
    EXPECT_EQ(w.DeskLines().first(), "K 3  Flux 157    (Average Flux 145)");
    EXPECT_TRUE(w.acViewLinks->isVisible());

    // Each View action with the page it should show and a picture name; Print must be visible only
    // on the Report page.
    const std::tuple<QAction*, TNetPage, const char*> pages[] = {
        {w.acViewReport, npReport, "net_report.png"},   {w.acViewConfig, npProperties, "net_properties.png"},
        {w.acViewTime, npTimeServers, "net_time_servers.png"}, {w.acViewLog, npLog, "net_log.png"},
        {w.acViewLinks, npLinks, "net_links.png"}};
    for (const auto& [action, page, picture] : pages) {
        action->trigger();
        EXPECT_EQ(w.CurrentPage(), page) << picture;
        EXPECT_EQ(w.acPrint->isVisible(), page == npReport) << picture;
        // Lets the new page lay out and paint before its picture is taken.
        QApplication::processEvents();
        screenshot(w, QString::fromLatin1(picture));
    }
    // The page shows the lines joined by newlines, without the trailing newline the file had.
    EXPECT_EQ(child<QPlainTextEdit>("memReport")->toPlainText(), report.join(QLatin1Char('\n')));
    // The links file yields two top-level groups.
    EXPECT_EQ(w.findChild<TLinksPage*>()->tree()->topLevelItemCount(), 2);

    // The overlay with its two lines.
    w.Clock()->Tick();
    EXPECT_TRUE(w.Desk()->DeskTime().contains(QStringLiteral("UTC")));
    EXPECT_EQ(w.Desk()->DeskLine(), w.DeskLines().first());
    screenshot(*w.Desk(), QStringLiteral("net_overlay.png"));
}

// Each property is changed through its widget, then Exit writes the settings file, which is read
// back and checked field by field.
TEST_F(NetWindow, PropertiesEditTheSettingsWrittenAtExit)
{
    TfrmKivoNet& w = open();
    w.show();
    child<QCheckBox>("ckUpdateOnlyIfConnected")->setChecked(false);
    // Unchecking the connection rule reveals the hang-up choice.
    EXPECT_TRUE(child<QCheckBox>("ckHangUp")->isVisible());
    // Hang-up is on by default and is reported even before the box was shown.
    EXPECT_TRUE(w.RunSettings().HangUp);
    child<QCheckBox>("ckHangUp")->setChecked(false);
    EXPECT_FALSE(w.RunSettings().HangUp) << "the update run reads it at its end";
    child<QCheckBox>("ckUpdateTime")->setChecked(true);
    EXPECT_TRUE(child<QComboBox>("cboTimeUpdate")->isVisible());
    // The combo's index is used as the interval value.
    child<QComboBox>("cboTimeUpdate")->setCurrentIndex(siEveryHour);
    child<QCheckBox>("ckUpdateProp")->setChecked(false);
    child<QCheckBox>("ckDisplayDDSeconds")->setChecked(false);
    child<QCheckBox>("ckShowOnDesktop")->setChecked(false);
    // The overlay box, the Show On Desktop action and the overlay itself change together.
    EXPECT_FALSE(w.acShowOnDesk->isChecked());
    EXPECT_FALSE(w.Desk()->isVisible());
    // The toolbar and hints start on, so one trigger each turns them off, as the stored record
    // expects.
    w.acShowToolbar->trigger();
    w.acHelpHints->trigger();
    child<QLineEdit>("edEMailAddress")->setText(QStringLiteral("listener@example.org"));
    QString address;
    // The e-mail address goes to the shared settings on each edit, not at Exit.
    kivo::GetEMailAddress(address);
    EXPECT_EQ(address, "listener@example.org") << "written on each change";
    // The Log page is the last one shown, so it is stored as the start page.
    w.acViewLog->trigger();

    QSignalSpy closed(&w, &TfrmKivoNet::closed);
    w.acFileExit->trigger();
    // Exit runs its close steps within the trigger: closed has fired once by the time it returns.
    EXPECT_EQ(closed.size(), 1);

    TKivoNetConfigRec stored;
    ASSERT_EQ(ReadSettings(user_, stored), TSettingsRead::Ok);
    EXPECT_FALSE(stored.UpdateOnlyIfConnected);
    EXPECT_FALSE(stored.HangUp);
    EXPECT_TRUE(stored.SyncClock);
    EXPECT_EQ(stored.SyncInterval, siEveryHour);
    EXPECT_FALSE(stored.UpdatePropagation);
    EXPECT_FALSE(stored.ShowSeconds);
    EXPECT_FALSE(stored.ShowOnDesktop);
    EXPECT_FALSE(stored.ShowToolbar);
    EXPECT_FALSE(stored.ShowHints);
    EXPECT_EQ(stored.StartPage, npLog);
    // Exit marks the record closed.
    EXPECT_TRUE(stored.Closed);
}

// The table starts from the defaults, both on, and toggles one box per step: seconds off gives
// (on, off), the overlay off gives (off, off), then each is turned back on, ending at (on, on).
TEST_F(NetWindow, TheClockReadsTheOverlaysSettingsAsTheyAre)
{
    // The clock reads these two every second and the whole settings once a minute: they agree.
    TfrmKivoNet& w = open();
    const auto agree = [&w] {
        const TRunSettings all = w.RunSettings();
        const TDeskSettings desk = w.DeskSettings();
        return desk.ShowOnDesktop == all.ShowOnDesktop && desk.ShowSeconds == all.ShowSeconds;
    };
    struct Step {
        const char* box;
        bool checked;
        bool onDesktop;
        bool seconds;
    };
    const Step steps[] = {{"ckDisplayDDSeconds", false, true, false},
                          {"ckShowOnDesktop", false, false, false},
                          {"ckDisplayDDSeconds", true, false, true},
                          {"ckShowOnDesktop", true, true, true}};
    ASSERT_TRUE(agree());
    for (const Step& s : steps) {
        SCOPED_TRACE(s.box);
        child<QCheckBox>(s.box)->setChecked(s.checked);
        EXPECT_TRUE(agree());
        EXPECT_EQ(w.DeskSettings().ShowOnDesktop, s.onDesktop);
        EXPECT_EQ(w.DeskSettings().ShowSeconds, s.seconds);
    }
}

// With a tray, the close button only hides the window, Open and Hide swap places, and the files
// are written only at Exit.
TEST_F(NetWindow, CloseButtonHidesToTheTrayAndExitSavesEverything)
{
    TfrmKivoNet& w = open();
    w.show();
    QSignalSpy closed(&w, &TfrmKivoNet::closed);
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(closed.isEmpty()) << "the close button only hides";
    EXPECT_TRUE(w.acShow->isVisible());
    EXPECT_FALSE(w.acFileHide->isVisible());
    w.acShow->trigger();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.acShow->isVisible());
    EXPECT_TRUE(w.acFileHide->isVisible());
    // The log file does not exist until the companion ends.
    EXPECT_FALSE(QFile::exists(user_ + QStringLiteral("kivonet.log")));

    // The added server must come out as the first line of the saved server list.
    w.TimeServers().Add(QStringLiteral("ntp.example.net"));
    w.acFileExit->trigger();
    EXPECT_EQ(closed.size(), 1);
    // Exit stops the one-second clock.
    EXPECT_FALSE(w.Clock()->isRunning());
    EXPECT_EQ(read(QStringLiteral("user_timesv.txt")).split('\n').first(), "ntp.example.net");
    const QList<QByteArray> log = read(QStringLiteral("kivonet.log")).split('\n');
    // The log is saved newest first: "Program Closed" above "Program Started".
    ASSERT_GE(log.size(), 3);
    EXPECT_TRUE(log[0].endsWith("  Program Closed"));
    EXPECT_TRUE(log[1].endsWith("  Program Started"));
    EXPECT_TRUE(QFile::exists(user_ + QStringLiteral("KIVONet.cfg")));
}

// Without a tray, the close button takes the Exit path: closed fires once and the log is written.
TEST_F(NetWindow, WithoutATrayTheCloseButtonEndsTheCompanion)
{
    TfrmKivoNet& w = open(TKivoNetStart::Tray::Never);
    w.show();
    QSignalSpy closed(&w, &TfrmKivoNet::closed);
    w.close();
    EXPECT_EQ(closed.size(), 1);
    EXPECT_TRUE(read(QStringLiteral("kivonet.log")).startsWith(QByteArray()));
    EXPECT_TRUE(QFile::exists(user_ + QStringLiteral("kivonet.log")));
}

// Fifty old lines plus "Program Started" and its empty line make fifty-two, cut back to fifty: the
// old lines now start at index 2, and "old 48" and "old 49" are dropped, so "old 47" is last.
TEST_F(NetWindow, LogKeepsFiftyLinesAcrossStartsAndClears)
{
    QByteArray fifty;
    for (int i = 0; i < 50; ++i)
        fifty += "2026 01 01 00:00:00  old " + QByteArray::number(i) + '\n';
    write(QStringLiteral("kivonet.log"), fifty);
    TfrmKivoNet& w = open();
    ASSERT_EQ(w.Log().lines().size(), 50);
    EXPECT_TRUE(w.Log().lines()[0].endsWith(QStringLiteral("Program Started")));
    EXPECT_EQ(w.Log().lines()[2], "2026 01 01 00:00:00  old 0");
    EXPECT_EQ(w.Log().lines()[49], "2026 01 01 00:00:00  old 47");

    // A logged status appears in panel 1 and as the log's new top line, after two spaces.
    w.ShowStatus(1, QStringLiteral("Propagation Update from SEC Failed"), true);
    EXPECT_EQ(w.StatusText(1), "Propagation Update from SEC Failed");
    EXPECT_TRUE(w.Log().lines()[0].endsWith(QStringLiteral("  Propagation Update from SEC Failed")));
    // An unlogged status changes only the status bar.
    w.ShowStatus(1, QStringLiteral("Downloaded file 1/4"), false);
    EXPECT_FALSE(w.Log().lines()[0].contains(QStringLiteral("Downloaded")));
    // The Log page shows the log's lines in the same order.
    EXPECT_EQ(child<QPlainTextEdit>("memLog")->toPlainText().split(QLatin1Char('\n')).first(), w.Log().lines()[0]);

    // Clear Log empties both the log and its page.
    child<QPushButton>("btnClearLog")->click();
    EXPECT_TRUE(w.Log().lines().isEmpty());
    EXPECT_TRUE(child<QPlainTextEdit>("memLog")->toPlainText().isEmpty());
}

TEST_F(NetWindow, LogLinesCarryTheTimeTheyAreWrittenWhileARunHoldsTheKeptTime)
{
    TfrmKivoNet& w = open();
    // An update run stops the clock: the kept time stays where the run began.
    w.Clock()->stop();
    w.SetKeptUtc(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC));
    // The log stamp has whole seconds, so the window is widened by a second each way and the lower
    // bound loses its milliseconds before the comparison.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    w.ShowStatus(1, QStringLiteral("Propagation Update from SEC Failed"), true);
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    const QString line = w.Log().lines()[0];
    ASSERT_TRUE(line.endsWith(QStringLiteral("  Propagation Update from SEC Failed"))) << line.toStdString();
    // The first 19 characters are the stamp; it is parsed as a plain time and then marked UTC, so
    // it compares with the UTC bounds.
    QDateTime stamped = QDateTime::fromString(line.left(19), QStringLiteral("yyyy MM dd HH:mm:ss"));
    stamped.setTimeSpec(Qt::UTC);
    EXPECT_TRUE(stamped >= before.addMSecs(-before.time().msec()) && stamped <= after) << line.toStdString();
    // Logging leaves the kept time as it was set.
    EXPECT_EQ(w.KeptUtc(), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC)) << "the report's time is kept";
}

TEST_F(NetWindow, FirstShownWideEnoughForAServersErrorBesideTheConnection)
{
    // Not standalone, so no overlay; the status panel should hold a long server error in full as
    // soon as the window is first shown.
    TfrmKivoNet& w = open(TKivoNetStart::Tray::Always, false);
    w.show();
    const QString error = QStringLiteral("Host www.sws.bom.gov.au not found");
    w.ShowStatus(1, error, true);
    auto* panel = child<QLabel>("sbPanel1");
    // Waits until the window is exposed, so the layout has given the panels their widths before
    // one is measured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_GE(panel->width(), panel->fontMetrics().horizontalAdvance(error)) << "the whole text shows";
    // The panel's tooltip also carries the full text.
    EXPECT_EQ(panel->toolTip(), error);
}

TEST_F(NetWindow, DamagedSettingsAreReplacedAndReported)
{
    // A file of the right kind of length but unreadable content, so reading the settings fails.
    write(QStringLiteral("KIVONet.cfg"), QByteArray(100, 'x'));
    TfrmKivoNet& w = open();
    EXPECT_EQ(w.Config(), TKivoNetConfigRec());
    EXPECT_EQ(read(QStringLiteral("KIVONet.cfg")), TKivoNetConfigRec().encode());
    // The damaged file is kept beside the new one under the ".bad" name, and the log names it.
    EXPECT_EQ(read(QStringLiteral("KIVONet.cfg.bad")), QByteArray(100, 'x'));
    EXPECT_TRUE(w.Log().lines()[0].contains(QStringLiteral("KIVONet.cfg.bad")));
}

// A record written before start brings back the start page, overlay off, toolbar off, clock sync
// every ten minutes and the overlay's position.
TEST_F(NetWindow, StoredChoicesComeBackAtTheNextStart)
{
    TKivoNetConfigRec rec;
    rec.StartPage = npReport;
    rec.ShowOnDesktop = false;
    rec.ShowToolbar = false;
    rec.SyncClock = true;
    rec.SyncInterval = siEvery10Minutes;
    rec.DeskLeft = 33;
    rec.DeskTop = 44;
    WriteSettings(user_, rec);
    TfrmKivoNet& w = open();
    w.show();
    EXPECT_EQ(w.CurrentPage(), npReport);
    EXPECT_FALSE(w.Desk()->isVisible());
    // The overlay takes its stored position even while hidden.
    EXPECT_EQ(w.Desk()->pos(), QPoint(33, 44));
    EXPECT_FALSE(w.findChild<QToolBar*>("tbMain")->isVisible());
    // The start page is Report, so the Properties page is not shown and isVisible would be false
    // anyway; isHidden checks the combo's own flag instead.
    EXPECT_FALSE(child<QComboBox>("cboTimeUpdate")->isHidden());
    // The ten-minute interval is the combo's first entry.
    EXPECT_EQ(child<QComboBox>("cboTimeUpdate")->currentIndex(), 0);
    EXPECT_EQ(w.RunSettings().SyncInterval, siEvery10Minutes);
}

// Checking Load At Start writes an autostart entry under the generic config location whose Exec is
// the running program and whose Name is the window's title; unchecking removes the file.
TEST_F(NetWindow, LoadAtStartWritesTheAutostartEntry)
{
    TfrmKivoNet& w = open();
    // Built with empty strings only to learn its path and whether it is enabled.
    const kivo::AutostartEntry entry(QStringLiteral("kivo4net.desktop"), QString(), QString());
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/kivo4net.desktop");
    EXPECT_EQ(entry.path(), path);
    EXPECT_FALSE(QFile::exists(path));
    child<QCheckBox>("ckLoadAtStart")->setChecked(true);
    ASSERT_TRUE(QFile::exists(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_EQ(kivo::AutostartEntry::execOf(text), QStringList{QCoreApplication::applicationFilePath()});
    EXPECT_EQ(kivo::AutostartEntry::valueOf(text, QStringLiteral("Name")), "KIVO 4 Net");
    EXPECT_TRUE(entry.enabled());
    EXPECT_TRUE(w.Config().LoadAtStart);
    child<QCheckBox>("ckLoadAtStart")->setChecked(false);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(w.Config().LoadAtStart);
}

// Update Now starts a run through the idle steps; the download fails at once, and the run must
// still finish cleanly.
TEST_F(NetWindow, UpdateNowRunsThePropagationUpdate)
{
    TfrmKivoNet& w = open();
    w.acViewReport->trigger();
    QSignalSpy finished(w.Run(), &TCompanionRun::finished);
    child<QPushButton>("btnUpdatePropNow")->click();
    ASSERT_TRUE(kivo::test::waitUntil([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(steps_.downloads, 1);
    // After the run, the wait cursor is gone and the button is enabled again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass is gone";
    EXPECT_TRUE(child<QPushButton>("btnUpdatePropNow")->isEnabled());
}

// No fixture and no AttachRun or Start: the window alone reads propagation.txt from the user
// folder and can print it.
TEST(NetWindowPrint, ReportPrintedToAPdfReadsBack)
{
    const QString user = kivo::test::homeFolder() + QStringLiteral("/user/");
    QDir().mkpath(user);
    {
        QFile f(user + QStringLiteral("propagation.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kReport.join(QLatin1Char('\n')).toUtf8());
    }
    TKivoNetStart start;
    start.UserFolder = user;
    start.ClockSetter = std::make_unique<AcceptingClockSetter>();
    start.UseTray = TKivoNetStart::Tray::Never;
    TfrmKivoNet w(std::move(start));

    const QString pdf = kivo::test::homeFolder() + QStringLiteral("/report.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    w.PrintReport(&printer);
    // After a successful print, panel 1 still shows the printing message.
    EXPECT_EQ(w.StatusText(1), "Printing Propagation Report ...");

    QProcess text;
    // Converts the PDF back to text, keeping the layout; the test fails if the tool does not
    // finish within 30 seconds.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral("KIVO Propagation Report"))) << printed.toStdString();
    // pdftotext gives the words back, not the exact blanks between them.
    EXPECT_TRUE(printed.simplified().contains(QStringLiteral("K:3 Flux:157 (Average Flux:145)"))) << printed.toStdString();
    EXPECT_LT(printed.indexOf(QStringLiteral("KIVO Propagation Report")), printed.indexOf(QStringLiteral("Solar flux 157")))
        << "one printed line per report line, in order";
    EXPECT_TRUE(printed.contains(QStringLiteral("Information Provided by Space Environment Center")));

    // A printer that cannot be opened.
    QPrinter broken(QPrinter::HighResolution);
    broken.setOutputFormat(QPrinter::PdfFormat);
    // The folder does not exist, so the printer cannot be opened and PrintReport shows and logs
    // "Error Printing Text".
    broken.setOutputFileName(kivo::test::homeFolder() + QStringLiteral("/no/such/folder/report.pdf"));
    w.PrintReport(&broken);
    EXPECT_EQ(w.StatusText(1), "Error Printing Text");
    EXPECT_TRUE(w.Log().lines()[0].endsWith(QStringLiteral("  Error Printing Text")));
}

// The server answers two hours ahead, 2 × 3600 = 7200 seconds, a step large enough that the window
// asks before setting the clock; the loop answers No, then Yes.
TEST(NetWindowClock, LargeStepIsSetOnlyWhenTheUserSaysYes)
{
    using namespace std::chrono_literals;
    const QString user = kivo::test::homeFolder() + QStringLiteral("/user/");
    QDir().mkpath(user);
    kivo::net::test::ScriptedServer server;
    server.answerAhead(2h);
    auto setter = std::make_unique<kivo::net::test::RecordingClockSetter>();
    auto* recorded = setter.get();
    TKivoNetStart start;
    start.UserFolder = user;
    start.ClockSetter = std::move(setter);
    start.UseTray = TKivoNetStart::Tray::Never;
    TfrmKivoNet w(std::move(start));
    w.show();

    for (const auto button : {QMessageBox::No, QMessageBox::Yes}) {
        QSignalSpy finished(&w.TimeSync(), &TTimeSync::finished);
        w.TimeSync().SyncFromTimeServer(server.name());
        QMessageBox* box = nullptr;
        ASSERT_TRUE(kivo::test::waitUntil([&] {
            // The question is found by its object name among the window's children, polled until
            // it is shown.
            box = w.findChild<QMessageBox*>(QStringLiteral("dlgConfirmStep"));
            return box && box->isVisible();
        }));
        EXPECT_TRUE(box->text().contains(QStringLiteral("7200 seconds"))) << box->text().toStdString();
        screenshot(*box, QStringLiteral("net_confirm_step.png"));
        box->button(button)->click();
        ASSERT_TRUE(kivo::test::waitUntil([&] { return !finished.isEmpty(); }));
        // The sync reports success only after Yes; after No the recording setter never receives a
        // time.
        EXPECT_EQ(finished.first().first().toBool(), button == QMessageBox::Yes);
        EXPECT_EQ(recorded->times.size(), button == QMessageBox::Yes ? 1u : 0u);
        EXPECT_TRUE(w.StatusText(1).startsWith(button == QMessageBox::Yes ? QStringLiteral("Time Synchronized from ")
                                                                          : QStringLiteral("Could Not Synchronize Time from ")))
            << w.StatusText(1).toStdString();
        // Lets pending events run before the next round looks for a new question.
        QApplication::processEvents();
    }
}

// The tray's tooltip and menu items in order; Hide keeps the no-close mode, and Show On Desktop
// from the tray turns the overlay and its setting off.
TEST_F(NetWindow, TrayMenuAndHide)
{
    TfrmKivoNet& w = open();
    w.show();
    ASSERT_NE(w.Tray(), nullptr);
    EXPECT_EQ(w.Tray()->toolTip(), "KIVO Net");
    QStringList items;
    for (QAction* action : w.Tray()->contextMenu()->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{"Open", "Hide", "Show On Desktop", "About", "Exit"}));
    w.acFileHide->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.NoCloseMode());
    // Show On Desktop from the tray menu.
    w.acShowOnDesk->trigger();
    EXPECT_FALSE(w.Desk()->isVisible());
    EXPECT_FALSE(w.Config().ShowOnDesktop);
}
