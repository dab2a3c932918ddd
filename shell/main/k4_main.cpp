#include "shell/main/k4_main.h"

#include "shell/main/DockForm.h"
#include "shell/main/MDIChildForm.h"
#include "shell/common/k4_errlog.h"
#include "shell/main/k4_main_docking.h"
#include "shell/main/k4_mainconfig_file.h"
#include "shell/main/k4_recent_databases.h"
#include "shell/main/kivo4_about.h"
#include "shell/common/kivo4_folders.h"
#include "shell/common/kivo4_settings.h"
#include "platform/gui/kivo_application.h"
#include "platform/app/program_folders.h"
#include "platform/app/user_folder.h"
#include "platform/registry/registry.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>


using namespace kivo;
using namespace kivo::shell;

namespace {

TKIVO4MF* g_mainWindow = nullptr;

constexpr int kStartupDelayMs = 1000;
constexpr int kClockMs = 1000;
constexpr int kDeferredTuneMs = 120;
constexpr int kShutdownDelayMs = 400;
constexpr int kToolWindowDelayMs = 200;

// The status bar's panels, in pixels; panel 0 is not written.
constexpr std::array<int, 4> kPanelWidths{200, 40, 50, 50};

// The tool windows by their saved names (the first ten characters of their component names).
const std::array<const char*, TKIVO4MF::ToolSlotCount> kToolWindowNames{
    "frmStatus", "frmRadio1", "frmRadio2", "frmMap", "frmProp",
    "frmPlaces", "frmAudio", "frmProfile", "frmRecorde", "frmBeac",
};

// The markers in a receiver's name that make it a connection through another computer.
const std::array<const char*, 5> kRemoteMarkers{
    "*Remote Direct DCOM", "*Remote Lobby DCOM", "*Remote Direct DPlay", "*Remote Lobby DPlay", "*Remote Direct TCP/IP",
};

QString withSeparator(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

} // namespace

// ================================================================ errors of the start and the shutdown

void TKIVO4MF::reportAndGoOn(const std::exception& e, const QString& where)
{
    // Before the activity log opens (step 8) its lines are kept for it.
    if (keepForLog_ && !TfrmErrLog::instance()) {
        const ErrorDescription d = describeError(e);
        toldBeforeLog_ << QStringLiteral("%1: %2: %3").arg(where, d.className, d.message);
    }
    LogError(e, where);
    if (auto* app = KivoApplication::instance())
        app->handleError(e);
}

void TKIVO4MF::startStep(const QString& where, const std::function<void()>& step)
{
    try {
        step();
    } catch (const registry::RegistryWriteError& e) {
        settingsStoreFailed(e, where);
    } catch (const std::exception& e) {
        reportAndGoOn(e, where);
    }
}

void TKIVO4MF::settingsStoreFailed(const registry::RegistryWriteError& e, const QString& where)
{
    // Said once: every value the program stores from now on would say it again.
    if (storeFailureTold_) {
        LogError(e, where);
        return;
    }
    storeFailureTold_ = true;
    reportAndGoOn(registry::RegistryWriteError(
                      QStringLiteral("The settings cannot be stored (%1). The program goes on with the settings it can "
                                     "read; changes to them are not kept.")
                          .arg(describeError(e).message)),
                  where);
}

bool IsRemoteRadioName(const QString& name)
{
    for (const char* marker : kRemoteMarkers)
        if (name.contains(QLatin1String(marker)))
            return true;
    return false;
}

TRadioCommandState RadioCommandState(const std::optional<QString>& name, bool online)
{
    TRadioCommandState s;
    if (!name)
        return s;
    s.visible = true;
    s.caption = *name;
    s.remote = IsRemoteRadioName(*name);
    s.enabled = !s.remote || online;
    return s;
}

// ================================================================ creation

TKIVO4MF::TKIVO4MF(QWidget* parent)
    : TKIVO4MF(QCoreApplication::arguments(), parent)
{
}

TKIVO4MF::TKIVO4MF(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent)
{
    g_mainWindow = this;
    buildWindow();
    try {
        FormCreate(arguments);
    } catch (const std::exception& e) {
        // Shown by the application's handler; the window is still created and completes its
        // start-up.
        if (auto* app = KivoApplication::instance())
            app->handleError(e);
        if (!startupTimer_->isActive() && !startupCompleted_)
            startupTimer_->start();
        if (!clock_->isActive())
            clock_->start();
    }
}

TKIVO4MF::~TKIVO4MF()
{
    FormDestroy();
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

TKIVO4MF* TKIVO4MF::instance()
{
    return g_mainWindow;
}

void TKIVO4MF::buildWindow()
{
    setObjectName(QStringLiteral("KIVO4MF"));
    setWindowTitle(QStringLiteral("KIVO 4"));
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(8);
    f.setStyleHint(QFont::SansSerif);
    setFont(f);
    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("mdiArea"));
    mdi_->setBackground(QColor(0x6E, 0x7B, 0x8B));
    setCentralWidget(mdi_);
    sites_ = new TMainDockSites(this);
    mru_ = std::make_unique<RecentDatabases>([](const QByteArray& data) { SetMRUData(data); },
                                             [](const QString& path) { return QFileInfo::exists(path); });
    Confirm = [this](const QString& question) {
        return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    buildMenus();
    buildStatusBar();
    startupTimer_ = new QTimer(this);
    startupTimer_->setSingleShot(true);
    startupTimer_->setInterval(kStartupDelayMs);
    connect(startupTimer_, &QTimer::timeout, this, &TKIVO4MF::CompleteStartup);
    clock_ = new QTimer(this);
    clock_->setInterval(kClockMs);
    connect(clock_, &QTimer::timeout, this, &TKIVO4MF::ClockTick);
    updateRadioClock_ = new QTimer(this);
    updateRadioClock_->setObjectName(QStringLiteral("TUpdateRadioClock"));
    updateRadioClock_->setInterval(kDeferredTuneMs);
    updateRadioClock_->setSingleShot(true);
    resize(1024, 700);
}

void TKIVO4MF::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("mnuMain"));

