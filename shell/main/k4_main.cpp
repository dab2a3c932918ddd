#include "shell/main/k4_main.h"

#include "shell/bases/DockForm.h"
#include "shell/bases/MDIChildForm.h"
#include "shell/common/k4_errlog.h"
#include "shell/common/k4_handler_guard.h"
#include "shell/bases/k4_main_docking.h"
#include "shell/main/k4_mainconfig_file.h"
#include "shell/main/k4_data_wizard.h"
#include "shell/main/k4_program_update.h"
#include "shell/bases/k4_radio_messages.h"
#include "shell/radio/radio_connection.h"
#include "shell/bases/k4_recent_databases.h"
#include "shell/propagation/k4_main_propagation.h"
#include "shell/bases/k4_prop_report.h"
#include "shell/main/k4_recorder_requests.h"
#include "shell/propagation/k4_space_weather.h"
#include "shell/main/kivo4_about.h"
#include "core/shipped_plugins.h"
#include "shell/rxsetup/k4_rx_setup.h"
#include "core/kivo4_folders.h"
#include "core/kivo4_settings.h"
#include "platform/gui/kivo_application.h"
#include "platform/gui/window_buffer.h"
#include "platform/help/help_commands.h"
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
#include <QShortcut>
#include <QKeyEvent>
#include <QWheelEvent>

#include <cstdlib>
#include <QScreen>
#include <QStatusBar>

#include <utility>


using namespace kivo;
using namespace kivo::shell;

namespace {

TKIVO4MF* g_mainWindow = nullptr;

constexpr int kStartupDelayMs = 1000;
constexpr int kDeferredTuneMs = 120;
constexpr int kShutdownDelayMs = 400;
constexpr int kReopenPauseMs = 100;

// The status bar's panels, in pixels; panel 0 is not written.
constexpr std::array<int, 4> kPanelWidths{200, 40, 50, 50};

// The tool windows by their saved names (the first ten characters of their component names).
const std::array<const char*, TKIVO4MF::ToolSlotCount> kToolWindowNames{
    "frmStatus", "frmRadio1", "frmRadio2", "frmMap", "frmProp",
    "frmPlaces", "frmAudio", "frmProfile", "frmRecorde", "frmBeac",
};

// The present UTC time as a day count.
double nowDayCount()
{
    return records::toDayCount(QDateTime::currentDateTimeUtc());
}

QString withSeparator(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

} // namespace

// ================================================================ errors of the start and the shutdown

void TKIVO4MF::startStep(const QString& where, const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        report(e, where);
    }
}

namespace {

// Holds back the error boxes of the application while it lives and shows them, in their order,
// once it is gone: a box's event loop would otherwise run (and other programs of the suite wait
// for the settings file) while a batch of settings writes holds the file.
class HeldErrorBoxes {
public:
    HeldErrorBoxes()
        : app_(kivo::KivoApplication::instance())
        , presenter_(app_ ? app_->errorPresenter() : kivo::KivoApplication::ErrorPresenter())
    {
        if (presenter_)
            app_->setErrorPresenter([this](const QString& className, const QString& message) { held_.append({className, message}); });
    }
    ~HeldErrorBoxes() { release(); }
    HeldErrorBoxes(const HeldErrorBoxes&) = delete;
    HeldErrorBoxes& operator=(const HeldErrorBoxes&) = delete;

    // The application's own boxes again; `first` is shown before the held ones.
    void release(const std::function<void()>& first = {})
    {
        const auto presenter = std::exchange(presenter_, {});
        if (presenter)
            app_->setErrorPresenter(presenter);
        if (first)
            first();
        for (const auto& [className, message] : std::exchange(held_, {}))
            presenter(className, message);
    }

private:
    kivo::KivoApplication* app_;
    kivo::KivoApplication::ErrorPresenter presenter_;
    QList<std::pair<QString, QString>> held_;
};

} // namespace

void TKIVO4MF::batchedSteps(const std::function<void()>& steps)
{
    HeldErrorBoxes boxes;
    bool stored = true;
    {
        kivo::registry::WriteBatch batch(kivo::registry::Registry::currentUser());
        steps();
        stored = batch.store();
    }
    boxes.release([&] {
        if (!stored)
            report(kivo::registry::RegistryWriteError(QStringLiteral("Failed to set data for the settings of the start")),
                   QStringLiteral("FormCreate"));
    });
}

void TKIVO4MF::report(const std::exception& e, const QString& where)
{
    // Until "/errlog" has had its chance to open the activity log, what is told is kept for it.
    if (keepForLog_ && !TfrmErrLog::instance()) {
        const ErrorDescription d = describeError(e);
        toldBeforeLog_ << QStringLiteral("%1: %2: %3").arg(where, d.className, d.message);
    }
    ReportCaughtError(e, where, TErrorReport::Show);
}

bool IsRemoteRadioName(const QString& name)
{
    return kivo::radio::ConnectionKindOf(name) != kivo::radio::TConnectionKind::Local;
}

TRadioCommandState RadioCommandState(const std::optional<kivo::radio::TReceiverEntry>& entry, bool online)
{
    TRadioCommandState s;
    if (!entry)
        return s;
    s.visible = true;
    s.entry = *entry;
    s.caption = entry->Name;
    s.remote = IsRemoteRadioName(entry->Name);
    s.enabled = !s.remote || online;
    return s;
}

// ================================================================ creation

TKIVO4MF::TKIVO4MF(QWidget* parent)
    : TKIVO4MF(QCoreApplication::arguments(), parent)
{
}

TKIVO4MF::TKIVO4MF(const QStringList& arguments, QWidget* parent)
    : TKIVO4MF(arguments, {}, parent)
{
}

TKIVO4MF::TKIVO4MF(const QStringList& arguments, std::function<void()> alsoStore, QWidget* parent)
    : QMainWindow(parent)
    , alsoStore_(std::move(alsoStore))
{
    g_mainWindow = this;
    setCurrent(this);
    buildWindow();
    startStep(QStringLiteral("FormCreate"), [this, &arguments] { FormCreate(arguments); });
    // Whatever failed, the window completes its start-up and its clock runs.
    if (!startupTimer_->isActive() && !startupCompleted_)
        startupTimer_->start();
    if (!clock_->isActive())
        clock_->start();
}

TKIVO4MF::~TKIVO4MF()
{
    FormDestroy();
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
    if (current() == this)
        setCurrent(nullptr);
}

TKIVO4MF* TKIVO4MF::instance()
{
    return g_mainWindow;
}

QMetaObject::Connection TKIVO4MF::whenClockTicked(QObject* context, std::function<void()> handler)
{
    return connect(this, &TKIVO4MF::clockTicked, context, std::move(handler));
}

QMetaObject::Connection TKIVO4MF::whenUtcMinuteChanged(QObject* context, std::function<void()> handler)
{
    return connect(this, &TKIVO4MF::utcMinuteChanged, context, std::move(handler));
}

QMetaObject::Connection TKIVO4MF::whenRadioWindowsChanged(QObject* context, std::function<void()> handler)
{
    return connect(this, &TKIVO4MF::radioWindowsChanged, context, std::move(handler));
}

QMetaObject::Connection TKIVO4MF::whenOnlineChecked(QObject* context, std::function<void(bool)> handler)
{
    return connect(this, &TKIVO4MF::onlineChecked, context, std::move(handler));
}

QMetaObject::Connection TKIVO4MF::whenRadioFrequencyChanged(QObject* context, std::function<void(int, int)> handler)
{
    return connect(this, &TKIVO4MF::radioFrequencyChanged, context, std::move(handler));
}

QMetaObject::Connection TKIVO4MF::whenDatabaseAudioChanged(QObject* context, std::function<void(bool)> handler)
{
    return connect(this, &TKIVO4MF::databaseAudioChanged, context, std::move(handler));
}

