#pragma once

// The main window of kivo4: owner of the program's start-up and shutdown, its clocks, its
// tool windows and document windows, the settings record and the recent databases. The windows
// it hosts reach it through the small interfaces of shell/host (kivo::shell::TMainHost), which
// it implements; the program's set-up and the tests reach the rest through its accessors. Its
// services live in units of their own: the clock's decisions (k4_main_clock.h), the update
// checks (k4_update_checks.h), the settings file (k4_mainconfig_file.h), the recent databases
// (k4_recent_databases.h), the docking sites (k4_main_docking.h), the messages it receives
// (k4_radio_messages.h), the recall list (k4_recall_list.h), the places table (k4_places.h),
// the online check (k4_online_check.h), the updater (k4_program_update.h), the data wizard
// (k4_data_wizard.h), the station selection and deferred tune (k4_station_select.h), the
// recorder's requests (k4_recorder_requests.h), the propagation requests and space-weather
// values (k4_main_propagation.h).
// Every handler runs its work through RunGuarded (k4_handler_guard.h).

#include "shell/bases/k4_audio_link.h"
#include "shell/main/k4_main_clock.h"
#include "shell/config/k4_mainconfig.h"
#include "shell/bases/k4_main_keys.h"
#include "shell/bases/k4_map_link.h"
#include "shell/main/k4_online_check.h"
#include "shell/config/k4_places.h"
#include "shell/bases/k4_radio_command_state.h"
#include "shell/bases/k4_quick_start.h"
#include "shell/main/k4_program_update.h"
#include "shell/main/k4_recall_list.h"
#include "shell/bases/k4_recent_databases.h"
#include "audio/recorder/k4_recorder_link.h"
#include "shell/propagation/k4_space_weather.h"
#include "shell/bases/k4_station_select.h"
#include "shell/main/k4_update_checks.h"
#include "core/kivo4_common.h"
#include "shell/host/main_host.h"
#include "platform/rtl/second_clock.h"
#include "drivers/host/cat_common.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QStatusBar;
class QWheelEvent;
class TDockableForm;
class TfrmAbout;
class TMDIChild;
class TRadioMessages;

namespace kivo {
class TfrmErrLog;
}
namespace kivo::shell {
class TDataWizardClient;
class TMainDockSites;
class TMainPropagation;
class TMainRecorderRequests;
}

class TKIVO4MF : public QMainWindow, public kivo::shell::TMainHost {
    Q_OBJECT
public:
    // Creates the main window hidden; it shows itself one second later (CompleteStartup).
    // `arguments` are the command line (default: the application's). `alsoStore`, when given,
    // writes settings of the program's own start (the plug-in folder's stamp) to be stored with
    // the first settings the window's start writes, in the same write of the store.
    explicit TKIVO4MF(QWidget* parent = nullptr);
    explicit TKIVO4MF(const QStringList& arguments, QWidget* parent = nullptr);
    TKIVO4MF(const QStringList& arguments, std::function<void()> alsoStore, QWidget* parent = nullptr);
    ~TKIVO4MF() override;

    // The one main window of the process, or null while there is none.
    static TKIVO4MF* instance();

