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
// Runs never nest: a request while one runs joins it and gets its result; one that asks for
// a task the running run does not do waits, and runs (with every such task asked meanwhile)
// once the running one has ended. An error a step raises ends the run at once: it is shown
// (and logged) and the run's result is false.

#include "netcompanion/run/companion_run_host.h"
#include "netcompanion/run/companion_steps.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <vector>

namespace kivo::net {

class TCompanionClock;

class TCompanionRun : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxHfRetries = 3;
    // A retry of the HF page waits five seconds.
    static constexpr int kHfRetryDelayMs = 5000;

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
    // The error that ended the last run early (a step raised it), or the empty text; callers
    // of that run read it while they hear its result.
    QString LastError() const { return error_; }

    // The local time of "Last Propagation Update Time" (the system clock unless set), and
    // the wait before an HF retry (tests).
    void setNow(std::function<QDateTime()> now);
    void setHfRetryDelay(int ms) { hfRetryDelayMs_ = ms; }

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
    void clockSynced(bool synchronised);
    void propagation();
    void bulletinsDownloaded(bool fetched);
    void readHf();
    void hfRead(const QString& summary);
    void uploads();
    void reportUploaded();
    void end();
    void fail(const std::exception& error);
    template <class Step>
    void guarded(Step step);

    // A step's callback that does nothing once the run is gone or a later run began.
    template <class... Args>
    std::function<void(Args...)> resume(void (TCompanionRun::*next)(Args...));

    ICompanionSteps& steps_;
    ICompanionRunHost& host_;
    TCompanionClock* clock_;
    std::function<QDateTime()> now_;
    int hfRetryDelayMs_ = kHfRetryDelayMs;

    int rotation_ = 0;
    int hfRetries_ = 0;

    bool busy_ = false;
    quint64 runId_ = 0;
    int flags_ = 0;
    bool fetched_ = false;
    QString error_;
    std::vector<Done> joined_;
    int pendingFlags_ = 0;
    std::vector<Done> pending_;
};

} // namespace kivo::net
