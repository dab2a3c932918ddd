#pragma once

// TfrmKivoNet: the companion's window "KIVO 4 Net". It holds the companion's state (the
// settings record, the log, the shown report with its values and desk lines, the kept UTC
// time, the time-server list) and shows it on five pages chosen from the View menu: Report,
// Properties, Time Servers, Log and Links. Its close button only hides it to the tray while
// a tray exists; Exit, or a close asked by another program, ends the companion after saving
// the settings, the server list and the log.
//
// The update run and the one-second clock (netcompanion/run) work through the window as their
// host; the program (netcompanion/main) makes the run's steps and hands them over with
// AttachRun(), then Start() starts the clock in a companion the user started.

#include "netcompanion/core/kivonet_config.h"
#include "netcompanion/core/kivonet_log.h"
#include "netcompanion/report/propagation_values.h"
#include "netcompanion/run/companion_run_host.h"
#include "netcompanion/run/companion_steps.h"
#include "netcompanion/sntp/clock_setter.h"
#include "netcompanion/sntp/time_server_list.h"
#include "netcompanion/transfer/upload_switches.h"

#include <QDateTime>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QStackedWidget;
class QSystemTrayIcon;
class QToolBar;

namespace kivo::net {

class TCompanionClock;
class TCompanionRun;
class TFtpUpload;
class TfrmKnetDesk;
class TLinksPage;
class TTimeServersPage;
class TTimeSync;

// How the companion was started.
struct TKivoNetStart {
    QString UserFolder;    // the user folder, with or without a trailing separator
    QString ProgramFolder; // where "timesv.txt" may lie
    bool Standalone = true;   // false when the session bus started it (--automation)
    QStringList Arguments;    // the parameters after the program's name
    // The clock setter (timedated on the system bus unless given).
    std::unique_ptr<TClockSetter> ClockSetter;
    // The tray icon: when the desktop has a tray (Auto), never (a plain window whose close
    // button ends the companion), or always (tests, where the offscreen desktop has none).
    enum class Tray { Auto, Never, Always } UseTray = Tray::Auto;
};

class TfrmKivoNet : public QMainWindow, public ICompanionRunHost {
    Q_OBJECT
public:
    // The window's size when it is first shown.
    static constexpr int kFirstWidth = 640;
    static constexpr int kFirstHeight = 480;

    explicit TfrmKivoNet(TKivoNetStart start, QWidget* parent = nullptr);
    ~TfrmKivoNet() override;

    // Hands over the update run's steps (they live as long as the window) and makes the
    // clock and the run.
    void AttachRun(ICompanionSteps& steps);
    // The last creation step: the one-second clock in a companion the user started.
    void Start();

    // ICompanionRunHost
    TRunSettings RunSettings() const override;
    TDeskSettings DeskSettings() const override { return {config_.ShowOnDesktop, config_.ShowSeconds}; }
    void SetLastPropagationUpdate(const QDateTime& utc) override;
    void SetLastClockSync(const QDateTime& utc) override;
    void SetLastPropagationUpdateTime(const QDateTime& local) override;
    QDateTime KeptUtc() const override { return keptUtc_; }
    void SetKeptUtc(const QDateTime& utc) override { keptUtc_ = utc.toUTC(); }
    bool Standalone() const override { return standalone_; }
    QString UserFolder() const override { return userFolder_; }
    QStringList DeskLines() const override { return deskLines_; }

    // Status bar: panel 0 the connection, panel 1 messages (cleared five ticks later); with
    // `log` the text also goes to the log.
    void ShowStatus(int panel, const QString& text, bool log);
    QString StatusText(int panel) const;
    // Inserts a log line at the top (an empty text: an empty line).
    void AddLogLine(const QString& text);

    // Shows the report lines on the Report page and refreshes the desk lines and values.
    void ShowReport(const QStringList& lines);
    QStringList ReportLines() const { return report_; }
    // Rebuilds the desk lines and the three values from the shown report.
    void RefreshDeskLines();
    TPropValues Values() const { return values_; }

    // The pages.
    void ShowPage(TNetPage page);
    TNetPage CurrentPage() const;

    // Prints the report on `printer` (the default printer when null).
    void PrintReport(QPrinter* printer = nullptr);

