// Start-up and shutdown of the main window, in-process and as the real program.

#include "shell/bases/DockForm.h"
#include "shell/bases/TabHost.h"
#include "shell/common/k4_errlog.h"
#include "shell/main/k4_main.h"
#include "shell/bases/MDIChildForm.h"
#include "shell/bases/k4_main_docking.h"
#include "shell/main/k4_mainconfig_file.h"
#include "shell/bases/k4_recent_databases.h"
#include "shell/config/k4_places.h"
#include "platform/gui/kivo_application.h"
#include "core/kivo4_settings.h"
#include "tests/support/kivo_test_support.h"
#include "tests/support/small_places.h"
#include "platform/gui/single_instance.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QTimeZone>

#include <algorithm>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace kivo::shell;
using kivo::radio::AssignedRadioKey;
using kivo::radio::TReceiverEntry;
using kivo::radio::WriteReceiverEntry;
using kivo::test::waitUntil;

namespace {

const char* const kTestWindowNames[] = {"frmStatus", "frmRadio1", "frmRadio2", "frmMap", "frmProp",
                                        "frmPlaces", "frmAudio", "frmProfile", "frmRecorder", "frmBeac"};

// Opens the small test tool window of `slot` floating, or closes it when it is open.
void toggleTestToolWindow(TKIVO4MF& w, int slot)
{
    // A window already in the slot is closed instead: it is marked Closing and undocked before
    // close(), and the slot is cleared last so the next toggle builds a new window rather than
    // finding the closed one.
    if (TDockableForm* open = w.toolWindow(slot)) {
        open->Closing = true;
        w.UndockBeforeClose(open);
        open->close();
        w.setToolWindow(slot, nullptr);
        return;
    }
    // The form is parented to the main window, so the main window owns it and frees it with itself
    // if it is never toggled off.
    auto* form = new TDockableForm(&w);
    form->setObjectName(kTestWindowNames[slot]);
    // The title drops the first three characters of the table name, e.g. "frmStatus" gives
    // "Status", and the label inside the form repeats that title.
    form->setWindowTitle(QString(kTestWindowNames[slot]).mid(3));
    form->Label1->setText(form->windowTitle());
    // The form is registered with the main window's dock sites, then put in the left area and made
    // floating, so it starts as a free window that the docking calls in the layout test can move.
    w.dockSites()->attach(form);
    w.addDockWidget(Qt::LeftDockWidgetArea, form);
    form->setFloating(true);
    form->show();
    // A close request from the window itself goes back through this toggle, so closing by the
    // window's own control also clears the slot; capturing w by reference holds because the form
    // is a child of w.
    form->OnCloseRequest = [&w, slot](TDockableForm*) { toggleTestToolWindow(w, slot); };
    w.setToolWindow(slot, form);
}

// Commands for small test tool windows in the slots that have no window of their own yet.
void installTestToolCommands(TKIVO4MF& w)
{
    // Only these six slots get a test command; the slots whose table names are frmRadio1,
    // frmRadio2, frmProfile and frmBeac keep what the main window itself gives them.
    for (int slot : {TKIVO4MF::slotStatus, TKIVO4MF::slotMap, TKIVO4MF::slotProp, TKIVO4MF::slotPlaces,
                     TKIVO4MF::slotAudio, TKIVO4MF::slotRecorder})
        w.setToolWindowCommand(slot, [&w, slot] { toggleTestToolWindow(w, slot); });
}

// Each test builds its own main window through start(), which also routes update questions to
// `questions` and answers them with `answer`; exitProgram() is the orderly end that the next start
// in the same test reads back from.
class MainWindowTest : public testing::Test {
protected:
    void start(const QStringList& arguments = {})
    {
        // Constructing the window begins the start-up; the completion step comes later from the
        // event loop, hence the wait below.
        main = std::make_unique<TKIVO4MF>(arguments);
        installTestToolCommands(*main);
        // The confirm hook is set right after construction and before the completion step, so a
        // question asked while the start completes is also recorded and answered with `answer`.
        main->updateChecks().setConfirm([this](const QString& q) {
            questions << q;
            return answer;
        });
        // An ASSERT inside a helper only leaves this helper, so a test that calls start() goes on
        // after a failed wait unless it checks HasFatalFailure itself.
        ASSERT_TRUE(waitUntil([this] { return main->startupCompleted(); }));
    }

    // Changes the main window's settings record, as the Properties dialog does.
    template <typename Change>
    void changeConfig(Change change)
    {
        // The record is copied, changed and handed back whole, so setConfig sees the change as one
        // new record, the way a dialog would apply it.
        TMainConfigRec c = main->config();
        change(c);
        main->setConfig(c);
    }

    // close() runs the shutdown steps that store the settings and layout before reset() frees the
    // window; the tests that start again rely on both, and on instance() being null afterwards.
    void exitProgram()
    {
        main->close();
        main.reset();
    }

    // The name is cut to its first ten characters, as a saved layout would hold it, so
    // "frmRecorder" is opened as "frmRecorde".
    void openTool(int slot) { main->OpenToolWindow(true, QString(kTestWindowNames[slot]).left(10)); }
    TDockableForm* tool(int slot) { return main->toolWindow(slot); }
    // userFolder() ends with '/', as the first-run test checks, so plain concatenation gives the
    // file path.
    QString cfgPath() const { return main->userFolder() + "kivo4.cfg"; }

    std::unique_ptr<TKIVO4MF> main;
    QStringList questions;
    // Answer given to every update question recorded by the default confirm hook; false means No.
    bool answer = false;
};

} // namespace

TEST_F(MainWindowTest, HasItsCaptionAndOneProcessWideReference)
{
    // No window exists between tests, so instance() must be null before start and again after
    // exitProgram().
    EXPECT_EQ(TKIVO4MF::instance(), nullptr);
    start();
    EXPECT_EQ(main->windowTitle(), QStringLiteral("KIVO 4"));
    EXPECT_EQ(TKIVO4MF::instance(), main.get());
    EXPECT_NE(main->findChild<QMdiArea*>(QStringLiteral("mdiArea")), nullptr);
    exitProgram();
    EXPECT_EQ(TKIVO4MF::instance(), nullptr);
}

// The window is built without start() so the state before the completion step can be seen: hidden,
// not completed, and afterwards shown with the frmAbout splash freed.
TEST_F(MainWindowTest, BecomesVisibleOnlyAfterTheCompletionStep)
{
    main = std::make_unique<TKIVO4MF>(QStringList{});
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(main->startupCompleted());
    ASSERT_TRUE(waitUntil([this] { return main->startupCompleted(); }));
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->findChild<QWidget*>("frmAbout"), nullptr) << "the splash window is gone";
}

// In an empty home the start writes the default settings record to the user folder and counts as a
// first run; the file has the fixed size of the record.
TEST_F(MainWindowTest, FirstStartWritesTheDefaultsAndIsAFirstRun)
{
    start();
    EXPECT_TRUE(main->firstRun());
    EXPECT_EQ(QFileInfo(cfgPath()).size(), 5296);
    EXPECT_EQ(main->config().HomeName, "Calgary");
    EXPECT_TRUE(main->programFolder().endsWith('/'));
    EXPECT_TRUE(main->userFolder().endsWith('/'));
    // The program folder the window reports and the one stored in the settings store must be the
    // same text, trailing '/' included.
    EXPECT_EQ(kivo::GetProgramFolder(), main->programFolder());
    EXPECT_FALSE(main->timeZoneAbbreviation().isEmpty());
}