    QMenu* file = bar->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    reopenMenu_ = new TRecentDatabasesMenu(file, *mru_, this);
    connect(reopenMenu_, &TRecentDatabasesMenu::reopenRequested, this, &TKIVO4MF::mnuMRU1Click);
    acClose = file->addAction(tr("&Close"));
    acClose->setObjectName(QStringLiteral("acClose"));
    connect(acClose, &QAction::triggered, this, [this] {
        if (QMdiSubWindow* sub = mdi_->activeSubWindow())
            sub->close();
    });
    file->addSeparator();
    acExit = file->addAction(tr("E&xit"));
    acExit->setObjectName(QStringLiteral("acExit"));
    connect(acExit, &QAction::triggered, this, &QWidget::close);

    QMenu* radio = bar->addMenu(tr("&Radio"));
    radio->setObjectName(QStringLiteral("mnuRadio"));
    acRadio1 = radio->addAction(tr("Radio 1"));
    acRadio1->setObjectName(QStringLiteral("acRadio1"));
    acRadio2 = radio->addAction(tr("Radio 2"));
    acRadio2->setObjectName(QStringLiteral("acRadio2"));
    radio->addSeparator();
    acRecorder = radio->addAction(tr("Recorder"));
    acRecorder->setObjectName(QStringLiteral("acRecorder"));
    acRecordNow = radio->addAction(tr("Record Now"));
    acRecordNow->setObjectName(QStringLiteral("acRecordNow"));
    for (QAction* a : {acRadio1, acRadio2, acRecorder, acRecordNow})
        a->setVisible(false);
    radio->menuAction()->setVisible(false);

    mnuMainWindow = bar->addMenu(tr("&Window"));
    mnuMainWindow->setObjectName(QStringLiteral("mnuMainWindow"));
    connect(mnuMainWindow, &QMenu::aboutToShow, this, [this] {
        mnuMainWindow->clear();
        mnuMainWindow->addAction(tr("&Cascade"), mdi_, &QMdiArea::cascadeSubWindows);
        mnuMainWindow->addAction(tr("&Tile"), mdi_, &QMdiArea::tileSubWindows);
        const QList<QMdiSubWindow*> windows = mdi_->subWindowList();
        if (!windows.isEmpty())
            mnuMainWindow->addSeparator();
        int n = 0;
        for (QMdiSubWindow* sub : windows) {
            QAction* a = mnuMainWindow->addAction(QStringLiteral("&%1 %2").arg(++n).arg(sub->windowTitle()));
            a->setCheckable(true);
            a->setChecked(sub == mdi_->activeSubWindow());
            connect(a, &QAction::triggered, mdi_, [this, sub] { mdi_->setActiveSubWindow(sub); });
        }
    });

