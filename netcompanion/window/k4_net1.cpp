/*
 * Builds and runs the companion's main window, which also serves as the host of its update run.
 * The constructor creates the time-sync client, the FTP upload, the actions, the stacked pages and
 * the status bar. It then reads the settings, time servers, last report, log and upload setup, and
 * finally builds the tray and the desktop overlay. AttachRun wires the clock and the run
 * afterwards, and Start starts the clock. config_ is the shared state: showSettings pushes it into
 * the widgets under the showingSettings_ guard so their signals do not write it back, while
 * propertyChanged and the toggles write user edits into it. Closing either hides the window to the
 * tray or runs closeSteps once to save everything.
 */
#include "netcompanion/window/k4_net1.h"

#include "platform/help/help_commands.h"

#include "netcompanion/core/kivonet_settings.h"
#include "netcompanion/report/propagation_report.h"
#include "netcompanion/run/companion_clock.h"
#include "netcompanion/run/companion_run.h"
#include "netcompanion/sntp/clock_setter.h"
#include "netcompanion/window/time_servers_page.h"
#include "netcompanion/sntp/time_sync.h"
#include "netcompanion/transfer/ftp_upload.h"
#include "netcompanion/window/links_page.h"
#include "netcompanion/window/k4_net3.h"
#include "netcompanion/window/report_print.h"
#include "platform/app/autostart_entry.h"
#include "platform/gui/kivo_application.h"
#include "platform/records/date_time.h"
#include "platform/rtl/kivo_exceptions.h"
#include "core/kivo4_settings.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace kivo::net {

namespace {

// Used both as the window title and as the title of the clock-step question.
const QString kCaption = QStringLiteral("KIVO 4 Net");

// A function-local static, created on first use and shared by the constructor's SetRunAtStart and
// every later toggle of the check box.
AutostartEntry& autostartEntry()
{
    static AutostartEntry entry(QStringLiteral("kivo4net.desktop"), QStringLiteral("KIVO 4 Net"),
                                QStringLiteral("Space weather, time servers and report uploads for KIVO 4"));
    return entry;
}

// Lets file names be appended directly: "/home/a/kivo" becomes "/home/a/kivo/". An empty folder
// stays empty, so the names are then used on their own.
QString withSeparator(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

} // namespace

TfrmKivoNet::TfrmKivoNet(TKivoNetStart start, QWidget* parent)
    : QMainWindow(parent)
    , userFolder_(withSeparator(start.UserFolder))
    , programFolder_(start.ProgramFolder)
    , standalone_(start.Standalone)
    , clockSetter_(std::move(start.ClockSetter))
    , useTray_(start.UseTray)
{
    // The menu font, the caption.
    setObjectName(QStringLiteral("frmKivoNet"));
    setFont(QApplication::font("QMenu"));
    setWindowTitle(kCaption);
    setWindowIcon(QIcon::fromTheme(QStringLiteral("kivo4")));

    // The time-server client, the kept UTC time.
    if (!clockSetter_)
        clockSetter_ = std::make_unique<TTimedatedClockSetter>();
    // Status texts from the time sync, the upload and the run all go to panel 1; whether they
    // reach the log is up to their sender.
    sync_ = new TTimeSync(*clockSetter_, this);
    sync_->setReceiveTimeout(500);
    // The sync hands over the step in seconds and a callback. The callback is answered later, once
    // the non-blocking question closes.
    sync_->setConfirmStep([this](double step, std::function<void(bool)> answer) { confirmStep(step, std::move(answer)); });
    connect(sync_, &TTimeSync::status, this, [this](const QString& text, bool logged) { ShowStatus(1, text, logged); });
    upload_ = new TFtpUpload(this);
    connect(upload_, &TFtpUpload::status, this, [this](const QString& text, bool logged) { ShowStatus(1, text, logged); });
    keptUtc_ = QDateTime::currentDateTimeUtc();

    // The order of these steps matters. The actions must exist before the pages, because the
    // Properties page copies acShowOnDesk's text and connects to it. makeMenus creates toolbar_,
    // which showSettings uses below. memLog_ and memReport_ must exist before AddLogLine and
    // ShowReport.
    makeActions();
    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("pcMain"));
    // Pages are added in TNetPage order because ShowPage and CurrentPage treat the stack index as
    // the page value, and ShowPage's action array follows the same order.
    pages_->addWidget(makeReportPage());
    pages_->addWidget(makePropertiesPage());
    timePage_ = new TTimeServersPage(servers_, *sync_, pages_);
    timePage_->setObjectName(QStringLiteral("tsTime"));
    pages_->addWidget(timePage_);
    pages_->addWidget(makeLogPage());
    linksPage_ = new TLinksPage(pages_);
    linksPage_->setObjectName(QStringLiteral("tsLinks"));
    // A hovered link's target is shown without being logged.
    connect(linksPage_, &TLinksPage::hovered, this, [this](const QString& target) { ShowStatus(1, target, false); });
    connect(linksPage_, &TLinksPage::status, this, [this](const QString& text, bool logged) { ShowStatus(1, text, logged); });
    pages_->addWidget(linksPage_);
    setCentralWidget(pages_);
    acSetTime = timePage_->setTimeAction();
    makeMenus();