QMetaObject::Connection TKIVO4MF::whenMapPlacePicked(
    QObject* context, std::function<void(const kivo::shell::TPlaceRec&, Qt::KeyboardModifiers)> handler)
{
    return connect(this, &TKIVO4MF::mapPlacePicked, context, std::move(handler));
}

void TKIVO4MF::setOnline(bool online, bool modem)
{
    online_ = online;
    modem_ = modem;
}

TDockableForm* TKIVO4MF::toolWindow(int slot) const
{
    return slot >= 0 && slot < ToolSlotCount ? toolWindows_[slot].data() : nullptr;
}

void TKIVO4MF::setToolWindow(int slot, TDockableForm* form)
{
    if (slot >= 0 && slot < ToolSlotCount)
        toolWindows_[slot] = form;
}

const TRadioCommandState& TKIVO4MF::radio(int slot) const
{
    static const TRadioCommandState none;
    return slot == 1 || slot == 2 ? radios_[slot - 1] : none;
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
    radioMessages_ = new TRadioMessages(this);
    connectMessages();
    onlineCheck_ = std::make_unique<TCheckOnline>([this](const TOnlineCheckResult& r) {
        RunGuarded(QStringLiteral("CheckOnlineDone"), TErrorReport::Log, [this, &r] { CheckOnlineDone(r); });
    });
    updaterSwap_ = std::make_unique<TCheckNewUpdateExe>([](const TUpdaterSwapResult& r) {
        // Told in the log: the next start tries again.
        if (r.swap == TUpdaterSwap::Failed)
            LogText(QStringLiteral("Program updater not replaced: ") + r.error);
    });
    dataWizard_ = new TDataWizardClient(radioMessages_, this);
    connect(dataWizard_, &TDataWizardClient::failed, this, [this](const QString& message) {
        ReportCaughtError(InOutError(message), QStringLiteral("acNewData"), TErrorReport::Show);
    });
    // Reached on the bus by name: the program updater closes the window before it replaces
    // files. As with the user's close, not before the window is up nor while a dialog waits for
    // an answer (the first run's quick start among them): the updater is told so, and replaces
    // nothing.
    const auto canClose = [this] { return startupCompleted_ && !QApplication::activeModalWidget(); };
    dataWizard_->setCanClose(canClose);
    connect(dataWizard_, &TDataWizardClient::closeRequested, this, [this, canClose] {
        if (canClose())
            close();
    });
    dataWizard_->Publish();
    propagation_ = new TMainPropagation(config_, currentTime_, this);
    updateChecks_.setPropagationUpdateCommand([this] { propagation_->PropUpdate(); });
    // A companion the user started announces its new values.
    propagation_->ListenToCompanion();
    mru_ = std::make_unique<RecentDatabases>([](const QByteArray& data) { SetMRUData(data); },
                                             [](const QString& path) { return QFileInfo::exists(path); });
    updateChecks_.setProgramUpdateCommand([this] { WebUpdate(false); });
    updateChecks_.setConfirm([this](const QString& question) {
        return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    });
    buildMenus();
    buildStatusBar();
    // Keys typed in any window of the program pass here before the focused control.
    qApp->installEventFilter(this);
    startupTimer_ = new QTimer(this);
    startupTimer_->setSingleShot(true);
    startupTimer_->setInterval(kStartupDelayMs);
    connect(startupTimer_, &QTimer::timeout, this, &TKIVO4MF::CompleteStartup);
    // The clock ticks on each new second, on a wake-up the program has anyway when a receiver's
    // poll gives one.
    clock_ = new kivo::SecondClock(this);
    connect(clock_, &kivo::SecondClock::ticked, this, &TKIVO4MF::ClockTick);
    updateRadioClock_ = new QTimer(this);
    updateRadioClock_->setObjectName(QStringLiteral("TUpdateRadioClock"));
    updateRadioClock_->setInterval(kDeferredTuneMs);
    updateRadioClock_->setSingleShot(true);
    tuneTimer_ = std::make_unique<TQTimerTuneTimer>(*updateRadioClock_);
    deferredTune_ = std::make_unique<TDeferredTune>(*tuneTimer_);
    connect(updateRadioClock_, &QTimer::timeout, this, [this] {
        RunGuarded(QStringLiteral("UpdateRadioClockTimer"), TErrorReport::Log, [this] { deferredTune_->Fire(); });
    });
    recorderRequests_ = std::make_unique<TMainRecorderRequests>(*this);
    resize(1024, 700);
}