    QMenu* help = bar->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    acLogProgramActivities = help->addAction(tr("Log Program Activities"));
    acLogProgramActivities->setObjectName(QStringLiteral("acLogProgramActivities"));
    acLogProgramActivities->setCheckable(true);
    connect(acLogProgramActivities, &QAction::triggered, this, [this](bool on) {
        if (!on) {
            CloseActivityLog();
            return;
        }
        watchActivityLog(OpenActivityLog(UserFolder));
        // The log is being written: it is sent once it is closed.
        acSendActivityLog->setVisible(false);
    });
    acSendActivityLog = help->addAction(tr("Send Activity Log"));
    acSendActivityLog->setObjectName(QStringLiteral("acSendActivityLog"));
    connect(acSendActivityLog, &QAction::triggered, this, [this] { SendActivityLog(this, UserFolder); });
    help->addSeparator();
    acAbout = help->addAction(tr("&About"));
    acAbout->setObjectName(QStringLiteral("acAbout"));
    connect(acAbout, &QAction::triggered, this, &TKIVO4MF::ShowAbout);
}

void TKIVO4MF::buildStatusBar()
{
    QStatusBar* sbar = statusBar();
    sbar->setObjectName(QStringLiteral("sbar"));
    sbar->setSizeGripEnabled(true);
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(sbar);
        panel->setObjectName(QStringLiteral("sbarPanel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setMinimumWidth(kPanelWidths[i]);
        panel->setContentsMargins(4, 0, 4, 0);
        sbar->addWidget(panel, i == 3 ? 1 : 0);
        panels_[i] = panel;
    }
}

void TKIVO4MF::FormCreate(const QStringList& arguments)
{
    // What the start needs whatever fails later comes first and cannot fail: the folders and
    // the settings file. Every step after it runs on its own, so that one that fails (a
    // settings store that cannot be written, a value of the wrong type) is reported and the
    // next one follows.
    // 1. The program folder is the folder of the running executable.
    ProgramFolder = withSeparator(programFolder());
    // 2. The program's own seed of the user folder.
    const QString programUserFolder = shippedDataFolder() + QStringLiteral("User/");
    // 3. The system's version (for the about box and the folder routines): GetOSName().
    // 4. The decimal separator of the user's locale.
    DecimalSeparator = QLocale().decimalPoint().isEmpty() ? QChar(u'.') : QLocale().decimalPoint().at(0);
    // 6. The user folder: the suite's data folder, which step 5 makes, seeds and stores as
    //    "User Folder".
    UserFolder = suiteDataFolder();

    // 1. "Program Folder" is the first value written: a store that cannot keep it is told
    //    once, and the start goes on with what can be read.
    startStep(QStringLiteral("SetProgramFolder"), [this] { SetProgramFolder(ProgramFolder); });
    // 5. Folders: the database engine's shared folder, the audio folder, the user folder.
    startStep(QStringLiteral("FixParadoxNetDir"), [] { FixParadoxNetDir(); });
    startStep(QStringLiteral("SetDefaultAudioFolder"), [] { SetDefaultAudioFolder(); });
    startStep(QStringLiteral("RelocateUserFolder"), [&programUserFolder] { RelocateUserFolder(programUserFolder); });
    // 11. The settings record, read now so that nothing later runs without it: the defaults
    //     in memory until it is read (step 11 below writes them).
    const bool configRead = ReadConfig();
    // 7. "/resetconfig": everything back to the defaults, and a first run.
    if (HasCmdSwitch(QStringLiteral("/resetconfig"), arguments)) {
        FirstRun = true;
        startStep(QStringLiteral("ResetConfig"), [this] { ResetConfig(true); });
    }
    // 8. "/errlog": the activity log opens at once.
    const bool errlog = HasCmdSwitch(QStringLiteral("/errlog"), arguments);
    startStep(QStringLiteral("ApplyErrLogSwitch"), [this, errlog] { ApplyErrLogSwitch(errlog, UserFolder); });
    // Told before the log window existed: the log has it too.
    keepForLog_ = false;
    for (const QString& line : std::exchange(toldBeforeLog_, {}))
        LogText(line);
    // 9. The recorder's event list on the user folder, with its ten requests to this window:
    //    comes with the recorder.
    // 10. The assigned radios.
    startStep(QStringLiteral("LoadAssignedRadios"), [this] { LoadAssignedRadios(); });
    // 11. A settings file that could not be read: a first run when no receiver is installed,
    //     and the defaults are written.
    if (!configRead && !HasCmdSwitch(QStringLiteral("/resetconfig"), arguments)) {
        startStep(QStringLiteral("ReceiversInstalled"), [this] {
            if (!ReceiversInstalled())
                FirstRun = true;
        });
        startStep(QStringLiteral("WriteConfig"), [this] { ResetConfig(false); });
    }
    // 12. Audio values that a first run lacks.
    startStep(QStringLiteral("FirstRunAudioSettings"), [] { FirstRunAudioSettings(); });
    // 13. The saved dock layout becomes the working layout.
    workingLayout_ = Config.DockSites;
    // 14. The recent databases and the Reopen menu.
    startStep(QStringLiteral("GetMRUData"), [this] { mru_->load(GetMRUData()); });
    startStep(QStringLiteral("BuildMRUMenu"), [this] { BuildMRUMenu(); });
    // 15. On a first run the quick-start wizard: comes with the wizard.
    // 16. The window stays hidden until the completion step.
    // 17. The splash window.
    startStep(QStringLiteral("Splash"), [this] {
        splash_ = new TfrmAbout(TfrmAbout::Splash);
        splash_->setAttribute(Qt::WA_DeleteOnClose);
        splash_->show();
        PumpMessages(200);
    });
    // 18. The completion step, one second from now.
    startupTimer_->start();
    // 19. The places table: comes with the places.
    // 20. The network companion's broadcast and the application message hook: come with the
    //     propagation requests.
    // 21. The one-second clock.
    clock_->start();
    // 22. The time zone's abbreviation in force now (the clock follows a change of season).
    TimeZoneAbbreviation = kivo::shell::TimeZoneAbbreviation(QDateTime::currentDateTime());
    // 23. File > Close only while document windows exist.
    connect(mdi_, &QMdiArea::subWindowActivated, this, &TKIVO4MF::updateCloseCommand);
    updateCloseCommand();
    // 24. The present time.
    FillTimeRec(CurrentTime);
    // 25. The recall list and the Recall menu: come with the main window's commands.
    // 26. The Audio command only with the signal-processing library: comes with the audio window.
    // 27. The processor's clock.
    startStep(QStringLiteral("SetRegCPUSpeed"), [] { SetRegCPUSpeed(); });
    // 28. A recording format, when none is stored.
    startStep(QStringLiteral("SetRecordingFormat"), [] {
        QByteArray format;
        QString description;
        if (!GetRecordingFormat(format, description) || description.isEmpty())
            SetRecordingFormat(QByteArray(), QString());
    });
    // 29. "Disable On Tune".
    startStep(QStringLiteral("GetDisableOnTune"), [this] { DisableOnTune = GetDisableOnTune(); });
    // 30. The activity-log commands.
    bool logEnabled = false;
    startStep(QStringLiteral("GetErrorLogEnabled"), [&logEnabled] { logEnabled = GetErrorLogEnabled(); });
    acLogProgramActivities->setVisible(logEnabled);
    acSendActivityLog->setVisible(logEnabled);
    acLogProgramActivities->setChecked(TfrmErrLog::instance() != nullptr);
    watchActivityLog(TfrmErrLog::instance());
    // 31. "Record Now" while the recorder holds events: comes with the recorder.
    // 32. The spectrum-program output: comes with the spectrum output.
    // 33. The deferred-tune timer stays disabled until a tuning request comes.
    updateRadioClock_->stop();
}

void TKIVO4MF::CompleteStartup()
{
    if (startupCompleted_)
        return;
    // 1. The one-shot timer is done.
    startupTimer_->stop();
    // 2. The window's last position.
    TFormPositionRec pos;
    if (GetLastMainFormPosition(pos) && pos.Width > 100 && pos.Height > 100)
        setGeometry(pos.Left, pos.Top, pos.Width, pos.Height);
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center()); // centred at first
    // 3. The tool windows of the saved layout (radio windows before the databases).
    workingLayout_ = Config.DockSites;
    RestoreDocking();
    // 4. Show the window.
    show();
    // 5. The databases open at the last shutdown.
    ReopenDatabases();
    // 6. The updater-swap thread: comes with the background checks.
    // 7. The recorder's scheduler: comes with the recorder.
    // 8. The splash window goes.
    if (splash_)
        splash_->close();
    startupCompleted_ = true;
    emit startupCompleted_signal();
}