    // Panel 0 holds the connection state at a fixed width; panel 1 takes the remaining width for
    // messages.
    panel0_ = new QLabel(this);
    panel0_->setObjectName(QStringLiteral("sbPanel0"));
    panel0_->setFixedWidth(100);
    panel1_ = new QLabel(this);
    panel1_->setObjectName(QStringLiteral("sbPanel1"));
    statusBar()->addWidget(panel0_);
    statusBar()->addWidget(panel1_, 1);
    // Wide enough at its first showing for the report's lines and a server's error ("Host ...
    // not found") beside the connection state; the position is not kept between starts.
    resize(sizeHint().expandedTo(QSize(kFirstWidth, kFirstHeight)));
    // Installed application-wide so that eventFilter sees tooltip events of every widget,
    // including the overlay's. It is removed in the destructor.
    qApp->installEventFilter(this);

    // The settings; defaults written when there are none that can be read.
    QString keptAs;
    // When the read fails, the message describes the failure, using keptAs as filled in by
    // ReadSettings, and defaults are written. If writing the defaults throws, the companion runs
    // on in-memory defaults and the message becomes the exception text.
    const TSettingsRead read = ReadSettings(userFolder_, config_, &keptAs);
    QString settingsMessage;
    if (read != TSettingsRead::Ok) {
        settingsMessage = SettingsReadMessage(read, userFolder_, keptAs);
        try {
            SetDefaultSettings(userFolder_, config_);
        } catch (const std::exception& e) {
            config_ = TKivoNetConfigRec();
            settingsMessage = QString::fromUtf8(e.what());
        }
    }

    // The time servers, the first selected.
    servers_.Load(userFolder_, programFolder_);

    // The last report.
    if (QFileInfo::exists(userFolder_ + TPropagationReport::kFileName))
        ShowReport(TPropagationReport::Load(userFolder_));

    // The settings on the Properties page; the autostart entry as they say.
    showSettings();
    // Makes the autostart entry match the stored setting at each start.
    SetRunAtStart(config_.LoadAtStart);
    // The window is not shown yet, so Hide is hidden and Open is offered; showEvent and hideEvent
    // swap the two from here on.
    acFileHide->setVisible(false);
    acShow->setVisible(true);

    // The e-mail address.
    {
        QString address;
        GetEMailAddress(address);
        // Guarded so that setText's textChanged does not write the address straight back through
        // SetEMailAddress.
        showingSettings_ = true;
        edEMailAddress_->setText(address);
        showingSettings_ = false;
    }

    // The log.
    log_.Load(userFolder_);
    // The empty line sets this run's lines apart from those of earlier runs loaded from the file.
    AddLogLine(QString());
    AddLogLine(QStringLiteral("Program Started"));
    if (!settingsMessage.isEmpty())
        AddLogLine(settingsMessage);

    // The start page; offline until the first tick.
    ShowPage(config_.startPage());
    // Stays until the clock sends its first connection state after AttachRun and Start.
    panel0_->setText(QStringLiteral("OffLine"));

    // The upload switches, the links.
    uploadSetup_ = LoadUploadSetup(start.Arguments);
    // The login is handed over even when both upload flags are off.
    upload_->setLogin(uploadSetup_.Login);
    for (const QString& message : uploadSetup_.Messages)
        AddLogLine(message);
    // The Links page exists only when the links file does; ShowPage falls back to Properties when
    // its action is hidden.
    const bool links = QFileInfo::exists(userFolder_ + QStringLiteral("kivolinks.txt"));
    acViewLinks->setVisible(links);
    if (links)
        linksPage_->Build(userFolder_);

