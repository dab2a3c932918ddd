#pragma once

// The update run: one pass over the update channel as one asynchronous sequence on the GUI
// thread. It finds the channel's list on the server, takes it only when its signature holds,
// decides file by file what is older, asks the user, downloads the CABs (five attempts per
// entry), checks every CAB's hash before it is opened, extracts only the wanted member and
// checks its hash; only when every entry passed does it close the main program and the
// companion (bounded), replace the files, register the servers and restart what it closed.
// A failed check, a name that is not a plain file name or a program that does not close ends
// the run before anything is changed. A run in which a replace or a registration failed is
// not a success: the stored stamps are kept so that the next run tries again.
//
// A pass that finds the computer offline first opens its dial-up connection (when there is
// one): when that fails, "Unable to Connect To Internet" ends the pass before the server is
// asked; a connection opened so is always closed once the pass has ended, before finished().
// Where no NetworkManager runs, the log says so and the pass goes on as it would without.
//
// Every line the run shows is kept in its log (status()); the host saves the log when it
// closes. An error a step raises ends the run through the general failure path.

#include "updater/core/update_run_settings.h"
#include "updater/run/update_run_host.h"
#include "updater/run/update_steps.h"
#include "platform/dialup/dial_up.h"
#include "platform/online/online_state.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace kivo::update {

// What the start of the program decided for this run.
struct TUpdateRunConfig {
    // Why there is no server to ask ("No Update Server Set" ...); empty when there is one.
    QString ServerProblem;
    TUpdateChannel Channel = ProductionChannel();
    bool Rollback = false;
    // The user asked for the rollback in this run ("/ROLLBACK"): only then is a list older
    // than the last one installed taken.
    bool RollbackAsked = false;
    QString TempFolder;   // program folder + "temp_update/"
    bool TempFolderReady = false;
    QString OwnFileName = QStringLiteral("kivo4update");
};

class TUpdateRun : public QObject {
    Q_OBJECT
public:
    static constexpr int kDownloadAttempts = 5;

    // `settings` holds "Last Web Update", "Repeat Rollback" and the stamps of a complete run.
    TUpdateRun(IUpdateSteps& steps, IUpdateRunHost& host, TUpdateSettingsStore& settings, QObject* parent = nullptr);
    // The clock of "Last Web Update Time" (the system clock unless set; tests).
    void setNow(std::function<QDateTime()> now) { now_ = std::move(now); }
    // What opens and closes the dial-up connection (none: the pass never dials), and the online
    // state the pass reads at its start (the process-wide one unless set).
    void setDialUp(dialup::IDialUp* dialUp) { dialUp_ = dialUp; }
    void setOnlineState(std::shared_ptr<online::OnlineStateProvider> provider) { online_ = std::move(provider); }

    // Starts the pass (nothing while one runs).
    void RunUpdate(const TUpdateRunConfig& config);

    // Shows a line and keeps it in the log (an empty text gives an empty line).
    void ShowStatus(const QString& text);
    // A status text of the connection ("FTP Connected", "FTP Disconnected"): shown and kept.
    void ftpStatus(const QString& text) { ShowStatus(text); }

    QStringList Log() const { return log_; }
    // Also while the connection the pass opened is being closed.
    bool Busy() const { return busy_ || hangingUp_; }
    // The channel's list was found on the server (the log is the normal one).
    bool ListFound() const { return listFound_; }
    bool Success() const { return success_; }
    bool ClosedMain() const { return closedMain_; }
    bool ClosedCompanion() const { return closedCompanion_; }

signals:
    void status(const QString& text);
    void progressRange(int maximum);
    void progress(int value);
    // The pass has ended (the final step has run).
    void finished(bool success);

private:
    // The reason a pass ends early.
    enum class TEnd { Success, Quit, Failure, Stopped };

    void dialled(const dialup::TDialResult& result);
    void connectToServer();
    void listed(const TTransferResult& result, const QStringList& names);
    void listFetched(const TTransferResult& result);
    void signatureFetched(const TTransferResult& result);
    void decide();
    void answered(bool install);
    void downloadNext();
    void downloaded(const TTransferResult& result);
    void downloadsDone();
    void verifyNext();
    void cabHashed(const QString& hex);
    void extracted(bool ok, const QString& reason);
    void fileHashed(const QString& hex);
    void closeMain();
    void mainClosed(TCloseResult result);
    void companionClosed(TCloseResult result);
    void replaceAll();
    void registerNext();
    void registered(bool ok, const QString& error);

    // Ends the pass: the general failure (socket error code when not 0, detail line when
    // not empty), a stop before anything changed, or the end of a complete pass.
    void fail(const QString& detail = QString(), int socketError = 0);
    void stop(const QStringList& reasons);
    void finish(TEnd end);
    template <class Step>
    void guarded(Step step);
    template <class... Args>
    std::function<void(Args...)> resume(void (TUpdateRun::*next)(Args...));

    // A line shown later by a step, unless its pass has ended.
    std::function<void()> announce(const QString& text);
    bool IsOwnFile(const QString& name) const;
    QString entryPrefix() const;
    QString tempPath(const QString& name) const { return config_.TempFolder + name; }

    IUpdateSteps& steps_;
    IUpdateRunHost& host_;
    TUpdateSettingsStore& settings_;
    std::function<QDateTime()> now_;
    TUpdateRunConfig config_;

    dialup::IDialUp* dialUp_ = nullptr;
    std::shared_ptr<online::OnlineStateProvider> online_;
    dialup::TDialResult dialled_; // the connection this pass opened
    bool hangingUp_ = false;

    QStringList log_;
    bool busy_ = false;
    quint64 runId_ = 0;
    bool listFound_ = false;
    bool success_ = false;
    bool partial_ = false;
    bool closedMain_ = false;
    bool closedCompanion_ = false;

    QStringList listing_;
    TRunList list_;
    std::vector<TRunListEntry> entries_;
    std::vector<bool> failed_;
    int index_ = 0;
    int failures_ = 0;
};

} // namespace kivo::update
