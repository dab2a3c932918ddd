#pragma once

// The updater's window "KIVO4 Program Update": the status line (the run's last line), the
// progress bar shown once the run starts, and the tray icon. The run starts 500 ms after the
// window was made; the window refuses to close while the run is busy and closes itself when
// the run has ended, saving the run's log into the user folder: "kivo4updatelog.txt" when
// the list was found on the server, else "kivo4updatelog_error.txt" (the main program shows
// these). The question whether to install is asked here, without blocking the run's thread.

#include "updater/run/update_run.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

class QLabel;
class QMessageBox;
class QProgressBar;
class QSystemTrayIcon;

namespace kivo::update {

class TfrmKivoUpdate : public QWidget, public IUpdateRunHost {
    Q_OBJECT
public:
    static constexpr int kStartDelayMs = 500;

    // `header` are the first lines of the log (what the start found); `userFolder` ends in a
    // separator.
    TfrmKivoUpdate(IUpdateSteps& steps, TUpdateSettingsStore& settings, TUpdateRunConfig config,
                   const QStringList& header, QString userFolder, QWidget* parent = nullptr);
    ~TfrmKivoUpdate() override;

    TUpdateRun& Run() { return run_; }
    // The file the log was saved to when the window closed (empty before, or when it could
    // not be written).
    QString SavedLog() const { return savedLog_; }

    void AskInstall(std::function<void(bool install)> done) override;

signals:
    // The run has ended and the window is closing.
    void runEnded(bool success);
    // The window has closed and its log is saved: the program ends (a tool window does not
    // end it by itself).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void start();
    void ended(bool success);
    bool saveLog();

    TUpdateRun run_;
    TUpdateRunConfig config_;
    QString userFolder_;
    QString savedLog_;
    QLabel* lblStatus_;
    QProgressBar* pbar_;
    QTimer startTimer_;
    QSystemTrayIcon* tray_ = nullptr;
    QMessageBox* question_ = nullptr;
    bool waitCursor_ = false;
};

} // namespace kivo::update
