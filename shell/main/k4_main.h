#pragma once

// The main window of kivo4: owner of the program's start-up and shutdown, its clocks, its
// tool windows and document windows, the settings record and the recent databases. Other
// windows reach it through TKIVO4MF::instance() and call its services directly.

#include "shell/main/k4_main_clock.h"
#include "shell/main/k4_mainconfig.h"
#include "shell/main/k4_recent_databases.h"
#include "shell/common/kivo4_common.h"

#include <QFutureWatcher>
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
class QStatusBar;
class TDockableForm;
class TfrmAbout;
class TMDIChild;

namespace kivo {
class TfrmErrLog;
}
namespace kivo::registry {
class RegistryWriteError;
}
namespace kivo::shell {
class TMainDockSites;
}

// Whether a receiver entry's name selects a connection through another computer.
bool IsRemoteRadioName(const QString& name);

// The state of a radio slot's command after the assigned receivers were read.
struct TRadioCommandState {
    bool visible = false;
    bool enabled = false;
    bool remote = false;
    QString caption;
};
// `name` is the assigned entry's name, or nothing when no receiver is assigned to the slot.
TRadioCommandState RadioCommandState(const std::optional<QString>& name, bool online);

// What the online check found.
struct TOnlineCheckResult {
    bool online = false;
    bool modem = false;
    QString text;
};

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
    QString ProgramFolder;        // ends with a separator
    QString UserFolder;           // ends with a separator
    QChar DecimalSeparator;
    QString TimeZoneAbbreviation;
    kivo::TTimeRec CurrentTime;
    kivo::shell::TMainConfigRec Config;
    bool FirstRun = false;
    bool Online = false;
    bool Modem = false;
    bool DisableOnTune = false;
    std::array<QPointer<TDockableForm>, ToolSlotCount> ToolWindows{};
    std::array<TRadioCommandState, 2> Radios{};

    // ---- start-up, clock and shutdown
    void CompleteStartup();
    void ClockTick();
    void CheckPropagationUpdate();
    void CheckProgramUpdate();
    void LoadAssignedRadios();
    void ResetConfig(bool withRegistry);
    void SetStatusText(int panel, const QString& text);
    QString statusText(int panel) const;
    bool startupCompleted() const { return startupCompleted_; }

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
    // The command that opens and closes the tool window of `slot` (it sets ToolWindows[slot]).
    void setToolWindowCommand(int slot, std::function<void()> command);
    // Opens a recent database in a new document window (null when it cannot be opened).
    std::function<TMDIChild*(const kivo::shell::TDatabaseEntryRec&)> OpenDatabaseWindow;
    // The Propagation Update and Program Update commands.
    std::function<void()> PropagationUpdateCommand;
    std::function<void()> ProgramUpdateCommand;
    // The radio entries assigned to the slots (1, 2): their names, or nothing.
    std::function<std::optional<QString>(int slot)> ReadAssignedRadio;
    // Asks a yes/no question; the default shows a message box.
    std::function<bool(const QString& question)> Confirm;
    // Shows the about box in its dialog form.
    void ShowAbout();

    QAction* acRadio1 = nullptr;
    QAction* acRadio2 = nullptr;
    QAction* acRecorder = nullptr;
    QAction* acRecordNow = nullptr;
    QAction* acLogProgramActivities = nullptr;
    QAction* acSendActivityLog = nullptr;
    QAction* acAbout = nullptr;
    QAction* acClose = nullptr;
    QAction* acExit = nullptr;
    QMenu* mnuMainWindow = nullptr;

public slots:
    // A second start of the program asked this one to come to the front.
    void RaiseRequested();

signals:
    // The completion step has run: the window is shown and the layout restored.
    void startupCompleted_signal();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate(const QStringList& arguments);
    // One step of the start or the shutdown: an error it raises is reported and the next step
    // follows.
    void startStep(const QString& where, const std::function<void()>& step);
    // Logs and shows an error (kept for the activity log while it is not open yet).
    void reportAndGoOn(const std::exception& e, const QString& where);
    // A value the settings store could not keep: the user is told once.
    void settingsStoreFailed(const kivo::registry::RegistryWriteError& e, const QString& where);
    void FormClose();
    void FormDestroy();
    void buildWindow();
    void buildMenus();
    void buildStatusBar();
    void mnuMRU1Click(int number);
    // One update check: the decision, the question when one is asked for, then the command.
    void runUpdateCheck(int mode, bool ask, double lastUpdate, double interval, const QString& question,
                        void (*storeLastUpdate)(double), const std::function<void()>& command);
    // Asks an update question; nothing while another one waits for its answer.
    std::optional<bool> askOnce(const QString& question);
    void startOnlineCheck();
    void CheckOnlineDone();
    void updateCloseCommand();
    // The log command follows the log window, however it was opened or closed.
    void watchActivityLog(kivo::TfrmErrLog* log);
    void activityLogClosed();
    void bringToFront();

    QMdiArea* mdi_ = nullptr;
    kivo::shell::TMainDockSites* sites_ = nullptr;
    std::array<QLabel*, 4> panels_{};
    QTimer* startupTimer_ = nullptr;
    QTimer* clock_ = nullptr;
    QTimer* updateRadioClock_ = nullptr;
    kivo::shell::TClockSchedule schedule_;
    kivo::shell::TDockLayout workingLayout_{};
    std::unique_ptr<kivo::shell::RecentDatabases> mru_;
    kivo::shell::TRecentDatabasesMenu* reopenMenu_ = nullptr;
    std::array<std::function<void()>, ToolSlotCount> toolCommands_{};
    QPointer<TfrmAbout> splash_;
    QFutureWatcher<TOnlineCheckResult>* onlineCheck_ = nullptr;
    bool onlineCheckRunning_ = false;
    bool previousOnline_ = false;
    bool startupCompleted_ = false;
    bool closed_ = false;
    bool questionOpen_ = false;
    bool storeFailureTold_ = false;
    bool keepConfigFile_ = false; // "kivo4.cfg" could not be read nor set aside: never written
    bool keepForLog_ = true; // until the activity log had its chance to open (step 8)
    QStringList toldBeforeLog_;
};