    // Built after the actions, which the tray menu reuses.
    makeTray();

    // The overlay, where it was left; shown by a companion the user started.
    desk_ = new TfrmKnetDesk();
    // The overlay has no parent: it is a window of its own, deleted in the destructor. It is shown
    // only when the companion was started by the user.
    desk_->move(config_.DeskLeft, config_.DeskTop);
    if (config_.ShowOnDesktop && standalone_)
        desk_->show();
}

TfrmKivoNet::~TfrmKivoNet()
{
    // The filter is removed before the overlay goes, since eventFilter compares against desk_.
    qApp->removeEventFilter(this);
    delete desk_;
}

// Must be called before Start, which does nothing without clock_. The clock and the run both get
// this window as their host.
void TfrmKivoNet::AttachRun(ICompanionSteps& steps)
{
    clock_ = new TCompanionClock(*this, this);
    connect(clock_, &TCompanionClock::connectionState, this, [this](const QString& text) { ShowStatus(0, text, false); });
    connect(clock_, &TCompanionClock::statusCleared, panel1_, &QLabel::clear);
    connect(clock_, &TCompanionClock::deskTexts, this, [this](const QString& time, const QString& line) {
        desk_->SetDeskTime(time);
        desk_->SetDeskLine(line);
    });
    run_ = new TCompanionRun(steps, *this, clock_, this);
    connect(run_, &TCompanionRun::status, this, [this](const QString& text, bool logged) { ShowStatus(1, text, logged); });
    // Update Now is disabled while a run is going. At the end of a run, the wait cursor set by
    // updateNow is restored exactly once.
    connect(run_, &TCompanionRun::started, this, [this] { btnUpdatePropNow_->setEnabled(false); });
    connect(run_, &TCompanionRun::finished, this, [this] {
        btnUpdatePropNow_->setEnabled(true);
        if (waitCursor_) {
            waitCursor_ = false;
            QApplication::restoreOverrideCursor();
        }
    });
}

// A companion started by the session bus leaves its clock stopped and waits for its first update
// run to be requested.
void TfrmKivoNet::Start()
{
    // A companion the session bus started waits for its first update run.
    if (clock_ && standalone_)
        clock_->start();
}

// ---------------------------------------------------------------------------------------------
// The run's host

TRunSettings TfrmKivoNet::RunSettings() const
{
    // A copy of the current settings taken at the time of the call; later edits are seen only at
    // the next call.
    TRunSettings s;
    s.UpdatePropagation = config_.UpdatePropagation;
    s.SyncClock = config_.SyncClock;
    s.SyncInterval = config_.SyncInterval;
    s.UpdateOnlyIfConnected = config_.UpdateOnlyIfConnected;
    s.HangUp = config_.HangUp;
    s.LastPropagationUpdate = config_.lastPropagationUpdateUtc();
    s.LastClockSync = config_.lastClockSyncUtc();
    s.ShowOnDesktop = config_.ShowOnDesktop;
    s.ShowSeconds = config_.ShowSeconds;
    return s;
}

void TfrmKivoNet::SetLastPropagationUpdate(const QDateTime& utc)
{
    config_.setLastPropagationUpdateUtc(utc);
}

void TfrmKivoNet::SetLastClockSync(const QDateTime& utc)
{
    config_.setLastClockSyncUtc(utc);
}

void TfrmKivoNet::SetLastPropagationUpdateTime(const QDateTime& local)
{
    // Converted to local time before the day count, so a UTC argument is counted by the local
    // date.
    kivo::SetLastPropagationUpdateTime(records::toDayCount(local.toLocalTime()));
}

// ---------------------------------------------------------------------------------------------
// Status bar, log, report

void TfrmKivoNet::ShowStatus(int panel, const QString& text, bool log)
{
    // Any panel number other than 0 goes to panel 1.
    if (panel == 0) {
        // The connection is told every second; the same text repaints nothing.
        if (panel0_->text() != text)
            panel0_->setText(text);
    } else {
        panel1_->setText(text);
        // A text longer than the window is wide can still be read whole.
        panel1_->setToolTip(text);
        // After AttachRun, the clock is told each time panel 1 changes.
        if (clock_)
            clock_->StatusShown();
    }
    if (log)
        AddLogLine(text);
}

QString TfrmKivoNet::StatusText(int panel) const
{
    return panel == 0 ? panel0_->text() : panel1_->text();
}