// ================================================================ clock

void TKIVO4MF::ClockTick()
{
    FillTimeRec(CurrentTime);
    const TTickActions a = schedule_.tick(CurrentTime.Utc.minute);
    // 2. The online check every ten seconds.
    if (a.startOnlineCheck) {
        previousOnline_ = Online;
        startOnlineCheck();
    }
    // 3. Remote radios follow the connection.
    if (Online != previousOnline_) {
        previousOnline_ = Online;
        QAction* commands[2] = {acRadio1, acRadio2};
        for (int i = 0; i < 2; ++i)
            if (Radios[i].visible && Radios[i].remote)
                commands[i]->setEnabled(Online);
    }
    // 4. The status window gets the time: comes with the status window.
    // 5. Each new UTC minute: the database windows' on-air refresh (with the database
    //    window), the propagation check, and every twenty minutes the program check.
    if (a.newMinute) {
        TimeZoneAbbreviation = kivo::shell::TimeZoneAbbreviation(QDateTime::currentDateTime());
        CheckPropagationUpdate();
        if (a.checkProgramUpdate)
            CheckProgramUpdate();
    }
    // 6. The map gets the time at counter 10: comes with the map.
}

void TKIVO4MF::CheckPropagationUpdate()
{
    runUpdateCheck(Config.PropagationUpdateMode, Config.PropagationUpdateAsk, GetLastPropagationUpdateTime(),
                   kPropagationUpdateInterval, QStringLiteral("Do you wish to Update Propagation now?"),
                   &SetLastPropagationUpdateTime, PropagationUpdateCommand);
}