    // ---- what the windows it hosts use (shell/host; the comments there say what each does)
    // The frame they dock into, and what it tells them.
    QMainWindow& frame() override { return *this; }
    const QMainWindow& frame() const override { return *this; }
    QMetaObject::Connection whenClockTicked(QObject* context, std::function<void()> handler) override;
    QMetaObject::Connection whenUtcMinuteChanged(QObject* context, std::function<void()> handler) override;
    QMetaObject::Connection whenRadioWindowsChanged(QObject* context, std::function<void()> handler) override;
    QMetaObject::Connection whenOnlineChecked(QObject* context, std::function<void(bool online)> handler) override;
    QMetaObject::Connection whenRadioFrequencyChanged(QObject* context,
                                                      std::function<void(int slot, int hz)> handler) override;
    QMetaObject::Connection whenDatabaseAudioChanged(QObject* context, std::function<void(bool on)> handler) override;
    QMetaObject::Connection whenMapPlacePicked(
        QObject* context,
        std::function<void(const kivo::shell::TPlaceRec& place, Qt::KeyboardModifiers modifiers)> handler) override;
    // The tool windows' slots and commands, and their docking.
    TDockableForm* toolWindow(int slot) const override;
    void setToolWindow(int slot, TDockableForm* form) override;
    void ToolCommand(int slot) override { runToolCommand(slot); }
    void setToolWindowCommand(int slot, std::function<void()> command) override;
    kivo::shell::TMainDockSites* dockSites() const override { return sites_; }
    void UndockBeforeClose(TDockableForm* form) override;
    // The program-wide values.
    QString userFolder() const override { return userFolder_; }
    QChar decimalSeparator() const override { return decimalSeparator_; }
    const kivo::shell::TMainConfigRec& config() const override { return config_; }
    void setConfig(const kivo::shell::TMainConfigRec& config) override { config_ = config; }
    void setDisableOnTune(bool disable) override { disableOnTune_ = disable; }
    kivo::shell::TPlacesTable& places() override { return places_; }
    const kivo::shell::TPlacesTable& places() const override { return places_; }
    bool isOnline() const override { return online_; }
    const kivo::TTimeRec& currentTime() const override { return currentTime_; }
    QString timeZoneAbbreviation() const override { return timeZoneAbbreviation_; }
    void SetStatusText(int panel, const QString& text) override;
    // The propagation requests, the map and the places picked.
    kivo::shell::TMainPropagation& propagation() const override { return *propagation_; }
    void MapPlaceSelected(kivo::shell::TPlaceRec& place, Qt::KeyboardModifiers modifiers) override;
    void SetAway(const kivo::shell::TPlaceRec& place, int azimuth, bool rerun) override;
    void ForecastFromPlaces() override;
    void SetLongPath(bool longPath) override;
    void setMap(kivo::shell::TMapLink* map) override { map_ = map; }
    kivo::shell::TMapLink* map() const override { return map_; }
    // The radios, the stations picked and the audio window.
    const TRadioCommandState& radio(int slot) const override;
    void LoadAssignedRadios() override;
    std::int32_t GetRadioFrequency(int slot) const override;
    std::int32_t GetRadioMode(int slot) const override;
    int GetSignalLevel(int slot, int defaultLevel) const override;
    void SetCurrentRadio(int slot) override;
    void RadiosChanged() override;
    TRadioMessages* radioMessages() const override { return radioMessages_; }
    void setRadioSlots(std::unique_ptr<kivo::shell::TRadioSlots> radios) override;
    kivo::shell::TRadioSlots* radioSlots() const override { return radioSlots_.get(); }
    void setRadioKeyCommand(RadioKeyCommand command) override { radioKeyCommand_ = std::move(command); }
    void StationSelected(const kivo::shell::TTuneRec& rec) override;
    void setAudio(kivo::shell::TAudioLink* audio) override { audio_ = audio; }
    kivo::shell::TAudioLink* audio() const override { return audio_; }
    void SetDatabaseAudio(bool on) override;
    bool databaseAudio() const override { return databaseAudio_; }
    // The document windows and the recent databases.
    QMdiArea* mdiArea() const override { return mdi_; }
    void AddRecentDatabase(const kivo::shell::TDatabaseEntryRec& entry) override;
    void RemoveRecentDatabase(const QString& path) override;
    kivo::shell::TRecentDatabasesMenu* reopenMenu() const override { return reopenMenu_; }
    void setOpenDatabaseWindow(OpenDatabaseWindow open) override { openDatabaseWindow_ = std::move(open); }
    // The commands they place theirs beside.
    QAction* acRadio1() const override { return acRadio1_; }
    QAction* acRadio2() const override { return acRadio2_; }
    QAction* acRecorder() const override { return acRecorder_; }
    QAction* acRecordNow() const override { return acRecordNow_; }
    QAction* acErrorLog() const override { return acErrorLog_; }         // "Log Program Activities"
    QAction* acErrorLogSend() const override { return acErrorLogSend_; } // "Send Activity Log"
    QAction* acPropReport() const override { return acPropReport_; }     // View "Propagation" (the report)