// Restores the time zone of the process when a test set its own.
class TimeZoneScope {
public:
    // Both the old value and whether TZ was set at all are kept, because restoring an unset TZ as
    // an empty one would change the zone the C runtime uses; tzset() makes the runtime read TZ
    // again.
    explicit TimeZoneScope(const char* zone)
        : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    // The old TZ is put back, or TZ removed when there was none, and tzset() rereads it so later
    // tests see the process's own zone.
    ~TimeZoneScope()
    {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray old_;
    bool had_;
};

TEST_F(MainWindowTest, TheTimeZoneInitialsAreTheAbbreviationInForceNow)
{
    TimeZoneScope zone("Europe/Berlin");
    start();
    // The expected abbreviation is worked out from Qt's zone data at this moment, so the test
    // holds in both summer and winter.
    const bool summer = QTimeZone("Europe/Berlin").isDaylightTime(QDateTime::currentDateTimeUtc());
    EXPECT_EQ(main->timeZoneAbbreviation(), QString(summer ? "CEST" : "CET"));
}

// One run changes the settings and the geometry; two more runs each read them back and exit, so
// the values must also survive a run that changes nothing.
TEST_F(MainWindowTest, StartAndExitCyclesKeepTheSettings)
{
    start();
    changeConfig([&](TMainConfigRec& c) {
        c.HomeName = "Sackville";
        c.PlacesFrequency = 9580000;
    });
    main->setGeometry(60, 70, 900, 640);
    exitProgram();

    for (int cycle = 0; cycle < 2; ++cycle) {
        start();
        EXPECT_FALSE(main->firstRun());
        EXPECT_EQ(main->config().HomeName, "Sackville");
        EXPECT_EQ(main->config().PlacesFrequency, 9580000);
        EXPECT_EQ(main->geometry(), QRect(60, 70, 900, 640));
        exitProgram();
    }
    // The last main window position is kept in the settings store on its own and can be read after
    // every window is gone; its width is the 900 set in the first run.
    kivo::TFormPositionRec pos;
    ASSERT_TRUE(kivo::GetLastMainFormPosition(pos));
    EXPECT_EQ(pos.Width, 900);
}

// Five tool windows get five different places: the status window docked at the top, the map in a
// panel, places tabbed onto properties, and the recorder left floating at a chosen point.
TEST_F(MainWindowTest, ToolWindowLayoutSurvivesARestart)
{
    start();
    openTool(TKIVO4MF::slotStatus);
    openTool(TKIVO4MF::slotMap);
    openTool(TKIVO4MF::slotProp);
    openTool(TKIVO4MF::slotPlaces);
    openTool(TKIVO4MF::slotRecorder);
    TMainDockSites* sites = main->dockSites();
    ASSERT_TRUE(sites->dockIntoP1(tool(TKIVO4MF::slotStatus)));
    ASSERT_TRUE(sites->dockIntoPanel(tool(TKIVO4MF::slotMap)));
    // dockClient returns the host that now holds both windows; a null result means the tabbing did
    // not happen.
    ASSERT_NE(tool(TKIVO4MF::slotProp)->dockClient(tool(TKIVO4MF::slotPlaces)), nullptr);
    tool(TKIVO4MF::slotRecorder)->move(600, 120);
    exitProgram();

    start();
    ASSERT_NE(tool(TKIVO4MF::slotStatus), nullptr);
    ASSERT_NE(tool(TKIVO4MF::slotMap), nullptr);
    ASSERT_NE(tool(TKIVO4MF::slotProp), nullptr);
    ASSERT_NE(tool(TKIVO4MF::slotPlaces), nullptr);
    // The recorder was saved under "frmRecorde", its ten-character name, and still has to come
    // back into its slot.
    ASSERT_NE(tool(TKIVO4MF::slotRecorder), nullptr) << "restored from its ten-character saved name";
    EXPECT_EQ(main->dockWidgetArea(tool(TKIVO4MF::slotStatus)), Qt::TopDockWidgetArea);
    EXPECT_FALSE(tool(TKIVO4MF::slotStatus)->DisplayLarge());
    // The panel site holds exactly the map window and nothing else.
    EXPECT_EQ(main->dockSites()->panels(), QList<QDockWidget*>{tool(TKIVO4MF::slotMap)});
    TTabDockHost* group = tool(TKIVO4MF::slotProp)->tabHost();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group, tool(TKIVO4MF::slotPlaces)->tabHost());
    EXPECT_TRUE(group->isFloating());
    EXPECT_TRUE(tool(TKIVO4MF::slotRecorder)->isFloating());
    EXPECT_EQ(tool(TKIVO4MF::slotRecorder)->pos(), QPoint(600, 120));
    // The audio window was never opened, so the restart must not create it.
    EXPECT_EQ(tool(TKIVO4MF::slotAudio), nullptr);
    exitProgram();
}

// /ResetConfig must undo everything the earlier run left: the settings file goes back to defaults
// and the settings store tree is deleted, which clears the beta flag and the recently used data.
TEST_F(MainWindowTest, ResetConfigSwitchRewritesTheDefaultsAndDeletesTheRegistryTree)
{
    start();
    changeConfig([&](TMainConfigRec& c) {
        c.HomeName = "Sackville";
    });
    exitProgram();
    kivo::SetBetaModeEnabled(true);
    kivo::SetMRUData(QByteArray(1520, 'x'));

    // This test spells the switch "/ResetConfig" and another spells it "/resetconfig"; both must
    // be accepted.
    start({"kivo4", "/ResetConfig"});
    EXPECT_TRUE(main->firstRun());
    EXPECT_EQ(main->config().HomeName, "Calgary");
    EXPECT_FALSE(kivo::GetBetaModeEnabled());
    // After the reset the recently used data reads back as 1520 zero bytes, the same length that
    // was written, not as an empty value.
    EXPECT_EQ(kivo::GetMRUData(), QByteArray(1520, '\0'));
    TMainConfigRec onDisk;
    // The defaults are read back from the file itself, not only from the record in memory.
    ASSERT_EQ(readMainConfig(main->userFolder(), onDisk), ConfigReadResult::Ok);
    EXPECT_EQ(onDisk.HomeName, "Calgary");
}

// /errlog enables logging, opens the activity log window with its start line and shows both log
// commands; the log window is freed after the main window goes, which may take a pass of the event
// loop.
TEST_F(MainWindowTest, ErrlogSwitchOpensTheActivityLog)
{
    start({"kivo4", "/errlog"});
    EXPECT_TRUE(kivo::GetErrorLogEnabled());
    kivo::TfrmErrLog* log = kivo::TfrmErrLog::instance();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->model().lines().join('\n').contains("Log Started at "));
    EXPECT_TRUE(main->acErrorLog()->isVisible());
    EXPECT_TRUE(main->acErrorLog()->isChecked());
    EXPECT_TRUE(main->acErrorLogSend()->isVisible());
    exitProgram();
    EXPECT_TRUE(waitUntil([] { return kivo::TfrmErrLog::instance() == nullptr; }));
}

// The log command is checked exactly while the log window exists, and the send command is visible
// only while the log is closed, whichever way the window went.
TEST_F(MainWindowTest, TheLogCommandFollowsTheLogWindow)
{
    start({"kivo4", "/errlog"});
    QAction* command = main->acErrorLog();
    command->trigger(); // checked: closes the log
    EXPECT_EQ(kivo::TfrmErrLog::instance(), nullptr);
    EXPECT_FALSE(command->isChecked());
    EXPECT_TRUE(main->acErrorLogSend()->isVisible());

    command->trigger(); // opens it again; the log being written is not sent
    kivo::TfrmErrLog* log = kivo::TfrmErrLog::instance();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(command->isChecked());
    EXPECT_FALSE(main->acErrorLogSend()->isVisible());

    // Closing the window itself, not the command, must also uncheck the command and show the send
    // command again.
    log->close(); // however it goes, the command follows
    EXPECT_FALSE(command->isChecked());
    EXPECT_TRUE(main->acErrorLogSend()->isVisible());
}

// With both switches the reset comes first and the log setting is written afterwards, so the
// deleted tree does not take the log setting with it.
TEST_F(MainWindowTest, BothSwitchesResetEverythingAndOpenTheLog)
{
    start();
    changeConfig([&](TMainConfigRec& c) {
        c.HomeName = "Sackville";
    });
    exitProgram();
    kivo::SetBetaModeEnabled(true);

    start({"kivo4", "/resetconfig", "/errlog"});
    EXPECT_TRUE(main->firstRun());
    EXPECT_EQ(main->config().HomeName, "Calgary");
    EXPECT_FALSE(kivo::GetBetaModeEnabled());
    EXPECT_TRUE(kivo::GetErrorLogEnabled()) << "written after the tree was deleted";
    ASSERT_NE(kivo::TfrmErrLog::instance(), nullptr);
    EXPECT_TRUE(kivo::TfrmErrLog::instance()->model().lines().join('\n').contains("Log Started at "));
}