void TKIVO4MF::CheckProgramUpdate()
{
    runUpdateCheck(Config.ProgramUpdateMode, Config.ProgramUpdateAsk, GetLastWebUpdateTime(), kProgramUpdateInterval,
                   QStringLiteral("Do you wish to Check for a Program Update now?"), &SetLastWebUpdateTime,
                   ProgramUpdateCommand);
}

void TKIVO4MF::runUpdateCheck(int mode, bool ask, double lastUpdate, double interval, const QString& question,
                              void (*storeLastUpdate)(double), const std::function<void()>& command)
{
    const double now = records::toDayCount(QDateTime::currentDateTimeUtc());
    switch (UpdateCheckDecision(mode, ask, now, lastUpdate, interval, Online)) {
    case TUpdateCheck::None:
        return;
    case TUpdateCheck::Ask: {
        const std::optional<bool> yes = askOnce(question);
        if (!yes)
            return;
        if (!*yes) {
            // No: the question comes back once the interval has passed again.
            storeLastUpdate(now);
            return;
        }
    }
        [[fallthrough]];
    case TUpdateCheck::Run:
        if (command)
            command();
        return;
    }
}

std::optional<bool> TKIVO4MF::askOnce(const QString& question)
{
    // The clock goes on ticking while a question waits for its answer; a check that comes due
    // meanwhile asks nothing (it comes back at a later minute).
    if (questionOpen_)
        return std::nullopt;
    questionOpen_ = true;
    const auto done = qScopeGuard([this] { questionOpen_ = false; });
    return Confirm(question);
}