    // ---- what the program's set-up and the tests read and set
    QString programFolder() const { return programFolder_; } // ends with a separator
    // A first run: "/resetconfig", or no settings file while no receiver is installed.
    bool firstRun() const { return firstRun_; }
    bool startupCompleted() const { return startupCompleted_; }
    // What the online check found last (it runs every ten seconds); the check itself.
    bool isModem() const { return modem_; }
    void setOnline(bool online, bool modem = false);
    TCheckOnline& onlineCheck() { return *onlineCheck_; }
    // The text of status panel `panel`.
    QString statusText(int panel) const;
    // The one-second clock's step and the update checks it starts.
    void ClockTick();
    void CheckPropagationUpdate();
    void CheckProgramUpdate();
    // The update checks: their question (a message box unless replaced) and their commands.
    kivo::shell::TUpdateChecks& updateChecks() { return updateChecks_; }
    // The wizard a first run shows (kivo::shell::SetQuickStartWizard); set before the main
    // window is made.
    static void setQuickStart(kivo::shell::TQuickStart run);
    // The radio that keys and recalls go to: 0 none, 1 or 2.
    int currentRadio() const { return currentRadio_; }
    // Radio `slot` (1 or 2) reports its frequency: kept as the station frequency.
    void RadioTuned(int slot, int hz);
    // A tuning a radio leaves, for the recall list.
    void AddRecall(int hz, int mode);
    const kivo::shell::TRecallList& recallList() const { return recall_; }
    // The places table the selections look places up in (null: none); the main window's own
    // places table unless another is set.
    void setPlaceFinder(const kivo::shell::TPlaceFinder* places) { placeFinder_ = places; }
    const kivo::shell::TDeferredTune& deferredTune() const { return *deferredTune_; }
    // The recorder: connected to this window's answers when it is set (null: none).
    void setRecorder(kivo::shell::TRecorderLink* recorder);
    kivo::shell::TRecorderRequests& recorderRequests();
    // New space-weather values.
    void ApplyPropagation(const kivo::shell::TCompanionValues& values);
    kivo::shell::TDataWizardClient* dataWizard() const { return dataWizard_; }
    // Opens the tool window named `name` through its command, in its large or small form, as
    // restoring the layout does; its slot, or kNoSlot when it does not open.
    int OpenToolWindow(bool large, const QString& name);
    // The databases open at shutdown, kept for the next start.
    void SaveOpenDatabases();
    const kivo::shell::RecentDatabases& recentDatabases() const { return *mru_; }
    // Opens the memory-channel window of radio `slot` after its memories were read.
    void setMemoryWindowCommand(std::function<void(int slot)> open) { memoryWindowCommand_ = std::move(open); }
    // Tunes radio `slot` to `hz` and generic mode `mode`, the tuning it leaves going to the
    // recall list; false when the radio is not open.
    using TuneRadio = std::function<bool(int slot, int hz, int mode)>;
    void setTuneRadio(TuneRadio tune) { tuneRadio_ = std::move(tune); }