namespace {

// The texts of a menu's items, separators as "-".
QStringList itemTexts(const QMenu* menu)
{
    // Separators become "-" so the test can check where a separator falls among the items.
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts << (a->isSeparator() ? QString("-") : a->text());
    return texts;
}

} // namespace

// The two log commands sit together in the Help menu, followed by a separator and About; the File
// menu holds neither.
TEST_F(MainWindowTest, TheActivityLogCommandsAreInTheHelpMenu)
{
    start({"kivo4", "/errlog"});
    auto* help = main->menuBar()->findChild<QMenu*>("mnuHelp");
    auto* file = main->menuBar()->findChild<QMenu*>("mnuFile");
    ASSERT_NE(help, nullptr);
    ASSERT_NE(file, nullptr);
    const QStringList helpItems = itemTexts(help);
    // The failure message lists all Help items, so a wrong order can be read from the test output.
    const int log = helpItems.indexOf("Log Program Activities");
    ASSERT_GE(log, 0) << helpItems.join(" | ").toStdString();
    EXPECT_EQ(helpItems.value(log + 1), "Send Activity Log");
    EXPECT_EQ(helpItems.value(log + 2), "-");
    EXPECT_EQ(helpItems.value(log + 3), "&About");
    // "Activit" matches both "Activity" and "Activities", so neither command may appear in the
    // File menu.
    EXPECT_FALSE(itemTexts(file).join(" ").contains("Activit")) << itemTexts(file).join(" | ").toStdString();
}

// Without /errlog no log window is created and both log commands stay hidden.
TEST_F(MainWindowTest, WithoutErrlogTheLogCommandsStayHidden)
{
    start();
    EXPECT_EQ(kivo::TfrmErrLog::instance(), nullptr);
    EXPECT_FALSE(main->acErrorLog()->isVisible());
    EXPECT_FALSE(main->acErrorLogSend()->isVisible());
}

// A damaged settings file is moved aside under a numbered name, a fresh default file is written,
// and the user gets one message that names the kept copy; a folder named ".bad" is in the way of
// the plain name.
TEST_F(MainWindowTest, AnUnreadableSettingsFileIsKeptAsideAndTheUserIsToldOnce)
{
    start();
    const QString cfg = cfgPath();
    exitProgram();
    QStringList shown;
    kivo::KivoApplication::instance()->setErrorPresenter(
        [&](const QString& cls, const QString& message) { shown << cls + ": " + message; });
    // Damaged twice, at two starts: both copies are kept, a folder in the way of one name
    // included.
    ASSERT_TRUE(QDir().mkpath(cfg + ".bad/inside"));
    for (int damage = 0; damage < 2; ++damage) {
        SCOPED_TRACE(damage);
        {
            QFile f(cfg);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The two damaged files differ in size, 1000 and 1001 bytes, so each kept copy can be
            // told apart by its size.
            f.write(QByteArray(1000 + damage, 'z'));
        }
        shown.clear();
        start({"kivo4", "/errlog"});
        // Damage 0 must be kept as ".bad.1" and damage 1 as ".bad.2", since ".bad" is taken by the
        // folder.
        const QString kept = cfg + QString(".bad.%1").arg(damage + 1);
        EXPECT_EQ(QFileInfo(kept).size(), 1000 + damage);
        EXPECT_EQ(QFileInfo(cfg).size(), 5296);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(kept)) << shown[0].toStdString();
        // The kept copy's name must also be in the activity log opened by /errlog.
        EXPECT_TRUE(kivo::TfrmErrLog::instance()->model().lines().join('\n').contains(kept));
        EXPECT_EQ(main->config().HomeName, "Calgary");
        exitProgram();
        // Exiting adds no second message.
        EXPECT_EQ(shown.size(), 1);
    }
    // The folder that stood in the way is left as it was.
    EXPECT_TRUE(QFileInfo(cfg + ".bad/inside").isDir());
}

// The start stores its settings in batches that hold the settings file meanwhile; a box it shows
// (with its own event loop) waits until the file is free, so that the other programs of the
// suite are not kept waiting for it while the box is open.
TEST_F(MainWindowTest, AStartShowsItsErrorBoxesWhileTheSettingsFileIsFree)
{
    start();
    const QString cfg = cfgPath();
    exitProgram();
    {
        QFile f(cfg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(1000, 'z'));
    }
    // The settings store is guarded by a lock file next to it; the presenter tries a shared lock
    // without waiting, and a refusal means the start still held the lock while its message was
    // shown.
    const QByteArray lock = QFile::encodeName(QSettings(QSettings::IniFormat, QSettings::UserScope, "Halvex", "Kivo4").fileName() + ".flock");
    QStringList shown;
    QStringList heldWhileShown;
    kivo::KivoApplication::instance()->setErrorPresenter([&](const QString& cls, const QString& message) {
        shown << cls + ": " + message;
        // A new open gives its own open file description, so the flock below conflicts with the
        // program's lock even though both are in this process; if the lock file does not exist
        // nothing is recorded.
        const int fd = ::open(lock.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0)
            heldWhileShown << message;
        if (fd >= 0)
            ::close(fd);
    });
    start();
    ASSERT_EQ(shown.size(), 1) << shown.join("\n").toStdString();
    EXPECT_TRUE(shown[0].contains(cfg + ".bad")) << shown[0].toStdString();
    // Any message recorded here was shown while the settings store's lock was still held.
    EXPECT_TRUE(heldWhileShown.isEmpty()) << heldWhileShown.join("\n").toStdString();
    exitProgram();
}

// A folder standing at the settings file's path can be neither moved aside nor replaced, so the
// start reports it once, keeps the defaults in memory and carries on with its later steps.
TEST_F(MainWindowTest, ASettingsFileThatCannotBeSetAsideIsNeverOverwritten)
{
    start();
    const QString cfg = cfgPath();
    exitProgram();
    // A folder stands where the file should be: it is not ours to move, and no settings file
    // can be written in its place.
    ASSERT_TRUE(QFile::remove(cfg));
    // The folder has content so that removing it would be seen afterwards.
    ASSERT_TRUE(QDir().mkpath(cfg + "/inside"));
    QStringList shown;
    kivo::KivoApplication::instance()->setErrorPresenter(
        [&](const QString& cls, const QString& message) { shown << cls + ": " + message; });

    start({"kivo4", "/errlog"});
    ASSERT_EQ(shown.size(), 1);
    // The message class is the first part of each entry, before ": ".
    EXPECT_TRUE(shown[0].startsWith("InOutError: ")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("kivo4.cfg"));
    EXPECT_EQ(main->config().HomeName, "Calgary") << "the defaults in memory";
    // the steps after the settings file still ran
    EXPECT_FALSE(main->timeZoneAbbreviation().isEmpty());
    EXPECT_TRUE(main->acErrorLog()->isVisible());
    exitProgram();
    EXPECT_EQ(shown.size(), 1) << "told once, nothing tried at exit";
    EXPECT_TRUE(QFileInfo(cfg + "/inside").isDir()) << "nothing of the old folder was removed";
}

namespace {

// Makes the settings store impossible to write from now on: a folder stands where its file
// is replaced.
QString breakSettingsStore()
{
    // The store file is removed and a folder is made at its path; results are not checked, and the
    // path is returned for callers that want it.
    const QString store = QSettings(QSettings::IniFormat, QSettings::UserScope, "Halvex", "Kivo4").fileName();
    QFile::remove(store);
    QDir().mkpath(store);
    return store;
}

} // namespace