void TKIVO4MF::startOnlineCheck()
{
    // One check at a time: a slow connection query must not pile up checks.
    if (onlineCheckRunning_)
        return;
    onlineCheckRunning_ = true;
    if (!onlineCheck_) {
        onlineCheck_ = new QFutureWatcher<TOnlineCheckResult>(this);
        connect(onlineCheck_, &QFutureWatcherBase::finished, this, &TKIVO4MF::CheckOnlineDone);
    }
    onlineCheck_->setFuture(QtConcurrent::run([] {
        TOnlineCheckResult r;
        r.online = GetOnlineState(r.modem, r.text);
        return r;
    }));
}

void TKIVO4MF::CheckOnlineDone()
{
    onlineCheckRunning_ = false;
    const TOnlineCheckResult r = onlineCheck_->result();
    Online = r.online;
    Modem = r.modem;
    SetStatusText(1, r.text);
}

void TKIVO4MF::LoadAssignedRadios()
{
    QAction* commands[2] = {acRadio1, acRadio2};
    for (int i = 0; i < 2; ++i) {
        const std::optional<QString> name = ReadAssignedRadio ? ReadAssignedRadio(i + 1) : std::nullopt;
        Radios[i] = RadioCommandState(name, Online);
        commands[i]->setVisible(Radios[i].visible);
        commands[i]->setEnabled(Radios[i].enabled);
        if (Radios[i].visible)
            commands[i]->setText(Radios[i].caption);
    }
    // The recorder learns the assigned slots (2 radio 1, 4 radio 2): comes with the recorder.
    acRecorder->setVisible(acRadio1->isVisible() || acRadio2->isVisible());
    acRecordNow->setVisible(acRecorder->isVisible());
    if (QMenu* radio = menuBar()->findChild<QMenu*>(QStringLiteral("mnuRadio")))
        radio->menuAction()->setVisible(acRecorder->isVisible());
}

void TKIVO4MF::SetStatusText(int panel, const QString& text)
{
    if (panel >= 0 && panel < static_cast<int>(panels_.size()))
        panels_[panel]->setText(text);
}

QString TKIVO4MF::statusText(int panel) const
{
    return panel >= 0 && panel < static_cast<int>(panels_.size()) ? panels_[panel]->text() : QString();
}

// ================================================================ settings file

void TKIVO4MF::ResetConfig(bool withRegistry)
{
    Config = TMainConfigRec{};
    SetConfigDefaults();
    WriteConfig();
    if (withRegistry)
        ResetRegistryTree(UserFolder);
}

bool TKIVO4MF::ReadConfig()
{
    QString keptAs;
    const QString file = QString::fromLatin1(kMainConfigFileName);
    switch (readMainConfig(UserFolder, Config, &keptAs)) {
    case ConfigReadResult::Ok:
        return true;
    case ConfigReadResult::Missing:
        return false;
    case ConfigReadResult::Unreadable:
        // The damaged file stays for the user to look at; the defaults are written next.
        reportAndGoOn(InOutError(QStringLiteral("The settings file %1 could not be read; the defaults are used. The "
                                                "damaged file was kept as %2.")
                                     .arg(file, keptAs)),
                      QStringLiteral("ReadConfig"));
        return false;
    case ConfigReadResult::UnreadableLeft:
        // Whatever stands there could not be moved aside: it is never written over.
        keepConfigFile_ = true;
        reportAndGoOn(InOutError(QStringLiteral("The settings file %1 in %2 could not be read and could not be set "
                                                "aside; the defaults are used and the settings of this session are "
                                                "not saved.")
                                     .arg(file, UserFolder)),
                      QStringLiteral("ReadConfig"));
        return false;
    }
    return false;
}

void TKIVO4MF::WriteConfig()
{
    if (keepConfigFile_)
        return; // the user was told at the start
    writeMainConfig(UserFolder, Config);
}

void TKIVO4MF::SetConfigDefaults()
{
    kivo::shell::SetConfigDefaults(Config);
}

// ================================================================ layout

void TKIVO4MF::setToolWindowCommand(int slot, std::function<void()> command)
{
    if (slot >= 0 && slot < ToolSlotCount)
        toolCommands_[slot] = std::move(command);
}