void TfrmKivoNet::AddLogLine(const QString& text)
{
    // The time the line is written: the kept time stands still while an update run stops the
    // clock, and a run's lines would all carry the time it started.
    log_.AddLogLine(QDateTime::currentDateTimeUtc(), text);
    // The whole log text is rebuilt for every line added.
    refreshLog();
}

void TfrmKivoNet::refreshLog()
{
    memLog_->setPlainText(log_.lines().join(QLatin1Char('\n')));
}

void TfrmKivoNet::ShowReport(const QStringList& lines)
{
    // Kept as lines for printing and for the overlay's lines.
    report_ = lines;
    memReport_->setPlainText(lines.join(QLatin1Char('\n')));
    RefreshDeskLines();
}

void TfrmKivoNet::RefreshDeskLines()
{
    // An empty report leaves the earlier values and overlay lines in place.
    if (report_.isEmpty())
        return;
    values_ = TPropagationReport::Values(report_);
    // Recomputed each time a report is shown, using the note and the last update time from the
    // settings.
    deskLines_ = TPropagationReport::DeskLines(report_, GetGlobalHF(), config_.lastPropagationUpdateUtc(), config_.Note);
}

// ---------------------------------------------------------------------------------------------
// Actions, menus, pages

void TfrmKivoNet::makeActions()
{
    // The hint becomes both the tooltip and the status-bar tip; an empty hint leaves both unset.
    auto make = [this](QAction*& action, const char* name, const QString& caption, const QString& hint) {
        action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        if (!hint.isEmpty()) {
            action->setToolTip(hint);
            action->setStatusTip(hint);
        }
    };
    make(acViewReport, "acViewReport", QStringLiteral("Report"), QStringLiteral("View or Update Propagation Report"));
    make(acViewConfig, "acViewConfig", QStringLiteral("Properties"), QStringLiteral("View and Set Properties"));
    make(acViewTime, "acViewTime", QStringLiteral("Time Servers"), QStringLiteral("View and Set Time Servers"));
    make(acViewLog, "acViewLog", QStringLiteral("Log"), QStringLiteral("View Recent Logged Activities"));
    make(acViewLinks, "acViewLinks", QStringLiteral("Links"), QStringLiteral("View Browser Links"));
    make(acFileHide, "acFileHide", QStringLiteral("Hide"), QStringLiteral("Kivo Net runs in System Tray"));
    make(acFileExit, "acFileExit", QStringLiteral("Exit"), QStringLiteral("Close and Exit"));
    make(acShow, "acShow", QStringLiteral("Open"), QStringLiteral("Show Program"));
    make(acShowOnDesk, "acShowOnDesk", QStringLiteral("Show On Desktop"), QStringLiteral("Display Propagation Info on Destop"));
    make(acShowToolbar, "acShowToolbar", QStringLiteral("Show Toolbar"), QString());
    make(acPrint, "acPrint", QStringLiteral("Print"), QStringLiteral("Print the Propagation Report"));
    make(acHelpMain, "acHelpMain", QStringLiteral("KIVO Help"), QString());
    make(acHelpHints, "acHelpHints", QStringLiteral("Show Hints"), QStringLiteral("Toggle Hint Display"));
    make(acHelpAbout, "acHelpAbout", QStringLiteral("About"), QString());

    // A QActionGroup is exclusive by default, so exactly one page action stays checked.
    pageGroup_ = new QActionGroup(this);
    const std::pair<QAction*, TNetPage> pages[] = {
        {acViewReport, npReport}, {acViewConfig, npProperties}, {acViewTime, npTimeServers},
        {acViewLog, npLog}, {acViewLinks, npLinks}};
    for (const auto& [action, page] : pages) {
        action->setCheckable(true);
        pageGroup_->addAction(action);
        // The page is copied into the capture because structured bindings cannot be captured
        // directly before C++20.
        connect(action, &QAction::triggered, this, [this, page = page] { ShowPage(page); });
    }
    for (QAction* toggle : {acShowOnDesk, acShowToolbar, acHelpHints})
        toggle->setCheckable(true);
    connect(acShowOnDesk, &QAction::toggled, this, &TfrmKivoNet::toggleShowOnDesk);
    connect(acShowToolbar, &QAction::toggled, this, &TfrmKivoNet::toggleToolbar);
    connect(acHelpHints, &QAction::toggled, this, &TfrmKivoNet::toggleHints);
    // Hiding by command sets noClose_, so the close button then hides to the tray instead of
    // ending the companion.
    connect(acFileHide, &QAction::triggered, this, [this] {
        noClose_ = true;
        hide();
    });
    connect(acShow, &QAction::triggered, this, [this] {
        showNormal();
        raise();
        activateWindow();
    });
    // Exit clears noClose_ first, so closeEvent really closes.
    connect(acFileExit, &QAction::triggered, this, &TfrmKivoNet::Exit);
    connect(acPrint, &QAction::triggered, this, [this] { PrintReport(); });
    connect(acHelpAbout, &QAction::triggered, this, &TfrmKivoNet::about);
    connect(acHelpMain, &QAction::triggered, this, [this] { kivo::help::ShowHelpFor(this); });
}