void TKIVO4MF::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("mnuMain"));

    QMenu* file = bar->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    acNewData_ = file->addAction(tr("&New"));
    acNewData_->setObjectName(QStringLiteral("acNewData"));
    connect(acNewData_, &QAction::triggered, this, [this] {
        RunGuarded(QStringLiteral("acNewData"), TErrorReport::Show, [this] { NewData(); });
    });
    reopenMenu_ = new TRecentDatabasesMenu(file, *mru_, this);
    connect(reopenMenu_, &TRecentDatabasesMenu::reopenRequested, this, [this](int number) {
        RunGuarded(QStringLiteral("mnuMRU1Click"), TErrorReport::Show, [this, number] { mnuMRU1Click(number); });
    });
    acCloseData_ = file->addAction(tr("&Close"));
    acCloseData_->setObjectName(QStringLiteral("acCloseData"));
    connect(acCloseData_, &QAction::triggered, this, [this] {
        RunGuarded(QStringLiteral("acCloseData"), TErrorReport::Show, [this] {
            if (QMdiSubWindow* sub = mdi_->activeSubWindow())
                sub->close();
        });
    });
    file->addSeparator();
    acExit_ = file->addAction(tr("E&xit"));
    acExit_->setObjectName(QStringLiteral("acExit"));
    connect(acExit_, &QAction::triggered, this, [this] {
        RunGuarded(QStringLiteral("acExit"), TErrorReport::Show, [this] { close(); });
    });

    // The tool windows' commands; a window that does not exist yet has no command here.
    QMenu* radio = bar->addMenu(tr("&View"));
    radio->setObjectName(QStringLiteral("mnuView"));
    acRadio1_ = radio->addAction(tr("Radio &1"));
    acRadio1_->setObjectName(QStringLiteral("acRadio1"));
    acRadio1_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    acRadio2_ = radio->addAction(tr("Radio &2"));
    acRadio2_->setObjectName(QStringLiteral("acRadio2"));
    acRadio2_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));
    // A slot without a receiver leads to the set-up wizard.
    connect(acRadio1_, &QAction::triggered, this, [this] { radios_[0].visible ? runToolCommand(slotRadio1) : RunReceiverSetup(1); });
    connect(acRadio2_, &QAction::triggered, this, [this] { radios_[1].visible ? runToolCommand(slotRadio2) : RunReceiverSetup(2); });
    radio->addSeparator();
    acRecorder_ = radio->addAction(tr("Recorder"));
    acRecorder_->setObjectName(QStringLiteral("acRecorder"));
    acRecorder_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F9));
    // The beacon window cannot be opened from here: nothing shows or enables its command.
    acBeacons_ = radio->addAction(tr("Beacons"));
    acBeacons_->setObjectName(QStringLiteral("acBeacons"));
    acBeacons_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F10));
    acBeacons_->setEnabled(false);
    connect(acBeacons_, &QAction::triggered, this, [this] { runToolCommand(slotBeacons); });
    acRecordNow_ = radio->addAction(tr("Record Now"));
    acRecordNow_->setObjectName(QStringLiteral("acRecordNow"));
    acRecordNow_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F9));
    for (QAction* a : {acRadio1_, acRadio2_, acRecorder_, acBeacons_, acRecordNow_})
        a->setVisible(false);
    radio->addSeparator();
    acPropReport_ = radio->addAction(tr("Propagation"));
    acPropReport_->setObjectName(QStringLiteral("acPropReport"));
    acPropReport_->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F12));
    connect(acPropReport_, &QAction::triggered, this, [this] {
        RunGuarded(QStringLiteral("acPropReport"), TErrorReport::Show,
                   [this] { kivo::shell::ShowPropagationReport(this, userFolder_); });
    });
    radio->addSeparator();
    acRxSetup_ = radio->addAction(tr("Receiver &Set-up..."));
    acRxSetup_->setObjectName(QStringLiteral("acRxSetup"));
    connect(acRxSetup_, &QAction::triggered, this, [this] { RunReceiverSetup(); });

    buildRecallMenu(bar);

    mnuMainWindow_ = bar->addMenu(tr("&Window"));
    mnuMainWindow_->setObjectName(QStringLiteral("mnuMainWindow"));
    connect(mnuMainWindow_, &QMenu::aboutToShow, this, [this] {
        RunGuarded(QStringLiteral("mnuMainWindow"), TErrorReport::Show, [this] { buildWindowMenu(); });
    });

    QMenu* help = bar->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    // The manual opens at the page of the window in front: a database window, else the main one.
    const auto helpCaller = [this]() -> QWidget* {
        QMdiSubWindow* front = mdi_->activeSubWindow();
        return front && front->widget() ? front->widget() : this;
    };
    QAction* acHelpSearch = help->addAction(tr("KIVO &Topic Search"));
    acHelpSearch->setObjectName(QStringLiteral("acHelpSearch"));
    connect(acHelpSearch, &QAction::triggered, this, [helpCaller] { kivo::help::ShowHelpSearch(helpCaller()); });
    QAction* acHelpContents = help->addAction(tr("KIVO &Contents"));
    acHelpContents->setObjectName(QStringLiteral("acHelpContents"));
    connect(acHelpContents, &QAction::triggered, this, [helpCaller] { kivo::help::ShowHelpContents(helpCaller()); });
    help->addSeparator();
    // F1 anywhere in the program: the page of the window or dialog the focus is in.
    auto* helpKey = new QShortcut(QKeySequence::HelpContents, this);
    helpKey->setObjectName(QStringLiteral("scHelp"));
    helpKey->setContext(Qt::ApplicationShortcut);
    connect(helpKey, &QShortcut::activated, this, [this] {
        QWidget* focus = QApplication::focusWidget();
        kivo::help::ShowHelpFor(focus ? focus : QApplication::activeWindow() ? QApplication::activeWindow() : this);
    });
    // Offered while the settings take the companion's values.
    acPropUpdate_ = help->addAction(tr("&Propagation Update"));
    acPropUpdate_->setObjectName(QStringLiteral("acPropUpdate"));
    connect(acPropUpdate_, &QAction::triggered, this, [this] {
        RunGuarded(QStringLiteral("acPropUpdate"), TErrorReport::Show, [this] { propagation_->PropUpdate(); });
    });
    connect(help, &QMenu::aboutToShow, this, [this] { acPropUpdate_->setVisible(config_.UseCompanionValues); });
    acWebUpdate_ = help->addAction(tr("Program Update"));
    acWebUpdate_->setObjectName(QStringLiteral("acWebUpdate"));
    connect(acWebUpdate_, &QAction::triggered, this, [this] {
        RunGuarded(QStringLiteral("acWebUpdate"), TErrorReport::Show, [this] { WebUpdate(true); });
    });
    help->addSeparator();
    acErrorLog_ = help->addAction(tr("Log Program Activities"));
    acErrorLog_->setObjectName(QStringLiteral("acErrorLog"));
    acErrorLog_->setCheckable(true);
    connect(acErrorLog_, &QAction::triggered, this, [this](bool open) {
        RunGuarded(QStringLiteral("acErrorLog"), TErrorReport::Show, [this, open] { acErrorLogExecute(open); });
        // The check mark says whether the log is open, whatever happened.
        acErrorLog_->setChecked(TfrmErrLog::instance() != nullptr);
    });
    acErrorLogSend_ = help->addAction(tr("Send Activity Log"));
    acErrorLogSend_->setObjectName(QStringLiteral("acErrorLogSend"));
    connect(acErrorLogSend_, &QAction::triggered, this, [this] {
        RunGuarded(QStringLiteral("acErrorLogSend"), TErrorReport::Show, [this] { SendActivityLog(this, userFolder_); });
    });
    help->addSeparator();
    acAbout_ = help->addAction(tr("&About"));
    acAbout_->setObjectName(QStringLiteral("acAbout"));
    connect(acAbout_, &QAction::triggered, this, [this] {
        RunGuarded(QStringLiteral("acAbout"), TErrorReport::Show, [this] { ShowAbout(); });
    });
}

void TKIVO4MF::buildRecallMenu(QMenuBar* bar)
{
    mnuMainRecall_ = bar->addMenu(tr("R&ecall"));
    mnuMainRecall_->setObjectName(QStringLiteral("mnuMainRecall"));
    // Hidden until a radio leaves a frequency to recall: an empty menu offers only Clear.
    mnuMainRecall_->menuAction()->setVisible(false);
    for (int n = 1; n <= TRecallList::Capacity; ++n) {
        QAction* item = mnuMainRecall_->addAction(QString());
        item->setObjectName(QStringLiteral("mnuMainRecall%1").arg(n));
        item->setVisible(false);
        connect(item, &QAction::triggered, this, [this, n] {
            RunGuarded(QStringLiteral("mnuMainRecallClick"), TErrorReport::Show, [this, n] { RecallItem(n); });
        });
        mnuMainRecallItems_[n - 1] = item;
    }
    mnuMainRecall_->addSeparator();
    mnuMainRecallClear_ = mnuMainRecall_->addAction(tr("Clear"));
    mnuMainRecallClear_->setObjectName(QStringLiteral("mnuMainRecallClear"));
    connect(mnuMainRecallClear_, &QAction::triggered, this, [this] {
        RunGuarded(QStringLiteral("mnuMainRecallClear"), TErrorReport::Show, [this] { ClearRecall(); });
    });
}

QAction* TKIVO4MF::mnuMainRecallItem(int n) const
{
    return n >= 1 && n <= TRecallList::Capacity ? mnuMainRecallItems_[n - 1] : nullptr;
}

void TKIVO4MF::BuildRecallMenu()
{
    const QList<TRecallData>& entries = recall_.entries();
    for (int n = 1; n <= TRecallList::Capacity; ++n) {
        const QString caption = n <= entries.size() ? RecallCaption(n, entries[n - 1].Hz) : QString();
        mnuMainRecallItems_[n - 1]->setText(caption);
        mnuMainRecallItems_[n - 1]->setVisible(!caption.isEmpty());
    }
    mnuMainRecall_->menuAction()->setVisible(!entries.isEmpty());
}

// ================================================================ keys and wheel

bool TKIVO4MF::radioTakesInput(const QWidget* focus) const
{
    if (currentRadio_ == 0 || !radioKeyCommand_)
        return false;
    // A dialog, an open menu or the menu bar walked with the keyboard has the keys to itself.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget() || qobject_cast<const QMenuBar*>(focus))
        return false;
    if (KeepsKeys(focus))
        return false;
    // A control that takes text (an edit, a spin box, an editable list) keeps its keys.
    return !(focus && focus->testAttribute(Qt::WA_InputMethodEnabled));
}

bool TKIVO4MF::passToRadio(const TRadioKey& key)
{
    bool passed = false;
    RunGuarded(QStringLiteral("FormShortCut"), TErrorReport::Log,
               [&] { passed = radioKeyCommand_(currentRadio_, key); });
    return passed;
}