void TKIVO4MF::SaveDocking()
{
    workingLayout_ = sites_->SaveDocking();
    Config.DockSites = workingLayout_;
}

void TKIVO4MF::RestoreDocking()
{
    sites_->RestoreDocking(workingLayout_, [this](bool large, const QString& name) -> TDockableForm* {
        const int slot = OpenToolWindow(large, name);
        return slot == kNoSlot ? nullptr : ToolWindows[slot].data();
    });
}

int TKIVO4MF::OpenToolWindow(bool large, const QString& name)
{
    int slot = kNoSlot;
    for (int i = 0; i < ToolSlotCount; ++i)
        if (name == QLatin1String(kToolWindowNames[i]))
            slot = i;
    if (slot == kNoSlot)
        return kNoSlot;
    if ((slot == slotRadio1 && !Radios[0].visible) || (slot == slotRadio2 && !Radios[1].visible))
        return kNoSlot;
    // The beacon window is never reopened.
    if (!ToolWindows[slot] && slot != slotBeacons && toolCommands_[slot])
        toolCommands_[slot]();
    TDockableForm* form = ToolWindows[slot];
    if (!form)
        return kNoSlot;
    sites_->attach(form);
    form->SetDisplayLarge(large);
    Delay(kToolWindowDelayMs);
    return slot;
}

void TKIVO4MF::UndockBeforeClose(TDockableForm* form)
{
    sites_->UndockBeforeClose(form);
}

// ================================================================ databases

void TKIVO4MF::SaveOpenDatabases()
{
    Config.Reopen = TDatabaseList{};
    const QList<QMdiSubWindow*> windows = mdi_->subWindowList(QMdiArea::StackingOrder);
    for (int i = 0; i < windows.size() && i < kDatabaseEntryCount; ++i) {
        auto* child = qobject_cast<TMDIChild*>(windows[i]->widget());
        if (!child)
            continue;
        TDatabaseEntryRec entry;
        if (!child->FillDatabaseEntry(entry))
            continue; // a memory-channel window leaves its entry empty
        if (!DatabasePathToEntryText(entry.Path)) {
            // A cut path would reopen nothing.
            LogText(QStringLiteral("Path too long for the reopen list: ") + entry.Path);
            continue;
        }
        const QRect r = windows[i]->geometry();
        entry.Top = r.top();
        entry.Left = r.left();
        entry.Bottom = r.top() + r.height();
        entry.Right = r.left() + r.width();
        entry.WindowState = windows[i]->isMinimized() ? 1 : windows[i]->isMaximized() ? 2 : 0;
        entry.Active = windows[i] == mdi_->activeSubWindow();
        Config.Reopen[i] = entry;
    }
}

void TKIVO4MF::ReopenDatabases()
{
    for (TDatabaseEntryRec& entry : Config.Reopen) {
        if (entry.isUsed() && !QFileInfo::exists(entry.Path)) {
            const QString path = entry.Path;
            entry = TDatabaseEntryRec{};
            RemoveRecentDatabase(path);
        }
    }
    if (!OpenDatabaseWindow)
        return; // the database window is built elsewhere
    QMdiSubWindow* active = nullptr;
    for (const TDatabaseEntryRec& entry : Config.Reopen) {
        if (!entry.isUsed())
            continue;
        try {
            TMDIChild* child = OpenDatabaseWindow(entry);
            if (!child)
                continue;
            if (entry.Active)
                active = child->subWindow();
            RemoveRecentDatabase(entry.Path);
            Delay(100);
        } catch (const std::exception& e) {
            QMessageBox::warning(this, windowTitle(), QString::fromStdString(e.what()));
            LogError(e, QStringLiteral("Error Loading ") + entry.Path);
        }
    }
    if (active && mdi_->activeSubWindow() != active)
        mdi_->setActiveSubWindow(active);
}

void TKIVO4MF::AddRecentDatabase(const TDatabaseEntryRec& entry)
{
    if (entry.isUsed() && !DatabasePathToEntryText(entry.Path)) {
        // A cut path would point nowhere after a restart.
        LogText(QStringLiteral("Path too long for the Reopen list: ") + entry.Path);
        return;
    }
    if (mru_->add(entry))
        BuildMRUMenu();
}