    // ---- the commands
    // Hidden and disabled from the start, and never shown or enabled: the beacon window cannot
    // be opened from the main window.
    QAction* acBeacons() const { return acBeacons_; }
    QAction* acRxSetup() const { return acRxSetup_; }
    QAction* acNewData() const { return acNewData_; }     // File "New"
    QAction* acWebUpdate() const { return acWebUpdate_; } // Help "Program Update"
    QAction* acPropUpdate() const { return acPropUpdate_; } // Help "&Propagation Update"
    QAction* acCloseData() const { return acCloseData_; }
    QMenu* mnuMainRecall() const { return mnuMainRecall_; }
    // Recall item `n` (1 .. 10).
    QAction* mnuMainRecallItem(int n) const;
    QAction* mnuMainRecallClear() const { return mnuMainRecallClear_; }

public slots:
    // A second start of the program asked this one to come to the front.
    void RaiseRequested();

signals:
    // The completion step has run: the window is shown and the layout restored.
    void startupCompleted_signal();
    // The UTC minute changed (currentTime() holds the new time): database windows refresh
    // their on-air colours.
    void utcMinuteChanged();
    // The one-second clock ticked (currentTime() holds the new time): the status window follows.
    void clockTicked();
    // A radio window opened or closed: database windows link to the radios open.
    void radioWindowsChanged();
    // The online check answered: the beacon window follows the connection.
    void onlineChecked(bool online);
    // Radio `slot` reported `hz`: database windows in Track mode follow it.
    void radioFrequencyChanged(int slot, int hz);
    // The audio window opened (on) or is about to close (off): database windows offer or stop
    // offering to play their stations' recordings.
    void databaseAudioChanged(bool on);
    // A place was picked on the map with `modifiers` held: the current database window finds
    // its record by the place's location (Shift) or its country (Ctrl).
    void mapPlacePicked(const kivo::shell::TPlaceRec& place, Qt::KeyboardModifiers modifiers);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Keys typed anywhere in the program go to the current radio (FormShortCut).
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The wheel turned where no control took it: the current radio steps one notch at a time.
    void wheelEvent(QWheelEvent* event) override;

private:
    // ---- the steps only the window itself runs
    void CompleteStartup();
    // Hides the splash window and frees it once no window opened over it is left.
    void DropSplash();
    // Shows the receiver set-up wizard and reads the assigned receivers again; given a radio
    // slot (1 or 2) that then has a receiver, opens that radio.
    void RunReceiverSetup(int slot = 0);
    // A first run's quick-start wizard (k4_quick_start.h): shows it with the home place and the
    // e-mail address, takes back what it holds and reads the assigned receivers again; true when
    // it asks for the quick-start help. Nothing happens while no wizard is set.
    bool RunQuickStart();
    void ResetConfig(bool withRegistry);
    // Recall entry `n` (from 1): taken from the list, and the current radio tuned to it.
    void RecallItem(int n);
    // The Recall menu's Clear: the list emptied.
    void ClearRecall();
    // The Recall menu from the list: an item for each entry, the others hidden.
    void BuildRecallMenu();
    // Closes the memory-channel window `windowId` (TRadioMessages::WindowId) when it is one of
    // this window's document windows.
    void CloseMemoryWindow(qint64 windowId);
    // The prediction from home to the target.
    void PredictHomeToTarget();
    // The New command: asks the data support wizard to make a new database.
    void NewData();
    // The wizard closed: opens the database it named, if any.
    void DatabaseCreated();
    // The Program Update command; `fromMenu` says so to the user when nothing starts (the
    // automatic check only logs it).
    void WebUpdate(bool fromMenu);
    bool ReadConfig();
    void WriteConfig();
    void SetConfigDefaults();
    void SaveDocking();
    void RestoreDocking();
    // Opens the databases of the last shutdown one after another, 100 ms apart on a timer (the
    // window answers meanwhile); `then` runs 100 ms after the last one opened, unless the window
    // was closed before.
    void ReopenDatabases(std::function<void()> then = {});
    void BuildMRUMenu();
    // Shows the about box in its dialog form.
    void ShowAbout();

    void FormCreate(const QStringList& arguments);
    // One step of the start or the shutdown: an error it raises is reported (and kept for the
    // activity log while it is not open yet), and the next step follows.
    void startStep(const QString& where, const std::function<void()>& step);
    // Runs `steps` (start steps) with their settings writes stored in one write of the settings
    // file at their end; a store that cannot keep them is told as a step's failure is.
    void batchedSteps(const std::function<void()>& steps);
    // Reports an error of the start or the shutdown: logged and shown.
    void report(const std::exception& e, const QString& where);
    void FormClose();
    void FormDestroy();
    // Where the reopening of the last shutdown's databases stands.
    struct TReopenRun {
        std::vector<kivo::shell::TDatabaseEntryRec> entries;
        std::size_t next = 0;
        QPointer<QMdiSubWindow> active;
        std::function<void()> then;
    };
    void reopenNext(const std::shared_ptr<TReopenRun>& run);
    void buildWindow();
    void buildMenus();
    void buildStatusBar();
    void mnuMRU1Click(int number);
    void clockTickSteps();
    void CheckOnlineDone(const TOnlineCheckResult& result);
    void connectMessages();
    void updateCloseCommand();
    void buildWindowMenu();
    void buildRecallMenu(QMenuBar* bar);
    // Whether keys and the wheel go to the current radio while `focus` has the focus.
    bool radioTakesInput(const QWidget* focus) const;
    bool passToRadio(const kivo::shell::TRadioKey& key);
    void runToolCommand(int slot);
    // The log command follows the log window, however it was opened or closed.
    void acErrorLogExecute(bool open);
    void watchActivityLog(kivo::TfrmErrLog* log);
    void activityLogClosed();
    void bringToFront();