// The working directory is moved to an empty folder so that any file written relative to it shows
// up there.
TEST_F(MainWindowTest, ASettingsStoreThatCannotBeWrittenAtStartIsToldOnceAndTheStartGoesOn)
{
    const QString elsewhere = kivo::test::homeFolder() + "/cwd";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere));
    breakSettingsStore();
    QStringList shown;
    kivo::KivoApplication::instance()->setErrorPresenter(
        [&](const QString& cls, const QString& message) { shown << cls + ": " + message; });

    start();
    ASSERT_EQ(shown.size(), 1) << shown.join("\n").toStdString();
    EXPECT_TRUE(shown[0].startsWith("RegistryError: ")) << shown[0].toStdString();
    // With the store broken, the user folder falls back to the one under the home folder, which is
    // then seeded and given a default settings file.
    const QString folder = kivo::test::homeFolder() + "/.local/share/Halvex/Kivo4/";
    EXPECT_EQ(main->userFolder(), folder);
    EXPECT_TRUE(QFileInfo::exists(folder + "README.txt")) << "seeded from the shipped folder";
    EXPECT_EQ(QFileInfo(folder + "kivo4.cfg").size(), 5296);
    EXPECT_EQ(main->config().HomeName, "Calgary");
    EXPECT_FALSE(main->timeZoneAbbreviation().isEmpty()) << "the later steps ran";
    changeConfig([&](TMainConfigRec& c) {
        c.HomeName = "Sackville";
    });
    exitProgram();
    // Neither the start nor the exit adds a second message about the broken store.
    EXPECT_EQ(shown.size(), 1) << "said once";
    TMainConfigRec onDisk;
    // The settings file is in the user folder, not the store, so the change made in this run still
    // reaches disk.
    ASSERT_EQ(readMainConfig(folder, onDisk), ConfigReadResult::Ok);
    EXPECT_EQ(onDisk.HomeName, "Sackville");
    // The empty working directory shows that no settings went to a relative path.
    EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "nothing written outside the user folder";
    QDir::setCurrent(before);
}

// The start's error boxes are the application's real message boxes here, and the user reads
// them for longer than the start takes. The first one opens over the splash window, which the
// completion step closes from the box's own event loop: the box stays until it is answered,
// and the splash is freed after it.
TEST_F(MainWindowTest, AStartErrorBoxStaysOpenWhileTheSplashWindowCloses)
{
    // Two errors are arranged for this start: a damaged settings file and a broken settings store,
    // and the application's real message boxes show them.
    start();
    const QString cfg = cfgPath();
    exitProgram();
    {
        QFile f(cfg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(1000, 'z'));
    }
    breakSettingsStore();
    kivo::KivoApplication::instance()->setErrorPresenter(&kivo::KivoApplication::showErrorBox);
    QStringList answered;
    QStringList parents;
    bool openAfterSplash = false;
    // The timer fires inside each message box's own event loop, since the start waits there while
    // a box is open.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        const TKIVO4MF* starting = TKIVO4MF::instance();
        const bool started = starting && starting->startupCompleted();
        // A box is left open until the completion step has run, so the first box has to outlive
        // the splash window it opened over.
        if (!started)
            return;
        parents << (box->parentWidget() ? box->parentWidget()->objectName() : QStringLiteral("-"));
        // Each answered box overwrites this, so it ends as the last box's state; its being visible
        // means the completion did not close it.
        openAfterSplash = box->isVisible();
        answered << box->text();
        // accept() ends the box's event loop and lets the start go on to its next box or step.
        box->accept();
    });
    poll.start(20);
    start();
    poll.stop();
    // One box for the damaged file and one for the broken store are expected.
    ASSERT_EQ(answered.size(), 2) << answered.join("\n").toStdString();
    ASSERT_EQ(parents.value(0), "frmAbout") << "the first box opened over the splash window";
    EXPECT_TRUE(answered.join('\n').contains(cfg + ".bad")) << answered.join("\n").toStdString();
    EXPECT_TRUE(openAfterSplash) << "the box was still open when the start completed";
    EXPECT_TRUE(main->isVisible());
    // The splash window is freed only after the box over it is gone, so its absence is awaited
    // among the top-level windows.
    EXPECT_TRUE(waitUntil([] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::none_of(windows.cbegin(), windows.cend(),
                            [](const QWidget* w) { return w->objectName() == QLatin1String("frmAbout"); });
    })) << "the splash window is freed once the box over it is gone";
    exitProgram();
}

// An integer where the user folder's path text belongs is ignored without a message; the default
// folder under the home is used and the path is written back as text.
TEST_F(MainWindowTest, AUserFolderValueOfTheWrongTypeDoesNotStopTheStart)
{
    const QString folder = kivo::test::homeFolder() + "/.local/share/Halvex/Kivo4/";
    ASSERT_TRUE(QDir().mkpath(folder));
    TMainConfigRec saved;
    SetConfigDefaults(saved);
    saved.HomeName = "Sackville";
    writeMainConfig(folder, saved);
    // The second argument creates the key when it is not there yet.
    kivo::registry::Registry::currentUser().openKey("Software\\Halvex\\Kivo4\\Config", true)->writeInteger("User Folder", 7);
    const QString elsewhere = kivo::test::homeFolder() + "/cwd";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere));
    QStringList shown;
    kivo::KivoApplication::instance()->setErrorPresenter(
        [&](const QString& cls, const QString& message) { shown << cls + ": " + message; });

    start();
    EXPECT_TRUE(shown.isEmpty()) << shown.join("\n").toStdString();
    EXPECT_EQ(main->userFolder(), folder);
    EXPECT_EQ(main->config().HomeName, "Sackville");
    EXPECT_EQ(kivo::GetUserFolder(), folder) << "stored again as a text";
    EXPECT_FALSE(main->timeZoneAbbreviation().isEmpty());
    exitProgram();
    // Nothing is written to the working directory while the stored folder cannot be used.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    QDir::setCurrent(before);
}

// When the store cannot be written at exit, exactly one RegistryError is shown, and the settings
// file in the user folder still gets the dock layout.
TEST_F(MainWindowTest, ASettingsStoreThatCannotBeWrittenAtExitIsReportedAndTheLayoutIsStillSaved)
{
    start();
    openTool(TKIVO4MF::slotMap);
    ASSERT_TRUE(main->dockSites()->dockIntoPanel(tool(TKIVO4MF::slotMap)));
    breakSettingsStore();
    QStringList shown;
    kivo::KivoApplication::instance()->setErrorPresenter([&](const QString& cls, const QString&) { shown << cls; });
    const QString cfg = cfgPath();
    exitProgram();
    EXPECT_EQ(shown, QStringList{"RegistryError"});
    TMainConfigRec onDisk;
    ASSERT_EQ(readMainConfig(QFileInfo(cfg).path(), onDisk), ConfigReadResult::Ok);
    // The panel site's record is at index 2 of DockSites and holds the one map window docked into
    // the panel.
    EXPECT_EQ(onDisk.DockSites[2].Count, 1);
    EXPECT_EQ(onDisk.DockSites[2].Names[0], "frmMap");
}

// A disk nearly full at the exit, as a listener's may be: the user folder and the settings
// folder each on a small file system of its own with a few kilobytes left. A settings file that
// does not fit stays byte for byte as it was and the user is told; one that fits is written.
namespace {

struct NearlyFullCase {
    const char* name;
    // Kilobytes to leave free on the user folder's file system before the exit.
    unsigned userFolderFree; // kilobytes left where kivo4.cfg is (5296 bytes: two pages)
    // Kilobytes to leave free on the settings store's file system before the exit.
    unsigned storeFree;      // kilobytes left where Kivo4.ini is
    // Whether the new settings file fits in the space left, and so whether the change must reach
    // disk.
    bool cfgFits;
};

// With 4 KB left the 5296-byte settings file cannot be written; with 8 KB it can. The store always
// gets 4 KB, which the test asserts is less than it needs.
const NearlyFullCase kNearlyFullCases[] = {
    {"no room for either", 4, 4, false},
    {"room for kivo4.cfg only", 8, 4, true},
};

// The fixture's helpers run once for each case of the table.
class NearlyFullDiskAtExit : public MainWindowTest, public testing::WithParamInterface<NearlyFullCase> {};

} // namespace