void TKIVO4MF::RemoveRecentDatabase(const QString& path)
{
    if (mru_->remove(path))
        BuildMRUMenu();
}

void TKIVO4MF::BuildMRUMenu()
{
    reopenMenu_->rebuild();
}

void TKIVO4MF::mnuMRU1Click(int number)
{
    if (number < 1 || number > kDatabaseEntryCount || !OpenDatabaseWindow)
        return;
    const TDatabaseEntryRec entry = mru_->entries()[number - 1];
    if (!entry.isUsed())
        return;
    if (OpenDatabaseWindow(entry))
        RemoveRecentDatabase(entry.Path);
}

void TKIVO4MF::watchActivityLog(TfrmErrLog* log)
{
    if (log)
        connect(log, &TfrmErrLog::logClosed, this, &TKIVO4MF::activityLogClosed, Qt::UniqueConnection);
}

void TKIVO4MF::activityLogClosed()
{
    acLogProgramActivities->setChecked(false);
    acSendActivityLog->setVisible(true);
}

void TKIVO4MF::updateCloseCommand()
{
    acClose->setVisible(!mdi_->subWindowList().isEmpty());
}

// ================================================================ about, raise

void TKIVO4MF::ShowAbout()
{
    TfrmAbout about(TfrmAbout::Dialog, this);
    about.exec();
}

void TKIVO4MF::bringToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TKIVO4MF::RaiseRequested()
{
    // Until the completion step the window stays hidden; it comes up by itself then.
    if (startupCompleted_)
        bringToFront();
}

// ================================================================ shutdown

void TKIVO4MF::closeEvent(QCloseEvent* event)
{
    // The document windows are asked first; one that refuses keeps the program running.
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        auto* child = qobject_cast<TMDIChild*>(sub->widget());
        if (child && !child->CloseQuery()) {
            event->ignore();
            return;
        }
    }
    FormClose();
    // Then they close (and free themselves).
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        if (auto* child = qobject_cast<TMDIChild*>(sub->widget()))
            child->setProperty("kivoClosing", true);
        sub->close();
    }
    event->accept();
}

void TKIVO4MF::FormClose()
{
    if (closed_)
        return;
    closed_ = true;
    // 1. The activity log.
    CloseActivityLog();
    // 2. The clock stops.
    clock_->stop();
    startupTimer_->stop();
    // 3. The window's position.
    if (startupCompleted_) {
        TFormPositionRec pos;
        const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
        pos.Top = g.top();
        pos.Left = g.left();
        pos.Width = g.width();
        pos.Height = g.height();
        // The settings file is still written when the store fails.
        startStep(QStringLiteral("SetLastMainFormPosition"), [&pos] { SetLastMainFormPosition(pos); });
        // 4. The dock layout of the open tool windows (a start that never completed has
        //    restored nothing, so the saved layout stays as it was).
        SaveDocking();
    }
    // 5. The open databases (before the completion step none was reopened yet, and the list
    //    read at start stays).
    if (startupCompleted_)
        SaveOpenDatabases();
    // 6. The recall list: comes with the main window's commands.
    // 7. The settings file.
    startStep(QStringLiteral("WriteConfig"), [this] { WriteConfig(); });
    // 8. The recorder's events: come with the recorder. 9. The places: come with the places.
    // 10. Every open tool window closes through its own close handling.
    for (QPointer<TDockableForm>& form : ToolWindows) {
        if (!form)
            continue;
        form->Closing = true;
        sites_->UndockBeforeClose(form);
        form->close();
    }
    // 11. A moment for the windows to finish.
    Delay(kShutdownDelayMs);
}

void TKIVO4MF::FormDestroy()
{
    // The hooks on the document area go first: its windows are freed with this one.
    if (mdi_)
        mdi_->disconnect(this);
    if (clock_)
        clock_->stop();
    if (updateRadioClock_)
        updateRadioClock_->stop();
    if (splash_)
        delete splash_.data();
    // The online check still running is waited for.
    if (onlineCheck_) {
        onlineCheck_->disconnect(this);
        onlineCheck_->waitForFinished();
    }
}