bool TKIVO4MF::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    QWidget* focus = QApplication::focusWidget();
    // Once, where the key arrives first: the focused control, or the active window without one.
    QObject* first = focus ? static_cast<QObject*>(focus) : static_cast<QObject*>(QApplication::activeWindow());
    if (watched != first || !radioTakesInput(focus))
        return QMainWindow::eventFilter(watched, event);
    const auto* k = static_cast<QKeyEvent*>(event);
    const std::optional<TRadioKey> key = RadioKeyFor(k->key(), k->modifiers(), k->text(), decimalSeparator_);
    if (key && passToRadio(*key))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

void TKIVO4MF::wheelEvent(QWheelEvent* event)
{
    if (!radioTakesInput(QApplication::focusWidget())) {
        QMainWindow::wheelEvent(event);
        return;
    }
    event->accept();
    const int notches = wheel_.Add(event->angleDelta().y());
    for (int i = 0; i < std::abs(notches); ++i)
        if (!passToRadio(TRadioKey{QChar(), notches < 0 ? Qt::Key_Left : Qt::Key_Right, false}))
            break;
}

void TKIVO4MF::buildWindowMenu()
{
    mnuMainWindow_->clear();
    mnuMainWindow_->addAction(tr("&Cascade"), mdi_, &QMdiArea::cascadeSubWindows);
    mnuMainWindow_->addAction(tr("&Tile"), mdi_, &QMdiArea::tileSubWindows);
    const QList<QMdiSubWindow*> windows = mdi_->subWindowList();
    if (!windows.isEmpty())
        mnuMainWindow_->addSeparator();
    int n = 0;
    for (QMdiSubWindow* sub : windows) {
        QAction* a = mnuMainWindow_->addAction(QStringLiteral("&%1 %2").arg(++n).arg(sub->windowTitle()));
        a->setCheckable(true);
        a->setChecked(sub == mdi_->activeSubWindow());
        connect(a, &QAction::triggered, mdi_, [this, sub] { mdi_->setActiveSubWindow(sub); });
    }
}

void TKIVO4MF::acErrorLogExecute(bool open)
{
    if (!open) {
        CloseActivityLog();
        return;
    }
    watchActivityLog(OpenActivityLog(userFolder_));
    // The log is being written: it is sent once it is closed.
    acErrorLogSend_->setVisible(false);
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
    // The program folder is the folder of the running executable; the updater swap works in it.
    programFolder_ = withSeparator(kivo::programFolder());
    // The shipped "User" folder: RelocateUserFolder below copies what the user folder lacks.
    const QString programUserFolder = shippedDataFolder() + QStringLiteral("User/");
    // The system's version is not read here: the about box reads and stores it (GetOSName).
    // The decimal separator of the user's locale, for frequencies typed on the keyboard.
    decimalSeparator_ = QLocale().decimalPoint().isEmpty() ? QChar(u'.') : QLocale().decimalPoint().at(0);
    // The user folder is the suite's data folder, which RelocateUserFolder below makes, seeds
    // and stores as "User Folder".
    userFolder_ = suiteDataFolder();

    // The settings the start writes (a first start writes some forty values, then the about facts
    // of the splash window, the processor's clock, a recording format) are stored in one write of
    // the settings file. A first run's quick-start wizard, whose window runs its own event loop,
    // comes between two writes instead: the first before it can ask anything, so that the other
    // programs of the suite are not kept waiting for the file while it is open.
    const auto readSettings = [&] {
        // "Program Folder" is the first value written. A store that cannot keep the values is
        // told once, and the start goes on with what can be read.
        startStep(QStringLiteral("SetProgramFolder"), [this] { SetProgramFolder(programFolder_); });
        // What the program's start asked to store with these (the plug-in folder's stamp).
        if (alsoStore_)
            startStep(QStringLiteral("KeepPluginFolderStamp"), std::exchange(alsoStore_, {}));
        // The folders the other programs of the suite find in the store: the database engine's
        // shared folder, the audio folder, the user folder.
        startStep(QStringLiteral("FixParadoxNetDir"), [] { FixParadoxNetDir(); });
        startStep(QStringLiteral("SetDefaultAudioFolder"), [] { SetDefaultAudioFolder(); });
        startStep(QStringLiteral("RelocateUserFolder"), [&programUserFolder] { RelocateUserFolder(programUserFolder); });
        // The settings record, read now so that nothing later runs without it (the defaults are in
        // memory until then); a file that cannot be read is replaced further down, once the
        // switches and the assigned radios are known.
        const bool configRead = ReadConfig();
        // "/resetconfig": the settings file and the store back to the defaults (the drivers' saved
        // tables go too), and the quick-start wizard as on a first run. The folders stored above
        // go with the store; the next start writes them again.
        if (HasCmdSwitch(QStringLiteral("/resetconfig"), arguments)) {
            firstRun_ = true;
            startStep(QStringLiteral("ResetConfig"), [this] { ResetConfig(true); });
        }
        // "/errlog": the activity log opens at once, so that the rest of the start is logged.
        const bool errlog = HasCmdSwitch(QStringLiteral("/errlog"), arguments);
        startStep(QStringLiteral("ApplyErrLogSwitch"), [this, errlog] { ApplyErrLogSwitch(errlog, userFolder_); });
        // Told before the log window existed: the log has it too.
        keepForLog_ = false;
        for (const QString& line : std::exchange(toldBeforeLog_, {}))
            LogText(line);
        // The recorder's event list is not read here: setRecorder reads it from the user folder
        // when the recorder is handed over, after this start-up.
        // The Radio 1 and Radio 2 commands from the receivers assigned to the two slots.
        startStep(QStringLiteral("LoadAssignedRadios"), [this] { LoadAssignedRadios(); });
        // A settings file that could not be read (and was not just reset): a first run when no
        // receiver is installed yet, and the defaults are written.
        if (!configRead && !HasCmdSwitch(QStringLiteral("/resetconfig"), arguments)) {
            startStep(QStringLiteral("ReceiversInstalled"), [this] {
                if (!ReceiversInstalled())
                    firstRun_ = true;
            });
            startStep(QStringLiteral("WriteConfig"), [this] { ResetConfig(false); });
        }
        // The audio and server values that are missing get their defaults (a first run has none).
        startStep(QStringLiteral("FirstRunAudioSettings"), [] { FirstRunAudioSettings(); });
        // The saved dock layout becomes the working layout, which the completion step restores.
        workingLayout_ = config_.DockSites;
        // The recent databases ("MRU Data") and the Reopen menu made of them.
        startStep(QStringLiteral("GetMRUData"), [this] { mru_->load(GetMRUData()); });
        startStep(QStringLiteral("BuildMRUMenu"), [this] { BuildMRUMenu(); });
    };
    const auto showSplash = [&] {
        // The main window stays hidden until the completion step has placed it and restored its
        // tool windows; meanwhile the splash window shows, given a moment to paint.
        startStep(QStringLiteral("Splash"), [this] {
            // The window is its one owner: DropSplash frees it, or FormDestroy when it is still
            // there at the exit. It does not free itself when it closes.
            splash_ = new TfrmAbout(TfrmAbout::Splash);
            // It paints as soon as the start-up hands back to the event loop, well before the
            // completion step closes it.
            splash_->show();
        });
        // The completion step runs one second from now, from the event loop.
        startupTimer_->start();
        // The places table: the user's places, or the shipped ones at a first start.
        placesStore_ = std::make_unique<kivo::shell::TPlacesStore>(places_, userFolder(), shippedDataFolder());
        startStep(QStringLiteral("LoadLocations"), [this] { placesStore_->LoadAtStart(); });
        // The network companion's broadcast is not listened to here: the propagation requests
        // (TMainPropagation) subscribe to it themselves.
        // The one-second clock (ClockTick).
        clock_->start();
        // The time zone's abbreviation in force now (the clock follows a change of season).
        timeZoneAbbreviation_ = kivo::shell::TimeZoneAbbreviation(QDateTime::currentDateTime());
        // File > Close only while document windows exist.
        connect(mdi_, &QMdiArea::subWindowActivated, this, &TKIVO4MF::updateCloseCommand);
        updateCloseCommand();
        // The present time, for what asks for it before the first tick.
        FillTimeRec(currentTime_);
        // The recall list of the settings record and its menu.
        recall_.Load(config_.RecallFrequencies, config_.RecallModes);
        BuildRecallMenu();
        // The Audio command is not made here: the audio window installs its own, only where the
        // signal-processing library is (audio/window).
        // The processor's clock, measured and stored in the settings store.
        startStep(QStringLiteral("SetRegCPUSpeed"), [] { SetRegCPUSpeed(); });
        // A recording format, when none with a description is stored: the default one.
        startStep(QStringLiteral("SetRecordingFormat"), [] {
            QByteArray format;
            QString description;
            if (!GetRecordingFormat(format, description) || description.isEmpty())
                SetRecordingFormat(QByteArray(), QString());
        });
    };
    // On a first run the quick-start wizard, when there is one, then its page of the manual when
    // asked for.
    bool wizardShows = false;
    batchedSteps([&] {
        readSettings();
        wizardShows = firstRun_ && static_cast<bool>(kivo::shell::QuickStartWizard());
        if (!wizardShows)
            showSplash();
    });
    if (wizardShows) {
        startStep(QStringLiteral("RunQuickStart"), [this] {
            if (RunQuickStart())
                kivo::help::ShowHelpTopic(QStringLiteral("Quick Start"), this);
        });
        batchedSteps(showSplash);
    }
    // "Disable On Tune", kept for every tuning of radio 1 (RadioTuned).
    startStep(QStringLiteral("GetDisableOnTune"), [this] { disableOnTune_ = GetDisableOnTune(); });
    // The activity-log commands only while the log is enabled; "Log Program Activities"
    // checked while the log is open.
    bool logEnabled = false;
    startStep(QStringLiteral("GetErrorLogEnabled"), [&logEnabled] { logEnabled = GetErrorLogEnabled(); });
    acErrorLog_->setVisible(logEnabled);
    acErrorLogSend_->setVisible(logEnabled);
    acErrorLog_->setChecked(TfrmErrLog::instance() != nullptr);
    watchActivityLog(TfrmErrLog::instance());
    // "Record Now" follows the recorder, which is handed over after this start-up
    // (setRecorder), and the spectrum-program output installs itself (InstallSpectraOutput).
    // The deferred-tune timer stays disabled until a tuning request comes.
    updateRadioClock_->stop();
}