    // "Load KIVONet when Windows Starts": the autostart entry on or off.
    void SetRunAtStart(bool on);

    // Ends the companion: the tray's no-close mode off, then close (Exit, session end).
    void Exit();

    const TKivoNetConfigRec& Config() const { return config_; }
    const TKivoNetLog& Log() const { return log_; }
    TTimeServerList& TimeServers() { return servers_; }
    TTimeSync& TimeSync() { return *sync_; }
    TFtpUpload& Upload() { return *upload_; }
    const TUploadSetup& UploadSetup() const { return uploadSetup_; }
    TCompanionRun* Run() const { return run_; }
    TCompanionClock* Clock() const { return clock_; }
    TfrmKnetDesk* Desk() const { return desk_; }
    QSystemTrayIcon* Tray() const { return tray_; }
    bool NoCloseMode() const { return noClose_; }
    bool Closed() const { return closed_; }

    // Actions, for the program and for tests.
    QAction* acViewReport = nullptr;
    QAction* acViewConfig = nullptr;
    QAction* acViewTime = nullptr;
    QAction* acViewLog = nullptr;
    QAction* acViewLinks = nullptr;
    QAction* acFileHide = nullptr;
    QAction* acFileExit = nullptr;
    QAction* acShow = nullptr;
    QAction* acShowOnDesk = nullptr;
    QAction* acShowToolbar = nullptr;
    QAction* acSetTime = nullptr;
    QAction* acPrint = nullptr;
    QAction* acHelpMain = nullptr;
    QAction* acHelpHints = nullptr;
    QAction* acHelpAbout = nullptr;

signals:
    // The close query: the program lets go of its own object on the bus.
    void closing();
    // The window has run its close steps and saved its files.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeActions();
    void makeMenus();
    QWidget* makeReportPage();
    QWidget* makePropertiesPage();
    QWidget* makeLogPage();
    void makeTray();
    void showSettings();
    void propertyChanged();
    void refreshLog();
    void toggleShowOnDesk(bool on);
    void toggleToolbar(bool on);
    void toggleHints(bool on);
    void updateNow();
    void about();
    void help();
    void confirmStep(double stepSeconds, std::function<void(bool)> answer);
    void closeSteps();
    void saveStep(const char* what, const std::function<void()>& step);

    TKivoNetConfigRec config_;
    TKivoNetLog log_;
    QString userFolder_;
    QString programFolder_;
    bool standalone_ = true;
    QDateTime keptUtc_;
    QStringList report_;
    QStringList deskLines_;
    TPropValues values_;
    TUploadSetup uploadSetup_;

    TTimeServerList servers_;
    std::unique_ptr<TClockSetter> clockSetter_;
    TTimeSync* sync_ = nullptr;
    TFtpUpload* upload_ = nullptr;
    TCompanionClock* clock_ = nullptr;
    TCompanionRun* run_ = nullptr;
    TKivoNetStart::Tray useTray_ = TKivoNetStart::Tray::Auto;

    QStackedWidget* pages_ = nullptr;
    QActionGroup* pageGroup_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QAction* printSeparator_ = nullptr;
    QLabel* panel0_ = nullptr;
    QLabel* panel1_ = nullptr;
    QPlainTextEdit* memReport_ = nullptr;
    QPushButton* btnUpdatePropNow_ = nullptr;
    QPlainTextEdit* memLog_ = nullptr;
    QPushButton* btnClearLog_ = nullptr;
    TTimeServersPage* timePage_ = nullptr;
    TLinksPage* linksPage_ = nullptr;
    QCheckBox* ckUpdateOnlyIfConnected_ = nullptr;
    QCheckBox* ckHangUp_ = nullptr;
    QCheckBox* ckUpdateProp_ = nullptr;
    QCheckBox* ckUpdateTime_ = nullptr;
    QComboBox* cboTimeUpdate_ = nullptr;
    QCheckBox* ckDisplayDDSeconds_ = nullptr;
    QCheckBox* ckShowOnDesktop_ = nullptr;
    QCheckBox* ckLoadAtStart_ = nullptr;
    QLineEdit* edEMailAddress_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    TfrmKnetDesk* desk_ = nullptr;

    bool noClose_ = true;
    bool closed_ = false;
    bool showingSettings_ = false;
    bool waitCursor_ = false;
};

} // namespace kivo::net
