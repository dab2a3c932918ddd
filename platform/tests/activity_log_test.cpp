#include "platform/app/activity_log.h"
#include "platform/rtl/kivo_exceptions.h"
#include "tests/support/kivo_test_support.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace kivo;

namespace {

struct Report {
    QThread* thread = nullptr;
    QString className; // empty for a trace text
    QString text;
};

// A sink that keeps what reaches it, and on which thread.
class Recorder {
public:
    explicit Recorder(const QObject* owner)
        : owner_(owner)
    {
        SetLogSink(owner, [this](const ErrorDescription* error, const QString& text) {
            const std::lock_guard lock(mutex_);
            reports_.push_back({QThread::currentThread(), error ? error->className : QString(), text});
        });
    }
    ~Recorder() { RemoveLogSink(owner_); }

    std::vector<Report> reports() const
    {
        const std::lock_guard lock(mutex_);
        return reports_;
    }
    std::size_t count() const { return reports().size(); }

private:
    const QObject* owner_;
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
};

// A thread with an event loop, and an owner that lives on it.
class SinkThread {
public:
    SinkThread()
    {
        thread_.start();
        owner_.moveToThread(&thread_);
    }
    ~SinkThread()
    {
        thread_.quit();
        thread_.wait();
    }
    const QObject* owner() const { return &owner_; }
    QThread* thread() { return &thread_; }

private:
    QThread thread_;
    QObject owner_;
};

} // namespace

class ActivityLog : public ::testing::Test {
protected:
    void TearDown() override { RemoveLogSink(&owner); }
    QObject owner; // on the test's (GUI) thread
};

TEST_F(ActivityLog, AReportOnTheSinksThreadReachesItAtOnce)
{
    Recorder sink(&owner);
    LogText("Radio 1 Activated");
    LogError(DivByZeroError("Division by zero"), "RADIO-003");
    const std::vector<Report> got = sink.reports();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "Radio 1 Activated");
    EXPECT_TRUE(got[0].className.isEmpty());
    EXPECT_EQ(got[1].text, "RADIO-003");
    EXPECT_EQ(got[1].className, "DivByZeroError");
}

TEST_F(ActivityLog, ReportsOfSeveralThreadsReachTheSinkOnItsThreadEachInItsOrder)
{
    constexpr int kWorkers = 4;
    constexpr int kEach = 300;
    // The sink on the GUI thread and on a thread of its own.
    for (const bool ownThread : {false, true}) {
        SCOPED_TRACE(ownThread ? "sink on its own thread" : "sink on the GUI thread");
        SinkThread sinkThread;
        const QObject* sinkOwner = ownThread ? sinkThread.owner() : &owner;
        QThread* expectedThread = ownThread ? sinkThread.thread() : QThread::currentThread();
        Recorder sink(sinkOwner);
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w) {
            workers.emplace_back([w] {
                for (int n = 0; n < kEach; ++n) {
                    if (n % 2)
                        LogError(InOutError(QStringLiteral("port %1").arg(n)), QStringLiteral("%1 %2").arg(w).arg(n));
                    else
                        LogText(QStringLiteral("%1 %2").arg(w).arg(n));
                }
            });
        }
        for (std::thread& t : workers)
            t.join();
        ASSERT_TRUE(test::waitUntil([&] { return sink.count() == std::size_t(kWorkers * kEach); })) << sink.count();
        std::vector<int> next(kWorkers, 0);
        for (const Report& r : sink.reports()) {
            EXPECT_EQ(r.thread, expectedThread);
            const QStringList parts = r.text.split(u' ');
            ASSERT_EQ(parts.size(), 2);
            const int w = parts[0].toInt();
            const int n = parts[1].toInt();
            EXPECT_EQ(n, next[w]) << "worker " << w << " out of order";
            next[w] = n + 1;
            EXPECT_EQ(r.className, n % 2 ? QStringLiteral("InOutError") : QString());
        }
        RemoveLogSink(sinkOwner);
    }
}

// Whether anything keeps a report follows the sink: registered, replaced by another owner's,
// removed by someone else (the current one stays), removed, and set again with no sink.
TEST_F(ActivityLog, ListeningFollowsTheRegisteredSink)
{
    QObject other;
    EXPECT_FALSE(LogListening());
    SetLogSink(&owner, [](const ErrorDescription*, const QString&) {});
    EXPECT_TRUE(LogListening());
    SetLogSink(&other, [](const ErrorDescription*, const QString&) {});
    EXPECT_TRUE(LogListening()) << "replaced";
    RemoveLogSink(&owner);
    EXPECT_TRUE(LogListening()) << "not the current sink's owner";
    RemoveLogSink(&other);
    EXPECT_FALSE(LogListening());
    SetLogSink(&owner, LogSink());
    EXPECT_FALSE(LogListening()) << "an empty sink keeps nothing";
    SetLogSink(nullptr, [](const ErrorDescription*, const QString&) {});
    EXPECT_FALSE(LogListening()) << "no owner, no sink";
}