TEST_P(NearlyFullDiskAtExit, EachSettingsFileStaysWholeAndTheUserIsTold)
{
    const NearlyFullCase& c = GetParam();
    const QString userFolder = kivo::test::homeFolder() + QStringLiteral("/.local/share/Halvex/Kivo4");
    const QString store = QSettings(QSettings::IniFormat, QSettings::UserScope, "Halvex", "Kivo4").fileName();
    kivo::test::SmallFileSystem userDisk(userFolder, 4096);
    kivo::test::SmallFileSystem storeDisk(QFileInfo(store).path(), 64);
    // The test is skipped, not failed, where no small file system can be made.
    if (!userDisk.ok() || !storeDisk.ok())
        GTEST_SKIP() << "no small file system here: " << userDisk.whyNot().toStdString();

    start();
    ASSERT_EQ(main->userFolder(), userFolder + u'/');
    exitProgram();
    {
        // The receivers a listener keeps, as other programs of the suite wrote them: some 6 KB.
        kivo::registry::WriteBatch batch(kivo::registry::Registry::currentUser());
        for (int r = 1; r <= 24; ++r) {
            auto key = kivo::registry::Registry::currentUser().openKey(
                kivo::registry::KeyPath("Software\\Halvex\\Kivo4\\Receivers").child(QStringLiteral("Receiver %1").arg(r)),
                true);
            key->writeString("Folder", QStringLiteral("/home/listener/kivo4/receivers/receiver-%1/").arg(r));
            key->writeString("Assignment", QStringLiteral("Memory bank %1, scan list Europe %1, with its notes").arg(r));
        }
        ASSERT_TRUE(batch.store());
    }
    const QByteArray cfgBefore = kivo::test::fileContents(userFolder + "/kivo4.cfg");
    const QByteArray storeBefore = kivo::test::fileContents(store);
    ASSERT_EQ(cfgBefore.size(), 5296);
    ASSERT_GT(storeBefore.size(), 4096) << "the settings store's new version needs more than 4 KB";

    start();
    changeConfig([&](TMainConfigRec& rec) { rec.HomeName = "Sackville"; });
    main->setGeometry(60, 70, 900, 640);
    // leaveFree fills the file system until the given kilobytes are left; the failure message
    // shows what was actually free.
    ASSERT_TRUE(userDisk.leaveFree(c.userFolderFree)) << userDisk.freeKilobytes() << " KB free";
    ASSERT_TRUE(storeDisk.leaveFree(c.storeFree)) << storeDisk.freeKilobytes() << " KB free";
    QStringList shown;
    kivo::KivoApplication::instance()->setErrorPresenter(
        [&](const QString& cls, const QString& message) { shown << cls + ": " + message; });
    exitProgram();

    // The store must still hold its old bytes: neither cut short nor emptied by a failed write.
    EXPECT_EQ(kivo::test::fileContents(store), storeBefore) << "the settings store cut or emptied";
    // Free space equal to what was left shows that no partial or temporary file stayed beside the
    // store.
    EXPECT_EQ(storeDisk.freeKilobytes(), c.storeFree) << "something was left beside the settings store";
    EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(), [](const QString& s) { return s.startsWith("RegistryError"); }))
        << shown.join("\n").toStdString();
    TMainConfigRec onDisk;
    ASSERT_EQ(readMainConfig(userFolder, onDisk), ConfigReadResult::Ok);
    // Where the file fits, the change must be on disk; where it does not, the old bytes stay and
    // the message names the file.
    if (c.cfgFits) {
        EXPECT_EQ(onDisk.HomeName, "Sackville");
    } else {
        EXPECT_EQ(kivo::test::fileContents(userFolder + "/kivo4.cfg"), cfgBefore) << "kivo4.cfg cut or emptied";
        EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(), [](const QString& s) { return s.contains("kivo4.cfg"); }))
            << shown.join("\n").toStdString();
    }
    // Only kivo4.cfg itself may match, so no temporary or backup copy is left in the user folder.
    EXPECT_EQ(QDir(userFolder).entryList({"*kivo4.cfg*"}, QDir::Files | QDir::Hidden), QStringList{"kivo4.cfg"});
}

// Each case is named from its index and its description.
INSTANTIATE_TEST_SUITE_P(Exit, NearlyFullDiskAtExit, testing::ValuesIn(kNearlyFullCases),
                         [](const auto& info) { return kivo::test::caseName(info.index, info.param.name); });

// The status bar has four labels named sbarPanel0 to sbarPanel3, each at least as wide as its
// entry in `widths`.
TEST_F(MainWindowTest, StatusBarHasItsFourPanels)
{
    start();
    const int widths[] = {200, 40, 50, 50};
    for (int i = 0; i < 4; ++i) {
        auto* panel = main->statusBar()->findChild<QLabel*>(QString("sbarPanel%1").arg(i));
        ASSERT_NE(panel, nullptr);
        EXPECT_GE(panel->width(), widths[i]);
    }
    main->SetStatusText(1, "LAN");
    // Text set through SetStatusText must read back from the same panel.
    EXPECT_EQ(main->statusText(1), "LAN");
}

// Answering No still stores the time of the check, so an immediate second check asks nothing; once
// the stored time is stepped back, the next check asks again and a Yes runs the command once.
TEST_F(MainWindowTest, PropagationQuestionAnsweredNoReturnsOnlyAfterThreeHours)
{
    start();
    changeConfig([&](TMainConfigRec& c) {
        c.PropagationUpdateMode = kUpdateAutomatic;
        c.PropagationUpdateAsk = true;
    });
    int runs = 0;
    main->updateChecks().setPropagationUpdateCommand([&] { ++runs; });
    main->CheckPropagationUpdate();
    EXPECT_EQ(questions, QStringList{"Do you wish to Update Propagation now?"});
    EXPECT_EQ(runs, 0);
    // The stored time is set even though the answer was No.
    EXPECT_GT(kivo::GetLastPropagationUpdateTime(), 0);
    main->CheckPropagationUpdate();
    EXPECT_EQ(questions.size(), 1);

    // The stored time is moved back by 0.13, which the test takes as past the wait named in its
    // title.
    kivo::SetLastPropagationUpdateTime(kivo::GetLastPropagationUpdateTime() - 0.13);
    answer = true;
    main->CheckPropagationUpdate();
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(runs, 1);
}

// A check that runs while its own question is still open, as a clock tick could, must not ask a
// second time; after the answer the other check can ask.
TEST_F(MainWindowTest, AnUpdateQuestionWaitingForItsAnswerIsNotAskedAgain)
{
    start();
    changeConfig([&](TMainConfigRec& c) {
        c.PropagationUpdateMode = kUpdateAutomatic;
        c.PropagationUpdateAsk = true;
        c.ProgramUpdateMode = kUpdateAutomatic;
        c.ProgramUpdateAsk = true;
    });
    // While the first question is open the clock ticks on into new minutes.
    main->updateChecks().setConfirm([this](const QString& q) {
        questions << q;
        main->CheckPropagationUpdate();
        main->CheckProgramUpdate();
        return false;
    });
    main->CheckPropagationUpdate();
    EXPECT_EQ(questions, QStringList{"Do you wish to Update Propagation now?"});
    // answered; the other check asks again once it comes due
    main->CheckProgramUpdate();
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(questions.last(), "Do you wish to Check for a Program Update now?");
}

// In the when-online mode the program check does nothing offline and runs its command without
// asking once online, since asking is turned off.
TEST_F(MainWindowTest, ProgramUpdateCheckWhenOnlineOnlyStaysQuietOffline)
{
    start();
    changeConfig([&](TMainConfigRec& c) {
        c.ProgramUpdateMode = kUpdateWhenOnline;
        c.ProgramUpdateAsk = false;
    });
    int runs = 0;
    main->updateChecks().setProgramUpdateCommand([&] { ++runs; });
    main->setOnline(false);
    main->CheckProgramUpdate();
    EXPECT_EQ(runs, 0);
    main->setOnline(true);
    main->CheckProgramUpdate();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(questions.isEmpty());
}