void TKIVO4MF::CompleteStartup()
{
    if (startupCompleted_)
        return;
    // Each step on its own: one that fails is reported and the window still comes up.
    // The one-shot timer that ran this is done.
    startupTimer_->stop();
    // The window's last position, or the middle of the screen at a first start.
    startStep(QStringLiteral("GetLastMainFormPosition"), [this] {
        TFormPositionRec pos;
        if (GetLastMainFormPosition(pos) && pos.Width > 100 && pos.Height > 100)
            setGeometry(pos.Left, pos.Top, pos.Width, pos.Height);
        else if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center()); // centred at first
    });
    // The tool windows of the saved layout. The radio windows among them, and with them the
    // receiver connections, open before the databases, which follow the radios' frequencies.
    workingLayout_ = config_.DockSites;
    startStep(QStringLiteral("RestoreDocking"), [this] { RestoreDocking(); });
    // Only now the window shows, in its place and with its tool windows; its drawing buffer is
    // mapped in one step when it is first painted.
    kivo::PrefaultBufferAtFirstPaint(this);
    show();
    // The databases that were open at the last shutdown, one after another from the event
    // loop; the rest of the start-up follows once they are open.
    auto rest = [this] {
        // An updater that the last update run left as "new_kivo4update" takes the place of the
        // old one, on a worker thread (it asks first whether an updater runs).
        updaterSwap_->start([folder = programFolder_] { return CheckNewUpdateExe(folder); });
        // The recorder's scheduler starts only now that the radios it records from are open.
        if (recorder_)
            startStep(QStringLiteral("StartRecorder"), [this] { recorder_->SetSchedulerEnabled(true); });
        // The splash window goes.
        DropSplash();
        startupCompleted_ = true;
        emit startupCompleted_signal();
    };
    bool reopening = false;
    startStep(QStringLiteral("ReopenDatabases"), [this, &reopening, rest] {
        ReopenDatabases(rest);
        reopening = true;
    });
    if (!reopening)
        rest();
}

void TKIVO4MF::DropSplash()
{
    if (!splash_)
        return;
    splash_->hide();
    // A message box of the start opens over the active window, which may be the splash, and
    // this may run from that box's own event loop: freeing the splash now would free the box
    // under the user. The splash stays, hidden, until the last window opened over it is gone.
    bool carriesWindow = false;
    for (QWidget* child : splash_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow())
            continue;
        carriesWindow = true;
        connect(child, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, &TKIVO4MF::DropSplash); });
    }
    if (!carriesWindow)
        splash_->deleteLater();
}

// ================================================================ clock

void TKIVO4MF::ClockTick()
{
    // The clock keeps ticking whatever one tick runs into: an error is logged, not shown
    // every second.
    RunGuarded(QStringLiteral("ClockTick"), TErrorReport::Log, [this] { clockTickSteps(); });
}

void TKIVO4MF::clockTickSteps()
{
    FillTimeRec(currentTime_);
    const TTickActions a = schedule_.tick(currentTime_.Utc.minute);
    // Every ten seconds a new online check on a worker thread; what it finds is seen on a
    // later tick.
    if (a.startOnlineCheck) {
        previousOnline_ = online_;
        onlineCheck_->start(&CheckOnline);
    }
    // The command of a radio on another computer is enabled only while this one is online.
    if (online_ != previousOnline_) {
        previousOnline_ = online_;
        QAction* commands[2] = {acRadio1_, acRadio2_};
        for (int i = 0; i < 2; ++i)
            if (radios_[i].visible && radios_[i].remote)
                commands[i]->setEnabled(online_);
    }
    // The status window gets the time.
    emit clockTicked();
    // Each new UTC minute: the database windows' on-air refresh (they listen for it), the
    // propagation check, and every twenty minutes the program check.
    if (a.newMinute) {
        timeZoneAbbreviation_ = kivo::shell::TimeZoneAbbreviation(QDateTime::currentDateTime());
        CheckPropagationUpdate();
        if (a.checkProgramUpdate)
            CheckProgramUpdate();
        emit utcMinuteChanged();
    }
    // Once a minute, at the tenth tick, the map gets the time unless it shows a forecast.
    if (a.passTimeToMap && map_ && !map_->ForecastMode())
        map_->SetTime(currentTime_);
}

// The update checks report nothing themselves (the commands they run do): what goes wrong in
// one is logged, and a store that cannot keep the time of a "No" is told once.
void TKIVO4MF::CheckPropagationUpdate()
{
    RunGuarded(QStringLiteral("CheckPropagationUpdate"), TErrorReport::Log, [this] {
        updateChecks_.CheckPropagationUpdate(config_.PropagationUpdateMode, config_.PropagationUpdateAsk, online_,
                                             nowDayCount());
    });
}

void TKIVO4MF::CheckProgramUpdate()
{
    RunGuarded(QStringLiteral("CheckProgramUpdate"), TErrorReport::Log, [this] {
        updateChecks_.CheckProgramUpdate(config_.ProgramUpdateMode, config_.ProgramUpdateAsk, online_, nowDayCount());
    });
}

void TKIVO4MF::CheckOnlineDone(const TOnlineCheckResult& r)
{
    setOnline(r.online, r.modem);
    emit onlineChecked(r.online);
    SetStatusText(1, r.text);
}

