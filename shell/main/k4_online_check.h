#pragma once

// The online check of the main window's clock: asks the online-state provider
// (platform/online/online_state.h; a test puts a fake in place) on a worker thread and tells
// the answer on the GUI thread. One check at a time: a start while the last one still runs
// (a slow connection query) starts nothing, so checks never pile up.

#include <QFutureWatcher>
#include <QObject>
#include <QString>

// What the online check found.
struct TOnlineCheckResult {
    bool online = false;
    bool modem = false;
    QString text; // "LAN", "Modem" or "OffLine"
};

class TCheckOnline : public QObject {
    Q_OBJECT
public:
    explicit TCheckOnline(QObject* parent = nullptr);
    ~TCheckOnline() override;

    // Starts a check unless one runs; true when one started.
    bool start();
    bool isRunning() const { return running_; }
    // Waits for a running check; its answer is then not told (the shutdown).
    void waitForFinished();

signals:
    void done(const TOnlineCheckResult& result);

private:
    QFutureWatcher<TOnlineCheckResult> watcher_;
    bool running_ = false;
};