// Commands follow the receivers assigned to the two radio slots: unassigned slots show generic
// commands that lead to the receiver set-up, and the recorder commands appear only while a radio
// is assigned.
TEST_F(MainWindowTest, AssignedRadiosShowTheirCommands)
{
    start();
    // With no receiver assigned, both commands lead to the receiver set-up.
    EXPECT_TRUE(main->acRadio1()->isVisible());
    EXPECT_TRUE(main->acRadio2()->isVisible());
    EXPECT_EQ(main->acRadio1()->text(), "Radio &1");
    EXPECT_FALSE(main->acRecorder()->isVisible());
    EXPECT_TRUE(main->acRxSetup()->isVisible());
    // Going offline first makes the remote receiver in slot 2 show as disabled.
    main->setOnline(false);
    // The last two fields appear in the radio's description and command state; a local receiver's
    // name is the command text.
    const TReceiverEntry r8b{"Drake R8B", QUuid::createUuid(), "", 3};
    WriteReceiverEntry(AssignedRadioKey(1), r8b);
    // A name containing a remote marker makes slot 2 remote, and its command shows the entry's
    // description field.
    WriteReceiverEntry(AssignedRadioKey(2), TReceiverEntry{"Club set *Remote Direct DCOM", QUuid(), "club.example.org", 0});
    main->LoadAssignedRadios();
    EXPECT_TRUE(main->acRadio1()->isVisible());
    EXPECT_TRUE(main->acRadio1()->isEnabled());
    EXPECT_EQ(main->acRadio1()->text(), "Drake R8B");
    EXPECT_EQ(main->radio(1).entry, r8b);
    EXPECT_TRUE(main->acRadio2()->isVisible());
    EXPECT_FALSE(main->acRadio2()->isEnabled()) << "a remote radio waits for the connection";
    EXPECT_EQ(main->radio(2).entry.Description, "club.example.org");
    EXPECT_TRUE(main->acRecorder()->isVisible());
    EXPECT_TRUE(main->acRecordNow()->isVisible());
    // "*None" and a record that cannot be read leave their slots unassigned; the saved layout
    // skips a radio whose slot is not assigned
    WriteReceiverEntry(AssignedRadioKey(1), TReceiverEntry{"*None", QUuid(), "", 0});
    // Overwriting ClassID makes the stored record unreadable, which leaves slot 2 unassigned, like
    // "*None" does for slot 1.
    kivo::registry::Registry::currentUser().openKey(AssignedRadioKey(2), false)->writeString("ClassID", "R8");
    main->LoadAssignedRadios();
    EXPECT_TRUE(main->acRadio1()->isVisible());
    EXPECT_EQ(main->acRadio1()->text(), "Radio &1");
    EXPECT_TRUE(main->acRadio2()->isVisible());
    EXPECT_FALSE(main->acRecorder()->isVisible());
    EXPECT_FALSE(main->radio(1).visible);
    EXPECT_FALSE(main->radio(2).visible);
    // An unassigned radio slot, a name without a command here and an unknown name all give
    // kNoSlot.
    EXPECT_EQ(main->OpenToolWindow(true, "frmRadio1"), TKIVO4MF::kNoSlot);
    EXPECT_EQ(main->OpenToolWindow(true, "frmBeac"), TKIVO4MF::kNoSlot);
    EXPECT_EQ(main->OpenToolWindow(true, "frmNothing"), TKIVO4MF::kNoSlot);
}

TEST(RadioCommands, RemoteMarkersAnywhereInTheName)
{
    // RadioCommandState takes an optional receiver and whether the program is online; no receiver
    // means no visible command.
    EXPECT_FALSE(RadioCommandState(std::nullopt, true).visible);
    const auto local = RadioCommandState(TReceiverEntry{"RX320", {}, {}, 1}, false);
    EXPECT_TRUE(local.visible && local.enabled && !local.remote);
    // The remote markers count wherever they appear in the name, after other text too; remote
    // receivers are enabled only while online.
    for (const char* name : {"*Remote Direct DCOM", "my *Remote Lobby DCOM", "*Remote Direct TCP/IP", "x*Remote Lobby DPlay"}) {
        EXPECT_TRUE(IsRemoteRadioName(name)) << name;
        EXPECT_FALSE(RadioCommandState(TReceiverEntry{name, {}, {}, 0}, false).enabled) << name;
        EXPECT_TRUE(RadioCommandState(TReceiverEntry{name, {}, {}, 0}, true).enabled) << name;
    }
}

// The reopen menu is hidden with no entries and lists the newest first, each with a numbered
// accelerator; an entry whose file is gone at the next start is dropped.
TEST_F(MainWindowTest, RecentDatabasesFillTheReopenMenu)
{
    start();
    EXPECT_FALSE(main->reopenMenu()->menu()->menuAction()->isVisible());
    const QString a = kivo::test::homeFolder() + "/a.db";
    const QString b = kivo::test::homeFolder() + "/b.db";
    for (const QString& p : {a, b}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    main->AddRecentDatabase({a, 0, 0, 100, 100, 0, false});
    main->AddRecentDatabase({b, 0, 0, 100, 100, 0, false});
    EXPECT_TRUE(main->reopenMenu()->menu()->menuAction()->isVisible());
    // b was added last, so it is item 1.
    EXPECT_EQ(main->reopenMenu()->item(1)->text(), "&1 " + b);
    EXPECT_EQ(main->reopenMenu()->item(2)->text(), "&2 " + a);
    EXPECT_FALSE(main->reopenMenu()->item(3)->isVisible());
    exitProgram();

    // a database deleted between runs is no longer listed; the other stays
    QFile::remove(b);
    start();
    EXPECT_TRUE(main->reopenMenu()->menu()->menuAction()->isVisible());
    EXPECT_EQ(main->reopenMenu()->item(1)->text(), "&1 " + a);
    EXPECT_FALSE(main->reopenMenu()->item(2)->isVisible());
    // Removing the last entry hides the menu again.
    main->RemoveRecentDatabase(a);
    EXPECT_FALSE(main->reopenMenu()->menu()->menuAction()->isVisible());
}

// Paths with characters outside Latin-1 must come back from the next start unchanged and in the
// same order.
TEST_F(MainWindowTest, RecentDatabasesOutsideLatin1AreKeptWhole)
{
    const QString folder = kivo::test::homeFolder() + QString::fromUtf8("/データ/");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList paths = {folder + QString::fromUtf8("станции.db"), folder + QString::fromUtf8("Jörg.db")};
    for (const QString& p : paths) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    start();
    for (const QString& p : paths)
        main->AddRecentDatabase({p, 0, 0, 100, 100, 0, false});
    exitProgram();

    start();
    EXPECT_EQ(main->reopenMenu()->item(1)->text(), "&1 " + paths[1]);
    EXPECT_EQ(main->reopenMenu()->item(2)->text(), "&2 " + paths[0]);
}

// A path of 204 characters is refused and the list stays empty.
TEST_F(MainWindowTest, AnOverlongDatabasePathIsNotListed)
{
    start();
    main->AddRecentDatabase({"/" + QString(200, 'd') + ".db", 0, 0, 1, 1, 0, false});
    EXPECT_EQ(main->recentDatabases().count(), 0);
}

namespace {

// A document window that stands for a database window: it names its table.
class TestDatabaseWindow : public TMDIChild {
public:
    // The window title is the file name alone, taken from the path.
    explicit TestDatabaseWindow(QString path)
        : path_(std::move(path))
    {
        setWindowTitle(QFileInfo(path_).fileName());
    }
    // The entry gets only the path and true is returned, so SaveOpenDatabases counts this window
    // as a database.
    bool FillDatabaseEntry(TDatabaseEntryRec& entry) const override
    {
        entry.Path = path_;
        return true;
    }

private:
    QString path_;
};

// The empty file is created by opening for writing; the open result is not checked and the file is
// closed when f goes out of scope.
QString makeFile(const QString& name)
{
    const QString path = kivo::test::homeFolder() + "/" + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    return path;
}

} // namespace

// Open database windows are stored as reopen entries, and the next start opens each one whose file
// still exists through the hook set before its completion step.
TEST_F(MainWindowTest, OpenDatabasesAreReopenedAtTheNextStart)
{
    const QString a = makeFile("a.db");
    const QString b = makeFile(QString::fromUtf8("Ωμέγα.db")); // kept whole, though not Latin-1
    const QString gone = makeFile("gone.db");
    QStringList opened;
    // The entry's corners become a geometry, e.g. {10, 20, 210, 320} gives position (10, 20) and
    // size 200 by 300.
    auto open = [this, &opened](const TDatabaseEntryRec& e) -> TMDIChild* {
        opened << e.Path;
        auto* w = new TestDatabaseWindow(e.Path);
        w->showIn(main->mdiArea())->setGeometry(e.Left, e.Top, e.Right - e.Left, e.Bottom - e.Top);
        return w;
    };
    start();
    main->setOpenDatabaseWindow(open);
    for (const QString& p : {a, b, gone})
        open({p, 10, 20, 210, 320, 0, false});
    // This window fills an entry but is never shown in the MDI area, so it must not be saved.
    const TestDatabaseWindow notShown("/" + QString(200, 'x') + ".db"); // not a sub-window
    (new TMDIChild)->showIn(main->mdiArea());                 // a memory-channel window
    main->SaveOpenDatabases();
    QStringList saved;
    for (const auto& e : main->config().Reopen)
        if (e.isUsed())
            saved << e.Path;
    // Exactly the three shown database windows are saved; the other two windows add nothing.
    EXPECT_EQ(saved.size(), 3);
    EXPECT_TRUE(saved.contains(a) && saved.contains(b) && saved.contains(gone));
    exitProgram();

    QFile::remove(gone);
    opened.clear();
    // The window is built directly so the open hook is in place before the completion step reopens
    // the databases.
    main = std::make_unique<TKIVO4MF>(QStringList{});
    main->setOpenDatabaseWindow(open);
    ASSERT_TRUE(waitUntil([this] { return main->startupCompleted(); }));
    // gone.db was removed between runs, so only the other two are opened.
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened.contains(a) && opened.contains(b));
    EXPECT_EQ(main->mdiArea()->subWindowList().size(), 2);
    EXPECT_TRUE(main->acCloseData()->isVisible());
}