void TfrmKivoNet::makeMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    file->addActions({acFileHide, acShow, acPrint});
    file->addSeparator();
    file->addAction(acFileExit);
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("mnuView"));
    view->addActions({acViewReport, acViewConfig, acViewTime, acViewLog, acViewLinks});
    view->addSeparator();
    view->addActions({acShowToolbar, acShowOnDesk});
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    help->addActions({acHelpMain, acHelpHints, acHelpAbout});

    // toolbar_ is created here; showSettings shows or hides it, so makeMenus must run before
    // showSettings.
    toolbar_ = addToolBar(QStringLiteral("Tool Bar"));
    toolbar_->setObjectName(QStringLiteral("tbMain"));
    toolbar_->setMovable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolbar_->addActions({acViewReport, acViewConfig, acViewTime, acViewLog, acViewLinks});
    // Kept so it can be hidden together with Print on the other pages.
    printSeparator_ = toolbar_->addSeparator();
    toolbar_->addAction(acPrint);
}

QWidget* TfrmKivoNet::makeReportPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tsReport"));
    auto* layout = new QVBoxLayout(page);
    memReport_ = new QPlainTextEdit(page);
    memReport_->setObjectName(QStringLiteral("memReport"));
    memReport_->setReadOnly(true);
    memReport_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // A fixed-pitch font keeps the report's columns aligned. PrintReport prints with this same
    // font.
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    memReport_->setFont(mono);
    layout->addWidget(memReport_);
    btnUpdatePropNow_ = new QPushButton(QStringLiteral("Update Now"), page);
    btnUpdatePropNow_->setObjectName(QStringLiteral("btnUpdatePropNow"));
    btnUpdatePropNow_->setToolTip(QStringLiteral("Connect to SEC and Update Propagation"));
    connect(btnUpdatePropNow_, &QPushButton::clicked, this, &TfrmKivoNet::updateNow);
    auto* row = new QHBoxLayout;
    row->addWidget(btnUpdatePropNow_);
    row->addStretch();
    layout->addLayout(row);
    return page;
}

