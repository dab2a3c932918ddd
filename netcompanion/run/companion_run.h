#pragma once

// The update run: one asynchronous sequence on the GUI thread. With the clock task it sets
// the clock from the time server at the rotation index; with the propagation task it fetches
// the bulletins, reads the HF conditions (retried at most three times in the process's
// whole life, each retry after a timer), rebuilds the report when the bulletins arrived,
// writes "Last Propagation Update Time" whatever the result, tells the main program when the
// user started the companion and the bulletins arrived, and then runs the uploads the
// command line switched on. The one-second clock is stopped while it lasts and started when
// it ends (also in a process the session bus started, whose clock waits for its first run).
//
// A run that finds the computer offline first opens its dial-up connection (when there is
// one): when that fails, "Unable To Make Internet Connection" is shown and the run does nothing
// else; a connection opened so is closed at the run's end when the settings say to hang up.
// Where no NetworkManager runs, the log says so once and runs go on as they would without.
//
// Runs never nest: a request while one runs joins it and gets its result; one that asks for
// a task the running run does not do waits, and runs (with every such task asked meanwhile)
// once the running one has ended. A step that fails (raises an error, or gives no answer
// within the step deadline) has its failure shown and logged, and the run goes on with its
// next step, so that every run ends: the clock, later runs and the main program's requests
// are never held by one stuck step. A report that could not be built makes the run's result
// false; its error is the run's LastError().

#include "netcompanion/run/companion_run_host.h"
#include "netcompanion/run/companion_steps.h"
#include "platform/dialup/dial_up.h"
#include "platform/online/online_state.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace kivo::net {

class TCompanionClock;

class TCompanionRun : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxHfRetries = 3;
    // A retry of the HF page waits five seconds.
    static constexpr int kHfRetryDelayMs = 5000;
    // How long a step may go without answering before the run goes on without it: longer
    // than the slowest step's own limits (four downloads of at most five minutes each).
    static constexpr int kStepDeadlineMs = 30 * 60 * 1000;

    using Done = std::function<void(bool bulletinsFetched)>;

    // `clock` may be null (no clock to stop and start); when set, its updateDue starts runs.
    TCompanionRun(ICompanionSteps& steps, ICompanionRunHost& host, TCompanionClock* clock, QObject* parent = nullptr);

    // Runs an update with the TCompanionTask `flags`, or joins the running one; `done` (when
    // set) gets the result: true when the propagation task fetched all four bulletins.
    void RunCompanionUpdate(int flags, Done done = {});
    // The Report page's "Update Now".
    void UpdatePropNow(Done done = {});

    bool Busy() const { return busy_; }
    // The position in the time-server list of the next server to try.
    int RotationIndex() const { return rotation_; }
    // The HF-page retries made since the process started.
    int HfRetries() const { return hfRetries_; }
    // The last failure of a step in the last run (an error it raised, or no answer in time),
    // or the empty text; callers of that run read it while they hear its result.
    QString LastError() const { return error_; }

    // The local time of "Last Propagation Update Time" (the system clock unless set), and
    // the wait before an HF retry (tests).
    void setNow(std::function<QDateTime()> now);
    void setHfRetryDelay(int ms) { hfRetryDelayMs_ = ms; }
    void setStepDeadline(int ms) { stepDeadlineMs_ = ms; }
    // What opens and closes the dial-up connection (none: no run dials), and the online state
    // a run reads at its start (the process-wide one unless set).
    void setDialUp(dialup::IDialUp* dialUp) { dialUp_ = dialUp; }
    void setOnlineState(std::shared_ptr<online::OnlineStateProvider> provider) { online_ = std::move(provider); }

signals:
    // A run began with these flags (the clock has been stopped).
    void started(int flags);
    // The user's companion fetched the bulletins and rebuilt its report: the main program is
    // to hear of the new values now.
    void announce();
    // Status-bar texts of the run itself.
    void status(const QString& text, bool logged);
    // The run ended (the clock has been started again).
    void finished(bool bulletinsFetched);

private:
    void begin(int flags);
    void dialled(const dialup::TDialResult& result);
    void work();
    void hangUp();
    void clockSynced(bool synchronised);
    void propagation();
    void bulletinsDownloaded(bool fetched);
    void readHf();
    void hfRead(const QString& summary);
    void uploads();
    void reportUploaded();
    void end();

    // Starts the asynchronous step `what`: `start` asks the steps (giving them a callback
    // made by resume()); when it raises an error or its answer does not come within the step
    // deadline, the failure is logged and `otherwise` goes on with the run.
    void startStep(const QString& what, const std::function<void()>& start, std::function<void()> otherwise);
    // Logs a step's failure and goes on with the run.
    void stepFailed(const QString& error);
    // Runs `next`; an error it raises is logged and ends the run.
    void goOn(const std::function<void()>& next);
    // Shows and logs a failure; it becomes LastError().
    void noteFailure(const QString& error);

    // A step's callback that does nothing once the run is gone, a later step began or the
    // step's deadline passed.
    template <class... Args>
    std::function<void(Args...)> resume(void (TCompanionRun::*next)(Args...));

    ICompanionSteps& steps_;
    ICompanionRunHost& host_;
    TCompanionClock* clock_;
    std::function<QDateTime()> now_;
    int hfRetryDelayMs_ = kHfRetryDelayMs;
    int stepDeadlineMs_ = kStepDeadlineMs;

    dialup::IDialUp* dialUp_ = nullptr;
    std::shared_ptr<online::OnlineStateProvider> online_;
    // The connection this run opened, to be closed at its end.
    dialup::TDialResult dialled_;
    bool noDialServiceSaid_ = false;

    int rotation_ = 0;
    int hfRetries_ = 0;

    bool busy_ = false;
    quint64 runId_ = 0;
    // The step waited for: a new number for each, its name, the way on without it, its
    // deadline.
    quint64 stepId_ = 0;
    QString stepName_;
    std::function<void()> stepOtherwise_;
    QTimer* stepDeadline_;
    int flags_ = 0;
    bool fetched_ = false;
    QString error_;
    std::vector<Done> joined_;
    int pendingFlags_ = 0;
    std::vector<Done> pending_;
};

} // namespace kivo::net