    QString programFolder_;
    QString userFolder_;
    QChar decimalSeparator_;
    QString timeZoneAbbreviation_;
    kivo::TTimeRec currentTime_;
    kivo::shell::TMainConfigRec config_;
    bool firstRun_ = false;
    std::function<void()> alsoStore_;
    bool online_ = false;
    bool modem_ = false;
    bool disableOnTune_ = false;
    std::array<QPointer<TDockableForm>, ToolSlotCount> toolWindows_{};
    std::array<TRadioCommandState, 2> radios_{};
    TRadioMessages* radioMessages_ = nullptr;
    int currentRadio_ = 0;
    kivo::shell::TRecallList recall_;
    kivo::shell::TPlacesTable places_;
    kivo::shell::TPlacesTableFinder placesFinder_{places_};
    std::unique_ptr<kivo::shell::TPlacesStore> placesStore_;

    QMdiArea* mdi_ = nullptr;
    kivo::shell::TMainDockSites* sites_ = nullptr;
    std::array<QLabel*, 4> panels_{};
    QTimer* startupTimer_ = nullptr;
    kivo::SecondClock* clock_ = nullptr;
    QTimer* updateRadioClock_ = nullptr;
    std::unique_ptr<kivo::shell::TQTimerTuneTimer> tuneTimer_;
    std::unique_ptr<kivo::shell::TDeferredTune> deferredTune_;
    std::unique_ptr<kivo::shell::TRadioSlots> radioSlots_;
    const kivo::shell::TPlaceFinder* placeFinder_ = &placesFinder_;
    kivo::shell::TRecorderLink* recorder_ = nullptr;
    kivo::shell::TMapLink* map_ = nullptr;
    kivo::shell::TAudioLink* audio_ = nullptr;
    bool databaseAudio_ = false;
    std::unique_ptr<kivo::shell::TMainRecorderRequests> recorderRequests_;
    kivo::shell::TClockSchedule schedule_;
    kivo::shell::TDockLayout workingLayout_{};
    std::unique_ptr<kivo::shell::RecentDatabases> mru_;
    kivo::shell::TRecentDatabasesMenu* reopenMenu_ = nullptr;
    kivo::shell::TUpdateChecks updateChecks_;
    std::array<std::function<void()>, ToolSlotCount> toolCommands_{};
    OpenDatabaseWindow openDatabaseWindow_;
    std::function<void(int slot)> memoryWindowCommand_;
    TuneRadio tuneRadio_;
    RadioKeyCommand radioKeyCommand_;
    kivo::shell::TWheelNotches wheel_;
    QPointer<TfrmAbout> splash_;
    std::unique_ptr<TCheckOnline> onlineCheck_;
    std::unique_ptr<kivo::shell::TCheckNewUpdateExe> updaterSwap_;
    kivo::shell::TDataWizardClient* dataWizard_ = nullptr;
    kivo::shell::TMainPropagation* propagation_ = nullptr;
    bool previousOnline_ = false;
    bool startupCompleted_ = false;
    bool closed_ = false;
    bool shutdownWaitOver_ = false; // the windows had their moment after the shutdown steps
    bool keepConfigFile_ = false; // "kivo4.cfg" could not be read nor set aside: never written
    bool keepForLog_ = true;      // until "/errlog" had its chance to open the activity log
    QStringList toldBeforeLog_;

    QAction* acRadio1_ = nullptr;
    QAction* acRadio2_ = nullptr;
    QAction* acRecorder_ = nullptr;
    QAction* acRecordNow_ = nullptr;
    QAction* acBeacons_ = nullptr;
    QAction* acRxSetup_ = nullptr;
    QAction* acErrorLog_ = nullptr;
    QAction* acErrorLogSend_ = nullptr;
    QAction* acAbout_ = nullptr;
    QAction* acNewData_ = nullptr;
    QAction* acWebUpdate_ = nullptr;
    QAction* acPropUpdate_ = nullptr;
    QAction* acPropReport_ = nullptr;
    QAction* acCloseData_ = nullptr;
    QAction* acExit_ = nullptr;
    QMenu* mnuMainWindow_ = nullptr;
    QMenu* mnuMainRecall_ = nullptr;
    std::array<QAction*, kivo::shell::TRecallList::Capacity> mnuMainRecallItems_{};
    QAction* mnuMainRecallClear_ = nullptr;
};