// An exit before the completion step must not store an empty list over the saved one, so the
// database is still reopened by the third start.
TEST_F(MainWindowTest, AnExitBeforeTheCompletionStepKeepsTheDatabasesToReopen)
{
    const QString a = makeFile("a.db");
    QStringList opened;
    auto open = [this, &opened](const TDatabaseEntryRec& e) -> TMDIChild* {
        opened << e.Path;
        auto* w = new TestDatabaseWindow(e.Path);
        w->showIn(main->mdiArea());
        return w;
    };
    start();
    main->setOpenDatabaseWindow(open);
    open({a, 10, 20, 210, 320, 0, false});
    exitProgram();

    main = std::make_unique<TKIVO4MF>(QStringList{});
    // The window is closed before its completion step has had a chance to run.
    ASSERT_FALSE(main->startupCompleted());
    exitProgram();

    opened.clear();
    main = std::make_unique<TKIVO4MF>(QStringList{});
    main->setOpenDatabaseWindow(open);
    ASSERT_TRUE(waitUntil([this] { return main->startupCompleted(); }));
    EXPECT_EQ(opened, QStringList{a});
}

// A close during the reopening stops it after the first database, and the next start still opens
// all three, so the list saved at that exit still holds all three.
TEST_F(MainWindowTest, ClosedWhileReopeningDatabasesTheRestOpenAtTheNextStart)
{
    const QStringList paths {makeFile("a.db"), makeFile("b.db"), makeFile("c.db")};
    QStringList opened;
    bool closeAtFirst = false;
    auto open = [this, &opened, &closeAtFirst](const TDatabaseEntryRec& e) -> TMDIChild* {
        opened << e.Path;
        auto* w = new TestDatabaseWindow(e.Path);
        w->showIn(main->mdiArea());
        // The listener closes the program while the databases are still being reopened.
        if (closeAtFirst && opened.size() == 1)
            QMetaObject::invokeMethod(main.get(), [this] { main->close(); }, Qt::QueuedConnection);
        return w;
    };
    start();
    main->setOpenDatabaseWindow(open);
    for (const QString& p : paths)
        open({p, 10, 20, 210, 320, 0, false});
    exitProgram();

    opened.clear();
    closeAtFirst = true;
    main = std::make_unique<TKIVO4MF>(QStringList{});
    main->setOpenDatabaseWindow(open);
    // The wait ends once a database has been opened and the window has closed.
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty() && main->isHidden(); }));
    EXPECT_EQ(opened.size(), 1) << "databases were opened into a closed window";
    EXPECT_FALSE(main->startupCompleted());
    // The window is already closed, so it is only freed here.
    main.reset();

    opened.clear();
    closeAtFirst = false;
    main = std::make_unique<TKIVO4MF>(QStringList{});
    main->setOpenDatabaseWindow(open);
    ASSERT_TRUE(waitUntil([this] { return main->startupCompleted(); }));
    // The order of reopening is not checked, so the list is sorted before it is compared with the
    // created paths.
    opened.sort();
    EXPECT_EQ(opened, paths);
}

// Closing the main window closes and frees its document windows after the shutdown steps; a queued
// reset that frees the window while it shuts down must not end the process.
TEST_F(MainWindowTest, ShutdownClosesTheDocumentWindowsAfterItsStepsAndSurvivesBeingFreedMeanwhile)
{
    start();
    auto* child = new TestDatabaseWindow(makeFile("a.db"));
    const QPointer<QMdiSubWindow> sub = child->showIn(main->mdiArea());
    main->close();
    ASSERT_TRUE(waitUntil([this] { return main->isHidden(); }));
    // QPointer becomes null once the sub-window is freed, which may take several passes of the
    // event loop.
    EXPECT_TRUE(waitUntil([&] { return sub.isNull(); })) << "the document window is closed and freed";
    main.reset();

    // Whatever frees the window while it shuts down (here an event that was already queued)
    // finds no shutdown step still running on it.
    start();
    // The reset is queued to the application, so it runs from the event loop during the shutdown
    // that close() begins.
    QMetaObject::invokeMethod(qApp, [this] { main.reset(); }, Qt::QueuedConnection);
    main->close();
    EXPECT_TRUE(waitUntil([this] { return !main; }));
}

// Errors thrown inside commands are caught at the command and shown once through the presenter;
// later attempts that hit the same broken store add no further message.
TEST_F(MainWindowTest, AnErrorInACommandIsCaughtAtTheCommand)
{
    const QString a = makeFile("a.db");
    const QString b = makeFile("b.db");
    QStringList shown;
    kivo::KivoApplication::instance()->setErrorPresenter(
        [&](const QString& cls, const QString& message) { shown << cls + ": " + message; });
    start();
    // The clock's first tick (the start's new minute, which checks for updates) comes before
    // the questions below are counted.
    bool ticked = false;
    // Waiting for the first tick lets its update check pass before the questions below are
    // counted.
    main->whenClockTicked(main.get(), [&] { ticked = true; });
    ASSERT_TRUE(waitUntil([&] { return ticked; }));
    main->AddRecentDatabase({a, 0, 0, 100, 100, 0, false});
    main->AddRecentDatabase({b, 0, 0, 100, 100, 0, false});

    // The database cannot be opened: said, and the entry stays.
    main->setOpenDatabaseWindow([](const TDatabaseEntryRec&) -> TMDIChild* { throw kivo::InOutError("b.db is locked"); });
    EXPECT_NO_THROW(main->reopenMenu()->item(1)->trigger());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], "InOutError: b.db is locked");
    EXPECT_EQ(main->recentDatabases().count(), 2);

    // It opens, but the list cannot be stored any more: said once, whatever follows.
    main->setOpenDatabaseWindow([this](const TDatabaseEntryRec& e) -> TMDIChild* {
        auto* w = new TestDatabaseWindow(e.Path);
        w->showIn(main->mdiArea());
        return w;
    });
    // The store is broken only after the two entries were stored.
    breakSettingsStore();
    // Both reopens open a window, though the list cannot be stored after either; only the first
    // failure is shown.
    EXPECT_NO_THROW(main->reopenMenu()->item(1)->trigger());
    EXPECT_NO_THROW(main->reopenMenu()->item(1)->trigger());
    EXPECT_EQ(main->mdiArea()->subWindowList().size(), 2);
    ASSERT_EQ(shown.size(), 2) << shown.join("\n").toStdString();
    EXPECT_TRUE(shown[1].startsWith("RegistryError: ")) << shown[1].toStdString();

    // The clock goes on ticking: an update question answered No cannot be stored either.
    changeConfig([&](TMainConfigRec& c) {
        c.PropagationUpdateMode = kUpdateAutomatic;
        c.PropagationUpdateAsk = true;
    });
    EXPECT_NO_THROW(main->CheckPropagationUpdate());
    EXPECT_NO_THROW(main->ClockTick());
    EXPECT_EQ(shown.size(), 2);
    // Only the question from CheckPropagationUpdate is asked; its No cannot be stored, yet no
    // further message appears.
    EXPECT_EQ(questions.size(), 1);
}

// ---------------------------------------------------------------- the real program