QWidget* TfrmKivoNet::makePropertiesPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tsConfig"));
    auto* layout = new QVBoxLayout(page);
    // Every box made here sends toggled to propertyChanged, which rereads all of the boxes.
    auto check = [&](QCheckBox*& box, const char* name, const QString& caption) {
        box = new QCheckBox(caption, page);
        box->setObjectName(QString::fromLatin1(name));
        layout->addWidget(box);
        connect(box, &QCheckBox::toggled, this, &TfrmKivoNet::propertyChanged);
    };
    check(ckUpdateOnlyIfConnected_, "ckUpdateOnlyIfConnected", QStringLiteral("Update Only When Connected to Internet"));
    check(ckHangUp_, "ckHangUp", QStringLiteral("Hang Up When Using Dial-Up Networking"));
    check(ckUpdateProp_, "ckUpdateProp", QStringLiteral("Update Propagation Report"));
    check(ckUpdateTime_, "ckUpdateTime", QStringLiteral("Synchronize PC Clock with Time Standard"));
    cboTimeUpdate_ = new QComboBox(page);
    cboTimeUpdate_->setObjectName(QStringLiteral("cboTimeUpdate"));
    // The item index, 0 to 3, is what is stored as SyncInterval.
    cboTimeUpdate_->addItems({QStringLiteral("Every 10 minutes"), QStringLiteral("Every 20 minutes"),
                              QStringLiteral("Every 30 minutes"), QStringLiteral("Every Hour")});
    auto* intervalRow = new QHBoxLayout;
    intervalRow->addSpacing(20);
    intervalRow->addWidget(cboTimeUpdate_);
    intervalRow->addStretch();
    layout->addLayout(intervalRow);
    connect(cboTimeUpdate_, &QComboBox::currentIndexChanged, this, &TfrmKivoNet::propertyChanged);
    check(ckDisplayDDSeconds_, "ckDisplayDDSeconds", QStringLiteral("Display Seconds on Desktop"));
    // The overlay's check box is the action's.
    ckShowOnDesktop_ = new QCheckBox(acShowOnDesk->text(), page);
    ckShowOnDesktop_->setObjectName(QStringLiteral("ckShowOnDesktop"));
    layout->addWidget(ckShowOnDesktop_);
    connect(ckShowOnDesktop_, &QCheckBox::toggled, acShowOnDesk, &QAction::setChecked);
    connect(acShowOnDesk, &QAction::toggled, ckShowOnDesktop_, &QCheckBox::setChecked);
    check(ckLoadAtStart_, "ckLoadAtStart", QStringLiteral("Load KIVONet when Windows Starts"));
    // Besides propertyChanged, a user toggle also changes the autostart entry; a toggle made by
    // showSettings does not.
    connect(ckLoadAtStart_, &QCheckBox::toggled, this, [this](bool on) {
        if (!showingSettings_)
            SetRunAtStart(on);
    });
    layout->addSpacing(8);
    auto* mailLabel = new QLabel(QStringLiteral("SEC Propagation Server Password (Your E-Mail Address)"), page);
    layout->addWidget(mailLabel);
    edEMailAddress_ = new QLineEdit(page);
    edEMailAddress_->setObjectName(QStringLiteral("edEMailAddress"));
    mailLabel->setBuddy(edEMailAddress_);
    layout->addWidget(edEMailAddress_);
    // The address is stored on every edit.
    connect(edEMailAddress_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!showingSettings_)
            SetEMailAddress(text);
    });
    layout->addStretch();
    return page;
}

QWidget* TfrmKivoNet::makeLogPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tsLog"));
    auto* layout = new QVBoxLayout(page);
    memLog_ = new QPlainTextEdit(page);
    memLog_->setObjectName(QStringLiteral("memLog"));
    memLog_->setReadOnly(true);
    memLog_->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(memLog_);
    btnClearLog_ = new QPushButton(QStringLiteral("Clear Log"), page);
    btnClearLog_->setObjectName(QStringLiteral("btnClearLog"));
    btnClearLog_->setToolTip(QStringLiteral("Clear and Reset the Log"));
    connect(btnClearLog_, &QPushButton::clicked, this, [this] {
        log_.Clear();
        refreshLog();
    });
    auto* row = new QHBoxLayout;
    row->addWidget(btnClearLog_);
    row->addStretch();
    layout->addLayout(row);
    return page;
}

void TfrmKivoNet::makeTray()
{
    // "Always" uses a tray even when none is reported available; "Auto" uses one only when one is
    // available.
    const bool tray = useTray_ == TKivoNetStart::Tray::Always
        || (useTray_ == TKivoNetStart::Tray::Auto && QSystemTrayIcon::isSystemTrayAvailable());
    if (!tray) {
        // Without a tray the window is an ordinary one: its close button ends the companion.
        noClose_ = false;
        return;
    }
    auto* pop = new QMenu(this);
    pop->setObjectName(QStringLiteral("popTray"));
    pop->addActions({acShow, acFileHide, acShowOnDesk, acHelpAbout, acFileExit});
    tray_ = new QSystemTrayIcon(windowIcon(), this);
    tray_->setObjectName(QStringLiteral("tray"));
    tray_->setToolTip(QStringLiteral("KIVO Net"));
    tray_->setContextMenu(pop);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            acShow->trigger();
    });
    tray_->show();
}

