#pragma once

// The main window of kivo4: owner of the program's start-up and shutdown, its clocks, its
// tool windows and document windows, the settings record and the recent databases. Other
// windows reach it through TKIVO4MF::instance() and call its services directly; its state is
// read and changed through its accessors. Its services live in units of their own: the clock's
// decisions (k4_main_clock.h), the update checks (k4_update_checks.h), the settings file
// (k4_mainconfig_file.h), the recent databases (k4_recent_databases.h), the docking sites
// (k4_main_docking.h), the messages it receives (k4_radio_messages.h), the recall list
// (k4_recall_list.h), the places table (k4_places.h), the online check (k4_online_check.h),
// the updater (k4_program_update.h), the data wizard (k4_data_wizard.h), the station selection
// and deferred tune (k4_station_select.h), the recorder's requests (k4_recorder_requests.h),
// the propagation requests and space-weather values (k4_main_propagation.h).
// Every handler runs its work through RunGuarded (k4_handler_guard.h).

#include "shell/main/k4_audio_link.h"
#include "shell/main/k4_main_clock.h"
#include "shell/config/k4_mainconfig.h"
#include "shell/main/k4_main_keys.h"
#include "shell/main/k4_map_link.h"
#include "shell/main/k4_online_check.h"
#include "shell/config/k4_places.h"
#include "shell/main/k4_quick_start.h"
#include "shell/main/k4_program_update.h"
#include "shell/main/k4_recall_list.h"
#include "shell/main/k4_recent_databases.h"
#include "shell/main/k4_recorder_link.h"
#include "shell/main/k4_space_weather.h"
#include "shell/main/k4_station_select.h"
#include "shell/main/k4_update_checks.h"
#include "shell/common/kivo4_common.h"
#include "drivers/host/cat_common.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMdiArea;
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

// Whether a receiver entry's name selects a connection through another computer.
bool IsRemoteRadioName(const QString& name);

// The state of a radio slot's command after the assigned receivers were read.
struct TRadioCommandState {
    bool visible = false;
    bool enabled = false;
    bool remote = false;
    QString caption;
    kivo::radio::TReceiverEntry entry; // the receiver assigned to the slot, when visible
};
// `entry` is the receiver assigned to the slot, or nothing when none is.
TRadioCommandState RadioCommandState(const std::optional<kivo::radio::TReceiverEntry>& entry, bool online);

class TKIVO4MF : public QMainWindow {
    Q_OBJECT
public:
    // The tool-window slots.
    enum ToolSlot {
        slotStatus = 0, slotRadio1, slotRadio2, slotMap, slotProp, slotPlaces,
        slotAudio, slotProfile, slotRecorder, slotBeacons, ToolSlotCount
    };
    static constexpr int kNoSlot = 255;

    // Creates the main window hidden; it shows itself one second later (CompleteStartup).
    // `arguments` are the command line (default: the application's).
    explicit TKIVO4MF(QWidget* parent = nullptr);
    explicit TKIVO4MF(const QStringList& arguments, QWidget* parent = nullptr);
    ~TKIVO4MF() override;

    // The one main window of the process, or null while there is none.
    static TKIVO4MF* instance();

    // ---- program-wide state other windows read
    QString programFolder() const { return programFolder_; } // ends with a separator
    QString userFolder() const { return userFolder_; }       // ends with a separator
    QChar decimalSeparator() const { return decimalSeparator_; }
    // The time zone's abbreviation in force now ("CET", "CEST").
    QString timeZoneAbbreviation() const { return timeZoneAbbreviation_; }
    // The time as the one-second clock filled it last.
    const kivo::TTimeRec& currentTime() const { return currentTime_; }
    // A first run: "/resetconfig", or no settings file while no receiver is installed.
    bool firstRun() const { return firstRun_; }
    // The settings record; the Properties dialog and the tool windows change it through
    // setConfig(), and it is written at shutdown.
    const kivo::shell::TMainConfigRec& config() const { return config_; }
    void setConfig(const kivo::shell::TMainConfigRec& config) { config_ = config; }
    // What the online check found last (it runs every ten seconds).
    bool isOnline() const { return online_; }
    bool isModem() const { return modem_; }
    void setOnline(bool online, bool modem = false);
    // "Disable On Tune", as read at start and changed by the Properties dialog.
    bool disableOnTune() const { return disableOnTune_; }
    void setDisableOnTune(bool disable) { disableOnTune_ = disable; }
    // The open tool window of `slot`, or null. The slot's command records the window it opens
    // and clears it when the window closes.
    TDockableForm* toolWindow(int slot) const;
    void setToolWindow(int slot, TDockableForm* form);
    // The command state of radio slot 1 or 2 with its receiver, as LoadAssignedRadios left it.
    const TRadioCommandState& radio(int slot) const;
    // What the radio windows and the data support wizard tell this window (close requests,
    // frequencies, notifications, the wizard's close); handled on the GUI thread.
    TRadioMessages* radioMessages() const { return radioMessages_; }
    // The radio that keys and recalls go to: 0 none, 1 or 2.
    int currentRadio() const { return currentRadio_; }
    const kivo::shell::TRecallList& recallList() const { return recall_; }
    // The places table (k4_places.h): the windows read it, the Properties dialog edits it.
    kivo::shell::TPlacesTable& places() { return places_; }
    const kivo::shell::TPlacesTable& places() const { return places_; }