void TKIVO4MF::LoadAssignedRadios()
{
    QAction* commands[2] = {acRadio1_, acRadio2_};
    for (int i = 0; i < 2; ++i)
        radios_[i] = RadioCommandState(kivo::radio::ReadAssignedRadio(i + 1), online_);
    // With no receiver assigned at all (a first run), both commands lead to the set-up wizard.
    const bool none = !radios_[0].visible && !radios_[1].visible;
    for (int i = 0; i < 2; ++i) {
        commands[i]->setVisible(radios_[i].visible || none);
        commands[i]->setEnabled(radios_[i].enabled || none);
        commands[i]->setText(radios_[i].visible ? radios_[i].caption : tr("Radio &%1").arg(i + 1));
    }
    // The recorder learns the assigned slots (2 radio 1, 4 radio 2).
    if (recorder_)
        recorder_->SetAssignedRadios((radios_[0].visible ? 2 : 0) | (radios_[1].visible ? 4 : 0));
    acRecorder_->setVisible(!none && toolCommands_[slotRecorder]);
    acRecordNow_->setVisible(acRecorder_->isVisible());
}

void TKIVO4MF::RunReceiverSetup(int slot)
{
    RunGuarded(QStringLiteral("acRxSetup"), TErrorReport::Show, [this, slot] {
        QAction* command = slot == 2 ? acRadio2_ : acRadio1_;
        if (slot != 0)
            command->setChecked(false);
        {
            kivo::rxsetup::TfrmRxSetup wizard(this, kivo::rxsetup::TRxSetupKind::Receivers);
            wizard.setDriverFolder(kivo::shell::ShippedPluginFolder());
            wizard.exec();
        }
        LoadAssignedRadios();
        if (slot != 0 && radios_[slot - 1].visible && radios_[slot - 1].enabled)
            runToolCommand(slot == 1 ? slotRadio1 : slotRadio2);
    });
}

void TKIVO4MF::setQuickStart(kivo::shell::TQuickStart run)
{
    kivo::shell::SetQuickStartWizard(std::move(run));
}

bool TKIVO4MF::RunQuickStart()
{
    const kivo::shell::TQuickStart& wizard = kivo::shell::QuickStartWizard();
    if (!wizard)
        return false;
    TQuickStartValues preset;
    preset.Latitude = config_.HomeLat;
    preset.Longitude = config_.HomeLon;
    preset.LocationName = config_.HomeName;
    GetEMailAddress(preset.EMailAddress);
    const TQuickStartValues answers = wizard(preset);
    ApplyQuickStart(answers, config_);
    SetHome(config_.HomeName, config_.HomeLat, config_.HomeLon);
    SetPropagationSettings(PropagationSettingsOf(config_));
    if (!answers.EMailAddress.isEmpty())
        SetEMailAddress(answers.EMailAddress);
    if (answers.ActivityLogEnabled) {
        SetErrorLogEnabled(true);
        acErrorLog_->setVisible(true);
        acErrorLogSend_->setVisible(true);
    }
    // The wizard may have set up radio 1.
    LoadAssignedRadios();
    return answers.OpenHelpNext;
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

// ================================================================ messages

void TKIVO4MF::connectMessages()
{
    TRadioMessages* m = radioMessages_;
    // A radio window that is asked to close asks this window, whose Radio command closes it
    // once the radio's own close handling has returned.
    connect(m, &TRadioMessages::radioCloseRequested, this, [this](int slot) {
        const int tool = slot == 1 ? slotRadio1 : slotRadio2;
        if ((slot == 1 || slot == 2) && toolWindows_[tool])
            runToolCommand(tool);
    }, Qt::QueuedConnection);
    // Each handler on its own: what goes wrong in one is logged, and the sender goes on.
    const auto guarded = [this](const char* where, const std::function<void()>& work) {
        RunGuarded(QString::fromLatin1(where), TErrorReport::Log, work);
    };
    connect(m, &TRadioMessages::recallAddRequested, this, [guarded, this](int hz, int mode) {
        guarded("WM_K4_RECALLADD", [&] { AddRecall(hz, mode); });
    });
    connect(m, &TRadioMessages::memoriesRead, this, [guarded, this](int slot) {
        guarded("RN_MEMORIESREAD", [&] {
            if ((slot == 1 || slot == 2) && memoryWindowCommand_)
                memoryWindowCommand_(slot);
        });
    });
    connect(m, &TRadioMessages::memoryWindowCloseRequested, this, [guarded, this](qint64 id) {
        guarded("RN_MEMCLOSE", [&] { CloseMemoryWindow(id); });
    });
    connect(m, &TRadioMessages::radioTuned, this, [guarded, this](int slot, qint64 hz) {
        guarded("RN_FREQRADIO", [&] { RadioTuned(slot, static_cast<int>(hz)); });
    });
    connect(m, &TRadioMessages::radioActivated, this, [guarded, this](int slot) {
        guarded("RN_RADIOACTIVE", [&] { SetCurrentRadio(slot); });
    });
    connect(m, &TRadioMessages::recallFirstRequested, this, [guarded, this] {
        guarded("RN_RECALLFIRST", [&] {
            if (!recall_.isEmpty())
                RecallItem(1);
        });
    });
    connect(m, &TRadioMessages::statusTextChanged, this, [this](const QString& text) { SetStatusText(3, text); });
    connect(m, &TRadioMessages::databaseCreated, this, [this] {
        RunGuarded(QStringLiteral("WM_K4_DATABASECREATED"), TErrorReport::Show, [this] { DatabaseCreated(); });
    });
}

void TKIVO4MF::RadioTuned(int slot, int hz)
{
    if (slot != 1 && slot != 2)
        return;
    // The station frequency of the settings record.
    config_.StationFrequency = hz;
    // The database windows' tracking, and the spectrum-program output (it listens too).
    emit radioFrequencyChanged(slot, hz);
    // Radio 1 tuned: the audio window lets the receiver be heard directly for a moment.
    if (slot == 1 && disableOnTune_ && audio_)
        audio_->SetTuningMute(true);
}

void TKIVO4MF::SetCurrentRadio(int slot)
{
    if (slot < 0 || slot > 2)
        return;
    currentRadio_ = slot;
    // Only the current radio's lamp is lit.
    if (radioSlots_ && slot != 0)
        radioSlots_->SetLamp(slot == 1 ? 2 : 1, false);
    // The other radio's active lamp and the Recall menu: come with the radio display and the
    // main window's commands.
}

// ================================================================ stations, places, radios

void TKIVO4MF::StationSelected(const TTuneRec& rec)
{
    // The radio, through the deferred tune: the last request of a burst wins.
    if (rec.Tune)
        deferredTune_->Request(rec.Radio, rec.Frequency, rec.Mode, true);
    // The station's place becomes the away point, and while the propagation window is open
    // the path to it is predicted.
    const std::optional<TPlaceRec> place = PlaceOfTuneRec(rec, placeFinder_);
    if (place)
        SetAway(*place, rec.Azimuth, false);
    if (toolWindows_[slotProp])
        propagation_->PredictForStation(rec, place);
}

void TKIVO4MF::MapPlaceSelected(TPlaceRec& place, Qt::KeyboardModifiers modifiers)
{
    const std::optional<TPlaceRec> nearest = placeFinder_ ? placeFinder_->FindNearestPlace(place.Lat, place.Lon) : std::nullopt;
    if (!nearest) {
        // No place of the table is near (open sea, or a table that could not be read): the
        // point clicked becomes the away point, so that a click always reaches the map and
        // the prediction.
        place = ClickedPlace(place.Lat, place.Lon);
        SetAway(place, kUnknownValue, true);
        return;
    }
    place.Location = nearest->Location.left(TPlaceRec::kLocationFill);
    place.Country = nearest->Country.left(TPlaceRec::kCountryFill);
    place.Lat = nearest->Lat;
    place.Lon = nearest->Lon;
    // The current database window's search by this location (Shift) or country (Ctrl).
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier))
        emit mapPlacePicked(place, modifiers);
    SetAway(place, kUnknownValue, true);
}