namespace {

QString lockFileOf(const QString& program)
{
    // The lock file is derived from the program's path, so a copy of the program elsewhere has a
    // lock of its own.
    return kivo::SingleInstance::lockFileFor(program);
}

void startProgram(QProcess& p, const QString& program)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setProgram(program);
    p.start();
}

} // namespace

// A second start of the same program ends with exit code 0 and leaves the first running, while a
// copy at another path takes its own lock and runs beside it.
TEST(Program, ASecondStartEndsAndACopyElsewhereStarts)
{
    const QString folder = kivo::test::programFolder();
    // The canonical path is used so the lock file name is derived from the same path the program
    // itself resolves.
    const QString program = QFileInfo(folder + "/kivo4").canonicalFilePath();
    ASSERT_TRUE(QFile::exists(program));
    QProcess first;
    startProgram(first, program);
    ASSERT_TRUE(first.waitForStarted());
    // The first instance holds its lock once the lock file exists; the second start is made only
    // after that.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(lockFileOf(program)); }));

    QProcess second;
    startProgram(second, program);
    // The second start must end within 20000 ms.
    ASSERT_TRUE(kivo::test::hasEnded(second, 20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    const QString copyFolder = kivo::test::homeFolder() + "/copy";
    QDir().mkpath(copyFolder);
    const QString copy = copyFolder + "/kivo4";
    ASSERT_TRUE(QFile::copy(program, copy));
    QProcess other;
    startProgram(other, copy);
    ASSERT_TRUE(other.waitForStarted());
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(lockFileOf(copy)); }));
    EXPECT_EQ(other.state(), QProcess::Running);

    for (QProcess* p : {&first, &other})
        kivo::test::endProgram(*p);
}

// A lock file holding garbage with no process behind it is taken over, the program says so on its
// error output, and it goes on running.
TEST(Program, ALockLeftBehindIsTakenOverAndTheStartSaysSo)
{
    const QString program = QFileInfo(kivo::test::programFolder() + "/kivo4").canonicalFilePath();
    {
        QFile garbled(lockFileOf(program));
        ASSERT_TRUE(garbled.open(QIODevice::WriteOnly));
        garbled.write("\x01\x02 not a lock\n");
    }
    QProcess p;
    startProgram(p, program);
    ASSERT_TRUE(p.waitForStarted());
    QByteArray said;
    // The error output is gathered across polls; the wait also ends if the process stops, so a
    // crash shows as a failure, not a timeout.
    EXPECT_TRUE(waitUntil([&] {
        said += p.readAllStandardError();
        return said.contains("is taken over") || p.state() == QProcess::NotRunning;
    }, 20000));
    EXPECT_TRUE(said.contains("is taken over")) << said.toStdString();
    EXPECT_EQ(p.state(), QProcess::Running);
    kivo::test::endProgram(p);
}

// The test itself holds the lock exclusively and never answers, so the start cannot reach a first
// instance; it must end with exit code 1 within 30 seconds and say why.
TEST(Program, AStartThatCannotReachTheFirstEndsAndSaysWhy)
{
    const QString program = QFileInfo(kivo::test::programFolder() + "/kivo4").canonicalFilePath();
    // A first instance that holds the lock and never answers.
    const int fd = ::open(QFile::encodeName(lockFileOf(program)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // LOCK_NB makes this fail at once instead of waiting if the lock is already held.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    QProcess p;
    startProgram(p, program);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    const QByteArray said = p.readAllStandardError();
    EXPECT_TRUE(said.contains("does not answer")) << said.toStdString();
    ::close(fd);
}

// What a first start into an empty home leaves behind: the values it stores under its own key
// and the files of the user folder. Values that follow the machine (its processor clock, sound
// devices, system, screen) are only looked for; folders are named from the home and the program.
TEST(Program, AFirstStartLeavesItsSettingsAndTheUsersFiles)
{
    kivo::test::useShippedPlaces();
    const QString program = QFileInfo(kivo::test::programFolder() + "/kivo4").canonicalFilePath();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The run is expected to end by itself; the test waits up to 120000 ms and requires exit code
    // 0.
    env.insert("KIVO4_EXIT_AFTER_START", "1");
    p.setProcessEnvironment(env);
    p.setProgram(program);
    p.start();
    ASSERT_TRUE(kivo::test::hasEnded(p, 120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    const QString home = kivo::test::homeFolder();
    const QString userFolder = home + "/.local/share/Halvex/Kivo4/";
    const QString programFolder = QFileInfo(program).absolutePath() + "/";
    const QString pcm = "PCM 11.025 kHz, 16 Bit, Mono";
    // The default wave format record (PCM, mono, 11,025 Hz, 16 bits) in its 129 bytes.
    const QString format = "hex:01000100112b00002256000002001000" + QString(226, '0');
    // Names ending in %k are checked with an empty value like the others, and "*" only asks for a
    // value that is not empty.
    const struct {
        const char* name;
        QString value; // "*": any value but none
    } expected[] = {
        {"%k", ""},
        {"Audio/%k", ""},
        {"Audio/Audio Folder", "sz:" + home + "/Documents/Kivo_Audio"},
        {"Audio/Audio Source", "*"},
        {"Audio/Preferred Server Codec", format},
        {"Audio/Preferred Server Codec Desc", "sz:" + pcm},
        {"Audio/Recording Format", format},
        {"Audio/Recording Format Desc", "sz:" + pcm},
        {"Audio/Server Audio Format", format},
        {"Audio/Server Audio Format Desc", "sz:" + pcm},
        {"Audio/Server Buffers", "dword:00000003"},
        {"Audio/Sound Devices Checked", "dword:00000001"},
        {"Audio/Wave In ID", "*"},
        {"Audio/Wave Out ID", "*"},
        {"Config/%k", ""},
        {"Config/CPU Speed", "*"},
        {"Config/DCOM Available", "dword:00000001"},
        {"Config/Last Main Form Position", "*"},
        {"Config/OS", "*"},
        {"Config/Paradox Net Dir Changed", "dword:00000001"},
        {"Config/Program Folder", "sz:" + programFolder},
        {"Config/Use Alt Serial Device", "dword:00000001"},
        {"Config/User Folder", "sz:" + userFolder},
        {"Plug-ins/%k", ""},
        {"Plug-ins/Registered Folder Stamp", "*"},
        {"Servers/%k", ""},
        {"Servers/Use Callbacks", "dword:00000001"},
    };
    // The store is read as a plain INI file, and only the values under the program's own key are
    // compared.
    QSettings written(QSettings(QSettings::IniFormat, QSettings::UserScope, "Halvex", "Kivo4").fileName(), QSettings::IniFormat);
    written.beginGroup("Software/Halvex/Kivo4");
    QStringList names = written.allKeys();
    names.sort();
    QStringList expectedNames;
    for (const auto& e : expected) {
        expectedNames << e.name;
        SCOPED_TRACE(std::string(e.name));
        const QString value = written.value(e.name).toString();
        if (e.value == "*")
            EXPECT_FALSE(value.isEmpty());
        else
            EXPECT_EQ(value, e.value);
    }
    expectedNames.sort();
    // The sorted names must equal the table exactly, so any extra value written by the first start
    // fails the test.
    EXPECT_EQ(names, expectedNames);

    // The user folder: the shipped files, the shipped places in the table's order, the settings
    // record and the recorder's empty event list.
    const QString shipped = QFileInfo(programFolder + "../share/kivo4/").canonicalFilePath() + "/";
    // The user folder holds exactly these four files, hidden files included, in name order.
    EXPECT_EQ(QDir(userFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"README.txt", "RECORDER.K81", "kivo4.cfg", "user_locations.k21"}));
    EXPECT_EQ(kivo::test::fileContents(userFolder + "README.txt"), kivo::test::fileContents(shipped + "User/README.txt"));
    // The places file is the shipped one sorted the way SortedPlacesFile orders it.
    EXPECT_EQ(kivo::test::fileContents(userFolder + "user_locations.k21"),
              SortedPlacesFile(kivo::test::fileContents(shipped + "locations.k20")));
    EXPECT_EQ(QFileInfo(userFolder + "kivo4.cfg").size(), 5296);
    EXPECT_EQ(kivo::test::fileContents(userFolder + "RECORDER.K81"), QByteArray("\x02\x01\x02\x00", 4));
}