void TfrmKivoNet::showSettings()
{
    showingSettings_ = true;
    ckUpdateOnlyIfConnected_->setChecked(config_.UpdateOnlyIfConnected);
    ckHangUp_->setChecked(config_.HangUp);
    ckUpdateProp_->setChecked(config_.UpdatePropagation);
    ckUpdateTime_->setChecked(config_.SyncClock);
    // A stored interval outside 0 to 3 is shown as siEveryHour; for example, a stored 7 selects
    // that item.
    cboTimeUpdate_->setCurrentIndex(config_.SyncInterval >= 0 && config_.SyncInterval <= 3 ? config_.SyncInterval : siEveryHour);
    ckDisplayDDSeconds_->setChecked(config_.ShowSeconds);
    ckLoadAtStart_->setChecked(config_.LoadAtStart);
    acShowOnDesk->setChecked(config_.ShowOnDesktop);
    ckShowOnDesktop_->setChecked(config_.ShowOnDesktop);
    acShowToolbar->setChecked(config_.ShowToolbar);
    toolbar_->setVisible(config_.ShowToolbar);
    acHelpHints->setChecked(config_.ShowHints);
    showingSettings_ = false;
    // Done after the guard ends: the hang-up box is offered only when updates are not limited to
    // times of connection, and the interval only when the clock is synchronized.
    ckHangUp_->setVisible(!config_.UpdateOnlyIfConnected);
    cboTimeUpdate_->setVisible(config_.SyncClock);
}

void TfrmKivoNet::propertyChanged()
{
    if (showingSettings_)
        return;
    config_.UpdateOnlyIfConnected = ckUpdateOnlyIfConnected_->isChecked();
    config_.HangUp = ckHangUp_->isChecked();
    config_.UpdatePropagation = ckUpdateProp_->isChecked();
    config_.SyncClock = ckUpdateTime_->isChecked();
    // The interval is stored as the selected item's index.
    config_.SyncInterval = cboTimeUpdate_->currentIndex();
    config_.ShowSeconds = ckDisplayDDSeconds_->isChecked();
    // Set here from the box; SetRunAtStart then changes the entry and sets it again only if that
    // change does not throw.
    config_.LoadAtStart = ckLoadAtStart_->isChecked();
    ckHangUp_->setVisible(!config_.UpdateOnlyIfConnected);
    cboTimeUpdate_->setVisible(config_.SyncClock);
}

void TfrmKivoNet::ShowPage(TNetPage page)
{
    // When the links file is missing, a request for the Links page shows Properties instead.
    if (page == npLinks && !acViewLinks->isVisible())
        page = npProperties;
    pages_->setCurrentIndex(page);
    const QAction* actions[] = {acViewReport, acViewConfig, acViewTime, acViewLog, acViewLinks};
    const_cast<QAction*>(actions[page])->setChecked(true);
    // Print belongs to the report.
    acPrint->setVisible(page == npReport);
    printSeparator_->setVisible(page == npReport);
}

TNetPage TfrmKivoNet::CurrentPage() const
{
    return static_cast<TNetPage>(pages_->currentIndex());
}

// ---------------------------------------------------------------------------------------------
// Toggles and commands

void TfrmKivoNet::toggleShowOnDesk(bool on)
{
    // Edits made by showSettings are ignored, so showSettings neither stores this value nor shows
    // or hides the overlay.
    if (showingSettings_)
        return;
    config_.ShowOnDesktop = on;
    // desk_ is created last in the constructor.
    if (!desk_)
        return;
    desk_->setVisible(on);
}

void TfrmKivoNet::toggleToolbar(bool on)
{
    if (showingSettings_)
        return;
    config_.ShowToolbar = on;
    toolbar_->setVisible(on);
}

void TfrmKivoNet::toggleHints(bool on)
{
    if (showingSettings_)
        return;
    config_.ShowHints = on;
}