void TKIVO4MF::SetAway(const TPlaceRec& place, int azimuth, bool rerun)
{
    // The target of the settings record.
    config_.TargetLat = place.Lat;
    config_.TargetLon = place.Lon;
    config_.TargetName = place.Location.left(kTargetNameChars);
    // The map's away point with the azimuth.
    if (map_) {
        map_->SetForecastMode(false);
        map_->SetAwayLocation(place, azimuth);
    }
    // The prediction from home to the new target, while the propagation window is open.
    if (rerun && toolWindows_[slotProp])
        PredictHomeToTarget();
}

void TKIVO4MF::PredictHomeToTarget()
{
    propagation_->PredictHomeToTarget();
}

void TKIVO4MF::ForecastFromPlaces()
{
    propagation_->ForecastFromPlaces();
}

void TKIVO4MF::SetLongPath(bool longPath)
{
    propagation_->SetLongPath(longPath);
}

void TKIVO4MF::ApplyPropagation(const kivo::shell::TCompanionValues& values)
{
    propagation_->ApplyPropagation(values);
}

std::int32_t TKIVO4MF::GetRadioFrequency(int slot) const
{
    return radioSlots_ && radioSlots_->IsOpen(slot) ? radioSlots_->Frequency(slot) : 0;
}

std::int32_t TKIVO4MF::GetRadioMode(int slot) const
{
    return radioSlots_ && radioSlots_->IsOpen(slot) ? radioSlots_->Mode(slot) : 0;
}

int TKIVO4MF::GetSignalLevel(int slot, int defaultLevel) const
{
    return radioSlots_ && radioSlots_->IsOpen(slot) ? radioSlots_->SignalLevel(slot) : defaultLevel;
}

void TKIVO4MF::RadiosChanged()
{
    // The windows that follow the open radios (databases, scan, beacons, the spectrum-program
    // output) listen for the change.
    emit radioWindowsChanged();
    // The recorder's event list records only from open radios.
    const int bits = OpenRadioBits(radioSlots_ && radioSlots_->IsOpen(1), radioSlots_ && radioSlots_->IsOpen(2));
    if (recorder_)
        recorder_->SetOpenRadios(bits);
    else
        LogText(QStringLiteral("No recorder is told of the open radios (%1)").arg(bits));
}

void TKIVO4MF::SetDatabaseAudio(bool on)
{
    databaseAudio_ = on;
    emit databaseAudioChanged(on);
}

void TKIVO4MF::setRadioSlots(std::unique_ptr<TRadioSlots> radios)
{
    radioSlots_ = std::move(radios);
    deferredTune_->setRadios(radioSlots_.get());
}

void TKIVO4MF::setRecorder(TRecorderLink* recorder)
{
    recorder_ = recorder;
    if (!recorder_)
        return;
    recorder_->Connect(*recorderRequests_);
    startStep(QStringLiteral("LoadRecorder"), [this] { recorder_->StartUp(userFolder_); });
    recorder_->SetAssignedRadios((radios_[0].visible ? 2 : 0) | (radios_[1].visible ? 4 : 0));
    if (startupCompleted_)
        recorder_->SetSchedulerEnabled(true);
}

TRecorderRequests& TKIVO4MF::recorderRequests()
{
    return *recorderRequests_;
}

void TKIVO4MF::AddRecall(int hz, int mode)
{
    recall_.Add(hz, mode);
    BuildRecallMenu();
}

void TKIVO4MF::RecallItem(int n)
{
    const std::optional<TRecallData> entry = recall_.Take(n);
    if (!entry)
        return;
    BuildRecallMenu();
    // The radio, tuned, adds the tuning it leaves as entry 1.
    if (currentRadio_ != 0 && tuneRadio_)
        tuneRadio_(currentRadio_, entry->Hz, entry->Mode);
}

void TKIVO4MF::ClearRecall()
{
    recall_.Clear();
    BuildRecallMenu();
}

void TKIVO4MF::CloseMemoryWindow(qint64 windowId)
{
    // Only the window named: never another one that happens to be active.
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        QWidget* child = sub->widget();
        if (TRadioMessages::WindowId(child) != windowId && TRadioMessages::WindowId(sub) != windowId)
            continue;
        mdi_->setActiveSubWindow(sub);
        if (child)
            child->setProperty("kivoClosing", true);
        sub->close();
        return;
    }
}

void TKIVO4MF::NewData()
{
    switch (dataWizard_->Request()) {
    case TDataWizardClient::Requested:
        return; // the wizard runs on its own
    case TDataWizardClient::NotInstalled:
        QMessageBox::information(this, windowTitle(),
                                 tr("The Data Support Wizard (kivo4dsi) is not installed on this computer, so "
                                    "no new database can be made yet."));
        return;
    case TDataWizardClient::NoBus:
        throw InOutError(QStringLiteral("The Data Support Wizard cannot be reached: the session bus is not "
                                        "available (%1).")
                             .arg(dataWizard_->lastError()));
    }
}

void TKIVO4MF::DatabaseCreated()
{
    // The wizard is needed no longer.
    dataWizard_->Release();
    // The database it named, if any.
    const QString path = GetNewlyCreatedDatabase();
    if (path.isEmpty())
        return;
    // Opened in a database window on its grid page, and off the recent list.
    if (!openDatabaseWindow_) {
        LogText(QStringLiteral("New database not opened (no database window): ") + path);
        return;
    }
    TDatabaseEntryRec entry;
    entry.Path = path;
    if (openDatabaseWindow_(entry))
        RemoveRecentDatabase(path);
}

void TKIVO4MF::WebUpdate(bool fromMenu)
{
    QString error;
    const TUpdaterStart result = StartProgramUpdate(programFolder_, UpdaterRunning(), &error);
    QString text;
    switch (result) {
    case TUpdaterStart::Started:
        return;
    case TUpdaterStart::AlreadyRunning:
        text = tr("The Program Update is already running.");
        break;
    case TUpdaterStart::NotInstalled:
        text = tr("The Program Updater (%1) is not installed in %2.")
                   .arg(QLatin1String(kUpdaterProgram), QDir::toNativeSeparators(programFolder_));
        break;
    case TUpdaterStart::FailedToStart:
        text = tr("The Program Updater could not be started: %1").arg(error);
        break;
    }
    LogText(text);
    if (fromMenu)
        QMessageBox::information(this, windowTitle(), text);
}

// ================================================================ settings file

void TKIVO4MF::ResetConfig(bool withRegistry)
{
    config_ = TMainConfigRec{};
    SetConfigDefaults();
    WriteConfig();
    if (withRegistry)
        ResetRegistryTree(userFolder_);
}

bool TKIVO4MF::ReadConfig()
{
    QString keptAs;
    const QString file = QString::fromLatin1(kMainConfigFileName);
    switch (readMainConfig(userFolder_, config_, &keptAs)) {
    case ConfigReadResult::Ok:
        return true;
    case ConfigReadResult::Missing:
        return false;
    case ConfigReadResult::Unreadable:
        // The damaged file stays for the user to look at; the defaults are written next.
        report(InOutError(QStringLiteral("The settings file %1 could not be read; the defaults are used. The "
                                                "damaged file was kept as %2.")
                                     .arg(file, keptAs)),
                      QStringLiteral("ReadConfig"));
        return false;
    case ConfigReadResult::UnreadableLeft:
        // Whatever stands there could not be moved aside: it is never written over.
        keepConfigFile_ = true;
        report(InOutError(QStringLiteral("The settings file %1 in %2 could not be read and could not be set "
                                                "aside; the defaults are used and the settings of this session are "
                                                "not saved.")
                                     .arg(file, userFolder_)),
                      QStringLiteral("ReadConfig"));
        return false;
    }
    return false;
}