    // ---- start-up, clock and shutdown
    void CompleteStartup();
    void ClockTick();
    void CheckPropagationUpdate();
    void CheckProgramUpdate();
    void LoadAssignedRadios();
    // Shows the receiver set-up wizard and reads the assigned receivers again; given a radio
    // slot (1 or 2) that then has a receiver, opens that radio.
    void RunReceiverSetup(int slot = 0);
    // A first run's quick-start wizard (k4_quick_start.h): shows it with the home place and the
    // e-mail address, takes back what it holds and reads the assigned receivers again; true when
    // it asks for the quick-start help. Nothing happens while no wizard is set.
    bool RunQuickStart();
    // The wizard a first run shows; set before the main window is made, since the first run
    // shows it while the window starts (none: a first run goes without).
    static void setQuickStart(kivo::shell::TQuickStart run);
    void ResetConfig(bool withRegistry);
    void SetStatusText(int panel, const QString& text);
    QString statusText(int panel) const;
    bool startupCompleted() const { return startupCompleted_; }
    // The online check (every ten seconds) and the updater swap (once, at the completion step).
    TCheckOnline& onlineCheck() { return *onlineCheck_; }
    kivo::shell::TCheckNewUpdateExe& updaterSwap() { return *updaterSwap_; }

    // ---- what the radio windows tell it
    // Radio `slot` (1 or 2) reports its frequency: kept as the station frequency.
    void RadioTuned(int slot, int hz);
    // Radio `slot` (0, 1 or 2) becomes the current radio.
    void SetCurrentRadio(int slot);
    // A tuning a radio leaves, for the recall list.
    void AddRecall(int hz, int mode);
    // Recall entry `n` (from 1): taken from the list, and the current radio tuned to it.
    void RecallItem(int n);
    // The Recall menu's Clear: the list emptied.
    void ClearRecall();
    // The Recall menu from the list: an item for each entry, the others hidden.
    void BuildRecallMenu();
    // Closes the memory-channel window `windowId` (TRadioMessages::WindowId) when it is one of
    // this window's document windows.
    void CloseMemoryWindow(qint64 windowId);

    // ---- services other windows call: stations, places and radios
    // A station picked in a database window or the scan window: the radio of its slot is tuned
    // through the deferred tune (when open), and the away point moves to its place.
    void StationSelected(const kivo::shell::TTuneRec& rec);
    // A left click on the map at the place's Lat and Lon: the place becomes the nearest one of
    // the places table (zeroed when none is near) and the away point, the prediction rerun.
    void MapPlaceSelected(kivo::shell::TPlaceRec& place, Qt::KeyboardModifiers modifiers);
    // The target of the settings record, the map's away point (azimuth outside 0 .. 360: none)
    // and, with `rerun` while the propagation window is open, the prediction.
    void SetAway(const kivo::shell::TPlaceRec& place, int azimuth, bool rerun);
    // What radio `slot` reports; 0 (or `defaultLevel`) when its window is not open.
    std::int32_t GetRadioFrequency(int slot) const;
    std::int32_t GetRadioMode(int slot) const;
    int GetSignalLevel(int slot, int defaultLevel) const;
    // After every opening or closing of a radio window: the windows that care are told.
    void RadiosChanged();
    // The audio window opens (on) or is about to close (off): the database windows are told.
    void SetDatabaseAudio(bool on);
    bool databaseAudio() const { return databaseAudio_; }
    // The audio window while it is open (null: none).
    void setAudio(kivo::shell::TAudioLink* audio) { audio_ = audio; }
    kivo::shell::TAudioLink* audio() const { return audio_; }
    // The radio windows, as the radio commands install them (none: no radio is open).
    void setRadioSlots(std::unique_ptr<kivo::shell::TRadioSlots> radios);
    kivo::shell::TRadioSlots* radioSlots() const { return radioSlots_.get(); }
    // The places table the selections look places up in (null: none); the main window's own
    // places table unless another is set.
    void setPlaceFinder(const kivo::shell::TPlaceFinder* places) { placeFinder_ = places; }
    const kivo::shell::TDeferredTune& deferredTune() const { return *deferredTune_; }
    // The recorder: connected to this window's answers when it is set (null: none).
    void setRecorder(kivo::shell::TRecorderLink* recorder);
    kivo::shell::TRecorderRequests& recorderRequests();
    // The map window while it is open (null: none); it moves with the away point and the clock.
    void setMap(kivo::shell::TMapLink* map) { map_ = map; }
    kivo::shell::TMapLink* map() const { return map_; }
    // Runs the command of tool slot `slot` as its menu entry does.
    void ToolCommand(int slot) { runToolCommand(slot); }