TEST_F(ActivityLog, ReportsMadeWhileNoSinkExistsAreDropped)
{
    struct Case {
        const char* name;
        bool fromWorker;
        bool sinkBefore; // a sink that was removed before the reports
    };
    const Case cases[] = {
        {"never a sink, GUI thread", false, false},
        {"never a sink, worker", true, false},
        {"sink removed, GUI thread", false, true},
        {"sink removed, worker", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sinkBefore) {
            Recorder earlier(&owner);
        }
        const auto reportBoth = [] {
            LogText("nobody hears this");
            LogError(DivByZeroError("x"), "nor this");
        };
        if (c.fromWorker)
            std::thread(reportBoth).join();
        else
            reportBoth();
        Recorder later(&owner);
        QCoreApplication::processEvents();
        LogText("heard");
        ASSERT_TRUE(test::waitUntil([&] { return later.count() >= 1; }));
        QCoreApplication::processEvents();
        const std::vector<Report> got = later.reports();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].text, "heard");
    }
}

TEST_F(ActivityLog, ASinkRemovedWhileAWorkerReportsIsNeverCalledAgain)
{
    // The sink on the GUI thread (reports queued to it are dropped) and on a thread of its own
    // (a call in progress there is waited for).
    for (const bool ownThread : {false, true}) {
        SCOPED_TRACE(ownThread ? "sink on its own thread" : "sink on the GUI thread");
        SinkThread sinkThread;
        const QObject* sinkOwner = ownThread ? sinkThread.owner() : &owner;
        auto sink = std::make_unique<Recorder>(sinkOwner);
        std::atomic<bool> stop{false};
        std::atomic<int> made{0};
        std::thread worker([&] {
            while (!stop) {
                LogText(QStringLiteral("poll %1").arg(made.load()));
                ++made;
            }
        });
        ASSERT_TRUE(test::waitUntil([&] { return sink->count() >= 50; }));
        RemoveLogSink(sinkOwner);
        const std::size_t atRemoval = sink->count();
        // The worker goes on reporting; what was on its way and what comes now is dropped.
        const int madeAtRemoval = made;
        ASSERT_TRUE(test::waitUntil([&] { return made > madeAtRemoval + 1000; }));
        stop = true;
        worker.join();
        QCoreApplication::processEvents();
        EXPECT_EQ(sink->count(), atRemoval);
        sink.reset();

        // A new sink hears only what is reported after it came.
        Recorder next(sinkOwner);
        LogText("after");
        ASSERT_TRUE(test::waitUntil([&] { return next.count() >= 1; }));
        QCoreApplication::processEvents();
        ASSERT_EQ(next.count(), 1u);
        EXPECT_EQ(next.reports()[0].text, "after");
    }
}

TEST_F(ActivityLog, ASinkThatReportsItselfDoesNotHang)
{
    int calls = 0;
    SetLogSink(&owner, [&](const ErrorDescription*, const QString& text) {
        ++calls;
        if (text == "outer")
            LogText("inner");
    });
    LogText("outer");
    EXPECT_EQ(calls, 2);
}

TEST_F(ActivityLog, AnotherOwnersRemovalLeavesTheSinkInPlace)
{
    Recorder sink(&owner);
    QObject other;
    RemoveLogSink(&other);
    LogText("still heard");
    EXPECT_EQ(sink.count(), 1u);
}

TEST_F(ActivityLog, ReportsOnTheirWayToARemovedSinkDoNotReachTheNextOne)
{
    auto first = std::make_unique<Recorder>(&owner);
    std::thread([] {
        for (int n = 0; n < 100; ++n)
            LogText(QStringLiteral("for the first %1").arg(n));
    }).join();
    // The worker's reports wait in the GUI thread's queue while the sink changes.
    first.reset();
    Recorder second(&owner);
    LogText("for the second");
    ASSERT_TRUE(test::waitUntil([&] { return second.count() >= 1; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(second.count(), 1u);
    EXPECT_EQ(second.reports()[0].text, "for the second");
}