void TKIVO4MF::WriteConfig()
{
    if (keepConfigFile_)
        return; // the user was told at the start
    writeMainConfig(userFolder_, config_);
}

void TKIVO4MF::SetConfigDefaults()
{
    kivo::shell::SetConfigDefaults(config_);
}

// ================================================================ layout

void TKIVO4MF::setToolWindowCommand(int slot, std::function<void()> command)
{
    if (slot >= 0 && slot < ToolSlotCount)
        toolCommands_[slot] = std::move(command);
}

void TKIVO4MF::runToolCommand(int slot)
{
    RunGuarded(QString::fromLatin1(kToolWindowNames[slot]), TErrorReport::Show, [this, slot] {
        if (toolCommands_[slot])
            toolCommands_[slot]();
    });
}

void TKIVO4MF::SaveDocking()
{
    workingLayout_ = sites_->SaveDocking();
    config_.DockSites = workingLayout_;
}

void TKIVO4MF::RestoreDocking()
{
    sites_->RestoreDocking(workingLayout_, [this](bool large, const QString& name) -> TDockableForm* {
        const int slot = OpenToolWindow(large, name);
        return slot == kNoSlot ? nullptr : toolWindows_[slot].data();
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
    if ((slot == slotRadio1 && !radios_[0].visible) || (slot == slotRadio2 && !radios_[1].visible))
        return kNoSlot;
    // The beacon window is never reopened.
    if (!toolWindows_[slot] && slot != slotBeacons && toolCommands_[slot])
        toolCommands_[slot]();
    TDockableForm* form = toolWindows_[slot];
    if (!form)
        return kNoSlot;
    // The window's own start (a radio connecting, the audio monitor) runs on its own timers:
    // the next window opens at once.
    sites_->attach(form);
    form->SetDisplayLarge(large);
    return slot;
}

void TKIVO4MF::UndockBeforeClose(TDockableForm* form)
{
    sites_->UndockBeforeClose(form);
}

// ================================================================ databases

void TKIVO4MF::SaveOpenDatabases()
{
    config_.Reopen = TDatabaseList{};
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
        config_.Reopen[i] = entry;
    }
}

void TKIVO4MF::ReopenDatabases(std::function<void()> then)
{
    for (TDatabaseEntryRec& entry : config_.Reopen) {
        if (entry.isUsed() && !QFileInfo::exists(entry.Path)) {
            const QString path = entry.Path;
            entry = TDatabaseEntryRec{};
            RemoveRecentDatabase(path);
        }
    }
    auto run = std::make_shared<TReopenRun>();
    run->then = std::move(then);
    if (openDatabaseWindow_)
        for (const TDatabaseEntryRec& entry : config_.Reopen)
            if (entry.isUsed())
                run->entries.push_back(entry);
    reopenNext(run);
}

void TKIVO4MF::reopenNext(const std::shared_ptr<TReopenRun>& run)
{
    // Closed meanwhile: the databases not opened yet stay in the list for the next start.
    if (closed_)
        return;
    while (run->next < run->entries.size()) {
        const TDatabaseEntryRec entry = run->entries[run->next++];
        try {
            TMDIChild* child = openDatabaseWindow_ ? openDatabaseWindow_(entry) : nullptr;
            if (!child)
                continue;
            if (entry.Active)
                run->active = child->subWindow();
            RemoveRecentDatabase(entry.Path);
            // The next one a moment later; the window may close, or lose this one, meanwhile.
            QTimer::singleShot(kReopenPauseMs, this, [this, run] { reopenNext(run); });
            return;
        } catch (const std::exception& e) {
            // Said, and the next database follows.
            ReportCaughtError(e, QStringLiteral("Error Loading ") + entry.Path, TErrorReport::Show);
        }
    }
    if (run->active && mdi_->activeSubWindow() != run->active)
        mdi_->setActiveSubWindow(run->active);
    if (run->then)
        run->then();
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
    if (number < 1 || number > kDatabaseEntryCount || !openDatabaseWindow_)
        return;
    const TDatabaseEntryRec entry = mru_->entries()[number - 1];
    if (!entry.isUsed())
        return;
    if (openDatabaseWindow_(entry))
        RemoveRecentDatabase(entry.Path);
}

void TKIVO4MF::watchActivityLog(TfrmErrLog* log)
{
    if (log)
        connect(log, &TfrmErrLog::logClosed, this, &TKIVO4MF::activityLogClosed, Qt::UniqueConnection);
}

void TKIVO4MF::activityLogClosed()
{
    acErrorLog_->setChecked(false);
    acErrorLogSend_->setVisible(true);
}

void TKIVO4MF::updateCloseCommand()
{
    acCloseData_->setVisible(!mdi_->subWindowList().isEmpty());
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
    if (closed_) {
        // The shutdown steps ran: the window goes once their moment for the windows is over.
        if (shutdownWaitOver_)
            event->accept();
        else
            event->ignore();
        return;
    }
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
    event->ignore();
}

void TKIVO4MF::FormClose()
{
    if (closed_)
        return;
    closed_ = true;
    // Each step on its own: one that fails is reported and the settings file is still written.
    // The activity log closes first.
    startStep(QStringLiteral("CloseActivityLog"), [] { CloseActivityLog(); });
    // No tick and no completion step from here on.
    clock_->stop();
    startupTimer_->stop();
    // The window's position, as it was at its normal size.
    if (startupCompleted_) {
        TFormPositionRec pos;
        const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
        pos.Top = g.top();
        pos.Left = g.left();
        pos.Width = g.width();
        pos.Height = g.height();
        // The settings file is still written when the store fails.
        startStep(QStringLiteral("SetLastMainFormPosition"), [&pos] { SetLastMainFormPosition(pos); });
        // The dock layout of the open tool windows (a start that never completed has
        // restored nothing, so the saved layout stays as it was).
        startStep(QStringLiteral("SaveDocking"), [this] { SaveDocking(); });
    }
    // The open databases (before the completion step none was reopened yet, and the list
    // read at start stays).
    if (startupCompleted_)
        startStep(QStringLiteral("SaveOpenDatabases"), [this] { SaveOpenDatabases(); });
    // The recall list goes into the settings record before that is written.
    recall_.Save(config_.RecallFrequencies, config_.RecallModes);
    // The settings file.
    startStep(QStringLiteral("WriteConfig"), [this] { WriteConfig(); });
    // The recorder's events, when they changed.
    if (recorder_)
        startStep(QStringLiteral("SaveRecorder"), [this] { recorder_->SaveIfModified(); });
    // The places.
    if (placesStore_)
        startStep(QStringLiteral("SaveLocations"), [this] { placesStore_->SaveAtShutdown(); });
    // Every open tool window closes through its own close handling, after the layout that
    // names them was saved.
    for (QPointer<TDockableForm>& form : toolWindows_) {
        if (!form)
            continue;
        startStep(form->objectName(), [this, &form] {
            form->Closing = true;
            sites_->UndockBeforeClose(form);
            form->close();
        });
    }
    // A moment for the windows to finish: the window closes when it is over.
    QTimer::singleShot(kShutdownDelayMs, this, [this] {
        shutdownWaitOver_ = true;
        close();
    });
}

void TKIVO4MF::FormDestroy()
{
    // The hooks on the document area go first: its windows are freed with this one.
    if (mdi_)
        mdi_->disconnect(this);
    if (clock_)
        clock_->stop();
    if (deferredTune_)
        deferredTune_->Cancel();
    if (splash_)
        delete splash_.data();
    // The background checks still running are waited for.
    if (onlineCheck_)
        onlineCheck_->waitForFinished();
    if (updaterSwap_)
        updaterSwap_->waitForFinished();
}

#include "moc_k4_main.cpp"