    // ---- propagation (k4_main_propagation.h)
    // The prediction from home to the target; the places window's Forecast; the propagation
    // window's short or long path; new space-weather values.
    void PredictHomeToTarget();
    void ForecastFromPlaces();
    void SetLongPath(bool longPath);
    void ApplyPropagation(const kivo::shell::TCompanionValues& values);
    kivo::shell::TMainPropagation& propagation() const { return *propagation_; }
    QAction* acPropUpdate() const { return acPropUpdate_; } // Help "&Propagation Update"
    QAction* acPropReport() const { return acPropReport_; } // View "Propagation" (the report)

    // ---- the data support wizard and the program updater
    // The New command: asks the data support wizard to make a new database.
    void NewData();
    // The wizard closed: opens the database it named, if any.
    void DatabaseCreated();
    // The Program Update command; `fromMenu` says so to the user when nothing starts (the
    // automatic check only logs it).
    void WebUpdate(bool fromMenu);
    kivo::shell::TDataWizardClient* dataWizard() const { return dataWizard_; }

    // ---- the settings file and the layout
    bool ReadConfig();
    void WriteConfig();
    void SetConfigDefaults();
    void SaveDocking();
    void RestoreDocking();
    int OpenToolWindow(bool large, const QString& name);
    void UndockBeforeClose(TDockableForm* form);
    kivo::shell::TMainDockSites* dockSites() const { return sites_; }

    // ---- document windows and the recent databases
    QMdiArea* mdiArea() const { return mdi_; }
    void SaveOpenDatabases();
    void ReopenDatabases();
    void AddRecentDatabase(const kivo::shell::TDatabaseEntryRec& entry);
    void RemoveRecentDatabase(const QString& path);
    void BuildMRUMenu();
    const kivo::shell::RecentDatabases& recentDatabases() const { return *mru_; }
    kivo::shell::TRecentDatabasesMenu* reopenMenu() const { return reopenMenu_; }

    // ---- where the commands of the windows built elsewhere slot in
    // The command that opens and closes the tool window of `slot` (it calls setToolWindow).
    void setToolWindowCommand(int slot, std::function<void()> command);
    // Opens a database in a new document window (null when it cannot be opened).
    using OpenDatabaseWindow = std::function<TMDIChild*(const kivo::shell::TDatabaseEntryRec&)>;
    void setOpenDatabaseWindow(OpenDatabaseWindow open) { openDatabaseWindow_ = std::move(open); }
    // Opens the memory-channel window of radio `slot` after its memories were read.
    void setMemoryWindowCommand(std::function<void(int slot)> open) { memoryWindowCommand_ = std::move(open); }
    // Tunes radio `slot` to `hz` and generic mode `mode`, the tuning it leaves going to the
    // recall list; false when the radio is not open.
    using TuneRadio = std::function<bool(int slot, int hz, int mode)>;
    void setTuneRadio(TuneRadio tune) { tuneRadio_ = std::move(tune); }
    // Hands a key typed anywhere in the program (or a wheel notch, as Left or Right) to radio
    // `slot`'s key handler; false when the radio is not open.
    using RadioKeyCommand = std::function<bool(int slot, const kivo::shell::TRadioKey& key)>;
    void setRadioKeyCommand(RadioKeyCommand command) { radioKeyCommand_ = std::move(command); }
    // The update checks: their question (a message box unless replaced) and their commands.
    kivo::shell::TUpdateChecks& updateChecks() { return updateChecks_; }
    // Shows the about box in its dialog form.
    void ShowAbout();

    // ---- the commands
    QAction* acRadio1() const { return acRadio1_; }
    QAction* acRadio2() const { return acRadio2_; }
    QAction* acRecorder() const { return acRecorder_; }
    QAction* acRecordNow() const { return acRecordNow_; }
    // Hidden and disabled from the start, and never shown or enabled: the beacon window cannot
    // be opened from the main window.
    QAction* acBeacons() const { return acBeacons_; }
    QAction* acRxSetup() const { return acRxSetup_; }
    QAction* acErrorLog() const { return acErrorLog_; }         // "Log Program Activities"
    QAction* acErrorLogSend() const { return acErrorLogSend_; } // "Send Activity Log"
    QAction* acAbout() const { return acAbout_; }
    QAction* acNewData() const { return acNewData_; }   // File "New"
    QAction* acWebUpdate() const { return acWebUpdate_; } // Help "Program Update"
    QAction* acCloseData() const { return acCloseData_; }
    QAction* acExit() const { return acExit_; }
    QMenu* mnuMainWindow() const { return mnuMainWindow_; }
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
    void FormCreate(const QStringList& arguments);
    // One step of the start or the shutdown: an error it raises is reported (and kept for the
    // activity log while it is not open yet), and the next step follows.
    void startStep(const QString& where, const std::function<void()>& step);
    // Reports an error of the start or the shutdown: logged and shown.
    void report(const std::exception& e, const QString& where);
    void FormClose();
    void FormDestroy();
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
    QTimer* clock_ = nullptr;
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