bool TfrmKivoNet::eventFilter(QObject* watched, QEvent* event)
{
    // "Show Hints" off: no tool tips in the companion's windows.
    if (event->type() == QEvent::ToolTip && !config_.ShowHints) {
        // Returning true swallows the tooltip for widgets in this window or the overlay. Windows
        // of their own, such as message boxes, keep theirs.
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && (widget->window() == this || widget->window() == desk_))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmKivoNet::updateNow()
{
    // Without an attached run, the button does nothing.
    if (!run_)
        return;
    // waitCursor_ makes repeated clicks push the override cursor only once, matching the single
    // restore when the run finishes.
    if (!waitCursor_) {
        waitCursor_ = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    run_->UpdatePropNow();
}

void TfrmKivoNet::SetRunAtStart(bool on)
{
    try {
        AutostartEntry& entry = autostartEntry();
        // The entry is enabled only when it is not enabled already, and removed only when its file
        // exists. config_ is updated only when neither step throws; a failure is shown and logged
        // instead.
        if (on && !entry.enabled())
            entry.enable(QCoreApplication::applicationFilePath());
        else if (!on && QFileInfo::exists(entry.path()))
            entry.disable();
        config_.LoadAtStart = on;
    } catch (const std::exception& e) {
        ShowStatus(1, QString::fromUtf8(e.what()), true);
    }
}

// Without a printer argument, a high-resolution printer is made for this call and freed on return.
void TfrmKivoNet::PrintReport(QPrinter* printer)
{
    ShowStatus(1, QStringLiteral("Printing Propagation Report ..."), false);
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = own.get();
    }
    if (!PrintReportLines(report_, memReport_->font(), *printer))
        ShowStatus(1, QStringLiteral("Error Printing Text"), true);
}

void TfrmKivoNet::about()
{
    QMessageBox* box = new QMessageBox(QMessageBox::Information, QStringLiteral("About KIVO Net"),
                                       QStringLiteral("KIVO 4 Net\nVersion %1").arg(QCoreApplication::applicationVersion()),
                                       QMessageBox::Ok, this);
    // Deleted on close and opened without blocking, so the window's event loop goes on.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TfrmKivoNet::confirmStep(double stepSeconds, std::function<void(bool)> answer)
{
    // The step is rounded to whole seconds: 12.6 shows as 13, and -0.4 shows as 0.
    auto* box = new QMessageBox(QMessageBox::Question, kCaption,
                                QStringLiteral("The time server's time differs from this computer's clock by %1 seconds.\n"
                                               "Set the clock anyway?")
                                    .arg(std::llround(stepSeconds)),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("dlgConfirmStep"));
    // No is the default, so pressing Enter leaves the clock as it is.
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // The callback gets true only when Yes was clicked; closing the box any other way answers
    // false.
    connect(box, &QMessageBox::finished, this, [box, answer = std::move(answer)](int) {
        answer(box->clickedButton() == box->button(QMessageBox::Yes));
    });
    box->open();
}

// ---------------------------------------------------------------------------------------------
// Hide, show and close

void TfrmKivoNet::showEvent(QShowEvent* event)
{
    // The File menu and the tray offer Hide while the window is shown and Open while it is hidden.
    acFileHide->setVisible(true);
    acShow->setVisible(false);
    QMainWindow::showEvent(event);
}

void TfrmKivoNet::hideEvent(QHideEvent* event)
{
    acFileHide->setVisible(false);
    acShow->setVisible(true);
    QMainWindow::hideEvent(event);
}

void TfrmKivoNet::Exit()
{
    noClose_ = false;
    close();
}

void TfrmKivoNet::closeEvent(QCloseEvent* event)
{
    // Once closed, any later close request is accepted without saving a second time.
    if (closed_) {
        event->accept();
        return;
    }
    // Hiding happens only when there is a tray to bring the window back from.
    if (noClose_ && tray_) {
        // The close button hides the window to the tray; the companion goes on.
        event->ignore();
        hide();
        return;
    }
    // closing is emitted before anything is saved, and closed only after the event is accepted.
    emit closing();
    closeSteps();
    closed_ = true;
    event->accept();
    emit closed();
}

// Each step is caught on its own, so a failed step does not stop the steps after it.
void TfrmKivoNet::saveStep(const char* what, const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        // The companion still ends; the user hears what was not saved.
        qWarning("kivo4net: %s: %s", what, e.what());
        // The application's error handler is used only when a KivoApplication instance exists.
        if (auto* app = KivoApplication::instance())
            app->handleError(e);
    }
}

void TfrmKivoNet::closeSteps()
{
    // The clock is stopped first, so no tick runs while the settings are being written.
    if (clock_)
        clock_->stop();
    config_.WindowLeft = x();
    config_.WindowTop = y();
    config_.Closed = true;
    // The overlay's position is read before it is closed.
    config_.DeskLeft = desk_->x();
    config_.DeskTop = desk_->y();
    desk_->close();
    config_.StartPage = CurrentPage();
    saveStep("settings", [this] { WriteSettings(userFolder_, config_); });
    saveStep("time servers", [this] {
        QString error;
        // A failed save reports only false, so it is turned into an exception to go through
        // saveStep's reporting.
        if (!servers_.Save(userFolder_, &error))
            throw InOutError(error);
    });
    // Written before the log is saved, so this line reaches the file.
    AddLogLine(QStringLiteral("Program Closed"));
    saveStep("log", [this] { log_.Save(userFolder_); });
    if (tray_)
        tray_->hide();
}

} // namespace kivo::net

#include "moc_k4_net1.cpp"
