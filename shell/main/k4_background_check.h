#pragma once

// A check of the main window that runs on a worker thread and tells its result on the GUI
// thread (the online check, the updater swap). One at a time: a start while the last one
// still runs starts nothing, so checks never pile up. Whoever owns it waits for a running
// check when it goes (the shutdown); that check's result is then not told.

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <utility>

namespace kivo::shell {

template <class Result>
class TBackgroundCheck {
public:
    using Done = std::function<void(const Result&)>;

    // `done` hears each result, on the GUI thread.
    explicit TBackgroundCheck(Done done = {})
        : done_(std::move(done))
    {
        QObject::connect(&watcher_, &QFutureWatcherBase::finished, &watcher_, [this] {
            running_ = false;
            if (done_)
                done_(watcher_.result());
        });
    }
    ~TBackgroundCheck() { waitForFinished(); }
    TBackgroundCheck(const TBackgroundCheck&) = delete;
    TBackgroundCheck& operator=(const TBackgroundCheck&) = delete;

    void setDone(Done done) { done_ = std::move(done); }

    // Runs `work` on a worker thread unless a check runs; true when it started.
    bool start(std::function<Result()> work)
    {
        if (running_)
            return false;
        running_ = true;
        watcher_.setFuture(QtConcurrent::run(std::move(work)));
        return true;
    }
    bool isRunning() const { return running_; }

    // Waits for a running check, whose result is then not told.
    void waitForFinished()
    {
        done_ = {};
        watcher_.waitForFinished();
        running_ = false;
    }

private:
    QFutureWatcher<Result> watcher_;
    Done done_;
    bool running_ = false;
};

} // namespace kivo::shell
