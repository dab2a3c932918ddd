// The update run over fake steps: the order of its steps, a failure at each, the HF retries
// of the process's life, the broadcast, requests during a run, and the clock it stops and
// starts; then the clock and the run together over three failing time servers.

#include "netcompanion/run/companion_clock.h"
#include "netcompanion/run/companion_run.h"
#include "netcompanion/run/tests/run_fakes.h"
#include "platform/online/fake_online_state_provider.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QRegularExpression>

#include <optional>

using namespace kivo::net;
using namespace kivo::net::test;
using kivo::test::waitUntil;

namespace {

const QString kHf = QStringLiteral("Global HF Propagation Conditions IPS   Low Latitude: Fair");

// The started and finished entries also record whether the clock is running at that moment. This
// shows that the run stops the clock while it works and starts it again at its end.
class CompanionRun : public testing::Test {
protected:
    void SetUp() override
    {
        host.settings.UpdatePropagation = false; // the clock, started by a run's end, starts no run
        run.setHfRetryDelay(0);
        // A fixed local time lets the registry time written by the run be compared exactly.
        run.setNow([] { return QDateTime(QDate(2026, 3, 1), QTime(13, 0), Qt::LocalTime); });
        QObject::connect(&run, &TCompanionRun::started, [this](int flags) {
            journal << QStringLiteral("started %1, clock %2").arg(flags).arg(clock.isRunning() ? "on" : "off");
        });
        QObject::connect(&run, &TCompanionRun::announce, [this] { journal << QStringLiteral("announce"); });
        QObject::connect(&run, &TCompanionRun::finished, [this](bool fetched) {
            journal << QStringLiteral("finished %1, clock %2").arg(fetched).arg(clock.isRunning() ? "on" : "off");
        });
        QObject::connect(&run, &TCompanionRun::status, [this](const QString& text, bool logged) {
            journal << QStringLiteral("status \"%1\"%2").arg(text, logged ? " logged" : "");
        });
    }

    // One run to its end: its result.
    std::optional<bool> update(int flags)
    {
        // This is the same helper as in the dial-up fixture: a timed-out wait gives an empty
        // optional, so the EXPECT_EQ on it fails as well.
        std::optional<bool> result;
        run.RunCompanionUpdate(flags, [&](bool fetched) { result = fetched; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result;
    }

    QStringList journal;
    FakeRunHost host{journal};
    FakeSteps steps{journal};
    TCompanionClock clock{host};
    TCompanionRun run{steps, host, &clock};
};

TEST_F(CompanionRun, RunsEveryStepInOrder)
{
    steps.reportUpload = steps.linksUpload = true;
    // The clock is running before the run, yet "started 3" shows it off, so the run stops it until
    // "finished".
    clock.start();
    EXPECT_EQ(update(ctSyncClock | ctPropagation), true);
    EXPECT_EQ(journal, (QStringList{"started 3, clock off", "sync 0", "last sync", "download", "hf", "last update",
                                    "report \"" + kHf + "\"", "registry time", "announce", "upload report",
                                    "upload links", "finished 1, clock on"}));
    // Both last times equal the host's kept UTC time. They come from KeptUtc, while the registry
    // time comes from the time set by setNow.
    EXPECT_EQ(host.settings.LastPropagationUpdate, host.kept);
    EXPECT_EQ(host.settings.LastClockSync, host.kept);
    EXPECT_EQ(host.registryTime, QDateTime(QDate(2026, 3, 1), QTime(13, 0), Qt::LocalTime));
    EXPECT_FALSE(run.Busy());
}

TEST_F(CompanionRun, TheClockAloneFetchesNothing)
{
    // A run that only sets the clock fetches nothing, so it yields false even though the sync
    // succeeded.
    EXPECT_EQ(update(ctSyncClock), false);
    EXPECT_EQ(journal, (QStringList{"started 1, clock off", "sync 0", "last sync", "finished 0, clock on"}));
}

TEST_F(CompanionRun, AFailedStepIsReportedAndTheRunGoesOn)
{
    struct Case {
        const char* name;
        std::function<void(FakeSteps&)> fail;
        bool result;
        QStringList journal;
    };
    const QString report = "report \"" + kHf + "\"";
    // In "clock not set" only "last sync" is missing and the result is still true. In "HF page not
    // read" the page is read four times (one read and three retries), and the report is built with
    // an empty summary. In "report not written" the second "last update" puts back the earlier
    // time; it was never set here, so LastPropagationUpdate ends invalid, as the check below
    // expects.
    const Case cases[] = {
        {"clock not set", [](FakeSteps& s) { s.syncAnswer = false; }, true,
         {"started 3, clock off", "sync 0", "download", "hf", "last update", report, "registry time", "announce",
          "upload report", "upload links", "finished 1, clock on"}},
        // The old report stays; the registry's time is written all the same, and the uploads
        // send what there is.
        {"bulletins not fetched", [](FakeSteps& s) { s.downloadAnswer = false; }, false,
         {"started 3, clock off", "sync 0", "last sync", "download", "hf", "registry time", "upload report",
          "upload links", "finished 0, clock on"}},
        {"HF page not read", [](FakeSteps& s) { s.hfAnswer.clear(); }, true,
         {"started 3, clock off", "sync 0", "last sync", "download", "hf", "hf", "hf", "hf", "last update",
          "report \"\"", "registry time", "announce", "upload report", "upload links", "finished 1, clock on"}},
        {"HF page read at the second try", [](FakeSteps& s) { s.hfAnswers = {QString(), QStringLiteral("IPS ok")}; },
         true,
         {"started 3, clock off", "sync 0", "last sync", "download", "hf", "hf", "last update", "report \"IPS ok\"",
          "registry time", "announce", "upload report", "upload links", "finished 1, clock on"}},
        // A report that cannot be written is shown and logged; the old report stays, the
        // registry's time is written and the uploads send the old report.
        {"report not written", [](FakeSteps& s) { s.buildFails = true; }, false,
         {"started 3, clock off", "sync 0", "last sync", "download", "hf", "last update", report, "last update",
          "status \"Cannot create file \"propagation.txt\"\" logged", "registry time", "upload report",
          "upload links", "finished 0, clock on"}},
    };
    // Each case builds its own host, steps, clock and run on a fresh log. The HF retries are
    // counted over a run object's life and would otherwise be used up by an earlier case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList log;
        FakeRunHost h{log};
        FakeSteps s{log};
        s.reportUpload = s.linksUpload = true;
        c.fail(s);
        h.settings.UpdatePropagation = false; // the clock, started at the end, starts no run
        TCompanionClock k{h};
        TCompanionRun r{s, h, &k};
        r.setHfRetryDelay(0);
        QObject::connect(&r, &TCompanionRun::started, [&](int flags) {
            log << QStringLiteral("started %1, clock %2").arg(flags).arg(k.isRunning() ? "on" : "off");
        });
        QObject::connect(&r, &TCompanionRun::announce, [&] { log << QStringLiteral("announce"); });
        QObject::connect(&r, &TCompanionRun::status, [&](const QString& text, bool logged) {
            log << QStringLiteral("status \"%1\"%2").arg(text, logged ? " logged" : "");
        });
        QObject::connect(&r, &TCompanionRun::finished, [&](bool fetched) {
            log << QStringLiteral("finished %1, clock %2").arg(fetched).arg(k.isRunning() ? "on" : "off");
        });
        std::optional<bool> result;
        QString error;
        // The comma expression stores LastError together with the result while the run is ending.
        // Only the failed report leaves an error text; the other failures leave it empty.
        r.RunCompanionUpdate(ctSyncClock | ctPropagation, [&](bool fetched) { result = fetched, error = r.LastError(); });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(log, c.journal);
        EXPECT_EQ(error.isEmpty(), !s.buildFails);
        // The time of the last update is that of the last report written.
        EXPECT_EQ(h.settings.LastPropagationUpdate.isValid(), c.result);
    }
}

// A step that raises an error or never answers has its failure logged, and the run goes on
// with the steps after it and ends; an answer after the step's deadline is not heard.
TEST_F(CompanionRun, AStepThatRaisesOrNeverAnswersIsLoggedAndTheRunGoesOn)
{
    struct Case {
        const char* step;
        bool raises; // else silent
        QString logged;
        bool result;
    };
    // The 50 ms step deadline set below appears in the text as 0.05 s.
    const QString late = QStringLiteral(": no answer within 0.05 s");
    const Case cases[] = {
        {"sync", true, "sync broke", true},
        {"sync", false, "Time server" + late, true},
        {"download", true, "download broke", false},
        {"download", false, "Space weather bulletins" + late, false},
        {"hf", true, "hf broke", true},
        {"hf", false, "HF conditions page" + late, true},
        {"upload report", true, "upload report broke", true},
        {"upload report", false, "Report upload" + late, true},
        {"upload links", true, "upload links broke", true},
        {"upload links", false, "Links upload" + late, true},
    };
    // These are the step names in the order they run. They are used as anchored patterns, so
    // "sync" matches "sync 0".
    const QStringList order{"sync", "download", "hf", "upload report", "upload links"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + (c.raises ? " raises" : " never answers"));
        QStringList log;
        FakeRunHost h{log};
        h.settings.UpdatePropagation = false;
        FakeSteps s{log};
        s.reportUpload = s.linksUpload = true;
        (c.raises ? s.raises : s.silent) << QString::fromLatin1(c.step);
        TCompanionClock k{h};
        TCompanionRun r{s, h, &k};
        r.setHfRetryDelay(0);
        // A 50 ms deadline lets a silent step fail quickly instead of holding the run.
        r.setStepDeadline(50);
        QObject::connect(&r, &TCompanionRun::status, [&](const QString& text, bool logged) {
            log << QStringLiteral("status \"%1\"%2").arg(text, logged ? " logged" : "");
        });
        QObject::connect(&r, &TCompanionRun::finished, [&](bool) { log << QStringLiteral("finished"); });
        std::optional<bool> result;
        r.RunCompanionUpdate(ctSyncClock | ctPropagation, [&](bool fetched) { result = fetched; });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(r.Busy());
        EXPECT_TRUE(k.isRunning());
        // LastError holds the same text that was shown and logged for the failure.
        EXPECT_EQ(r.LastError(), c.logged);
        const qsizetype failure = log.indexOf(QStringLiteral("status \"%1\" logged").arg(c.logged));
        ASSERT_GE(failure, 0) << qPrintable(log.join('\n'));
        // Every later step ran after the failure, and the run ended once.
        for (qsizetype i = order.indexOf(QString::fromLatin1(c.step)) + 1; i < order.size(); ++i)
            EXPECT_GT(log.lastIndexOf(QRegularExpression("^" + order[i])), failure) << qPrintable(order[i]);
        // The run ends exactly once, and "finished" is the last entry. No late or repeated ending
        // follows a step that threw or timed out.
        EXPECT_EQ(log.filter(QRegularExpression("^finished$")).size(), 1);
        EXPECT_EQ(log.last(), QStringLiteral("finished"));
        // The registry time is written even when the bulletins step itself failed.
        EXPECT_TRUE(log.contains(QStringLiteral("registry time")));
    }
}

// The answer of a step whose deadline passed is not heard: the run has gone on without it.
TEST_F(CompanionRun, AnAnswerAfterTheStepsDeadlineIsNotHeard)
{
    // With hold on, the sync step's answer is kept. The run sees no answer, so its 50 ms deadline
    // passes.
    steps.hold = true;
    run.setStepDeadline(50);
    std::optional<bool> result;
    run.RunCompanionUpdate(ctSyncClock, [&](bool fetched) { result = fetched; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(journal.contains(QStringLiteral("status \"Time server: no answer within 0.05 s\" logged")));
    // The timed-out server moves the walk from index 0 to 1, just as a "not set" answer would.
    EXPECT_EQ(run.RotationIndex(), 1) << "no answer counts as a failed server";
    steps.release(); // a late "set"
    // The late answer, which is a success, neither brings the index back to 0 nor writes a last
    // sync, and no second "finished" follows.
    EXPECT_EQ(run.RotationIndex(), 1);
    EXPECT_EQ(journal.filter("finished").size(), 1);
    EXPECT_FALSE(journal.contains(QStringLiteral("last sync")));
}

TEST_F(CompanionRun, TheHfPageIsRetriedThreeTimesInTheProcessesLife)
{
    steps.hfAnswer.clear();
    update(ctPropagation);
    // The four reads are one and three retries. Since HfRetries is 3 after this run, the retries
    // are spent for the run object's whole life.
    EXPECT_EQ(journal.count("hf"), 4);
    EXPECT_EQ(run.HfRetries(), 3);

    journal.clear();
    update(ctPropagation);
    // The next run still reads the page once, but it retries no more.
    EXPECT_EQ(journal.count("hf"), 1) << "no retries left";
}

TEST_F(CompanionRun, AnHfRetryWaitsByTimerWithoutHoldingTheThread)
{
    // The first read gives an empty answer and the second gives the page, so exactly one retry
    // waits on the 200 ms timer.
    run.setHfRetryDelay(200);
    steps.hfAnswers = {QString(), kHf};
    bool ended = false;
    run.RunCompanionUpdate(ctPropagation, [&](bool) { ended = true; });
    // The run returned at once, waiting for its timer.
    EXPECT_FALSE(ended);
    EXPECT_TRUE(run.Busy());
    // RunCompanionUpdate has returned with the run still busy and one read done; the second read
    // comes only from the timer.
    EXPECT_EQ(journal.count("hf"), 1);
    EXPECT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(journal.count("hf"), 2);
}

TEST_F(CompanionRun, OnlyAStandaloneCompanionAnnouncesAndOnlyAfterFetching)
{
    struct Case {
        bool standalone;
        bool fetched;
        bool announced;
    };
    // The cases cover every combination. Only a standalone companion that fetched the bulletins
    // announces, and it does so after the report has been built.
    for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false},
                          Case{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << "standalone " << c.standalone << ", fetched " << c.fetched);
        journal.clear();
        host.standalone = c.standalone;
        steps.downloadAnswer = c.fetched;
        update(ctPropagation);
        EXPECT_EQ(journal.count("announce"), c.announced ? 1 : 0);
        if (c.announced) {
            EXPECT_LT(journal.indexOf(QRegularExpression("^report ")), journal.indexOf("announce"))
                << "the values are new when the main program asks";
        }
    }
}

TEST_F(CompanionRun, ARequestDuringARunJoinsIt)
{
    steps.hold = true;
    std::optional<bool> first, second, third;
    // This run covers propagation, so the later request for propagation only, and UpdatePropNow
    // after the sync, join it instead of starting runs of their own.
    run.RunCompanionUpdate(ctSyncClock | ctPropagation, [&](bool f) { first = f; });
    ASSERT_TRUE(run.Busy());
    run.RunCompanionUpdate(ctPropagation, [&](bool f) { second = f; });
    // Each release answers the oldest held step, and the run then asks for the next one. Three
    // releases cover sync, download and HF; the report is built at once, and uploads are off by
    // default.
    steps.release(); // sync
    run.UpdatePropNow([&](bool f) { third = f; });
    steps.release(); // download
    steps.release(); // hf
    waitUntil([&] { return first.has_value(); });
    EXPECT_EQ(first, true);
    EXPECT_EQ(second, true);
    EXPECT_EQ(third, true);
    EXPECT_EQ(journal.count("download"), 1);
    EXPECT_EQ(journal.count("sync 0"), 1);
    EXPECT_EQ(journal.filter("finished").size(), 1);
    EXPECT_TRUE(steps.held.empty());
    // Joining through UpdatePropNow shows its status text in the running run.
    EXPECT_TRUE(journal.contains("status \"Updating Propagation Report\""));
}

TEST_F(CompanionRun, ARequestForATaskTheRunDoesNotDoRunsAfterIt)
{
    steps.hold = true;
    std::optional<bool> clockOnly, report;
    // A clock-only run is busy when a request with propagation arrives. The request waits, so the
    // download does not start until the first run has ended.
    run.RunCompanionUpdate(ctSyncClock, [&](bool f) { clockOnly = f; });
    run.RunCompanionUpdate(ctSyncClock | ctPropagation, [&](bool f) { report = f; });
    EXPECT_EQ(journal.count("download"), 0) << "never two runs at once";
    steps.release(); // sync
    EXPECT_EQ(clockOnly, false);
    EXPECT_FALSE(report.has_value());
    ASSERT_TRUE(run.Busy());
    steps.release(); // download
    steps.release(); // hf
    EXPECT_EQ(report, true);
    // The clock was set by the first run; the second only fetches.
    EXPECT_EQ(journal.filter("started"), (QStringList{"started 1, clock off", "started 2, clock off"}));
    EXPECT_EQ(journal.count("sync 0"), 1);
}

TEST_F(CompanionRun, AnAnswerAfterTheRunEndedIsNotHeard)
{
    steps.hold = true;
    // The callback is left out here. The held answer is copied before the release moves it out of
    // the deque.
    run.RunCompanionUpdate(ctSyncClock);
    auto sync = steps.held.front();
    steps.release();
    ASSERT_FALSE(run.Busy());
    steps.hold = false;
    // Calling the same answer after the run ended changes nothing: there is still one "finished",
    // and the index stays 0 from the success.
    sync(); // the same answer again
    EXPECT_EQ(journal.filter("finished").size(), 1);
    EXPECT_EQ(run.RotationIndex(), 0);
}

TEST_F(CompanionRun, ThreeFailingServersAreTriedInTurnThenTheNextTryWaitsAnInterval)
{
    steps.hold = false;
    steps.syncAnswer = false;
    host.settings.UpdatePropagation = false;
    host.settings.SyncClock = true;
    // SyncInterval 0 is the ten-minute interval, and the clock is online over a LAN, so each Tick
    // decides from the settings and the faked UTC time.
    host.settings.SyncInterval = 0;
    auto online = std::make_shared<kivo::online::FakeOnlineStateProvider>(
        kivo::online::OnlineState{true, kivo::online::Medium::Lan});
    clock.setOnlineState(online);
    QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    clock.setUtcNow([&] { return now; });
    auto syncs = [&] { return journal.filter(QRegularExpression("^sync ")); };
    // Each minute moves the faked time on by sixty seconds and ticks the clock once.
    auto minute = [&] {
        now = now.addSecs(60);
        clock.Tick();
    };

    for (int i = 0; i < 5; ++i)
        minute();
    // The sync never run before is due at 12:01. Each failure sends the next server on the
    // following tick, so sync 2 runs at 12:03. Failing it ends the pass, which records 12:03 as
    // the last sync and puts the walk back at 0.
    EXPECT_EQ(syncs(), (QStringList{"sync 0", "sync 1", "sync 2"}));
    EXPECT_EQ(host.settings.LastClockSync, QDateTime(QDate(2026, 3, 1), QTime(12, 3), Qt::UTC));
    EXPECT_EQ(run.RotationIndex(), 0);

    // Ten minutes after the pass ended (0.0069 day is 9.9 minutes) the first server is tried
    // again.
    for (int i = 0; i < 7; ++i)
        minute();
    EXPECT_EQ(syncs().size(), 3) << "12:12 is nine minutes after 12:03";
    // At 12:13, ten minutes after 12:03, the first server is tried again and fails.
    minute();
    EXPECT_EQ(syncs(), (QStringList{"sync 0", "sync 1", "sync 2", "sync 0"}));

    // The next minute tries the second server; its success brings the walk back to the first
    // and the next try waits a full interval.
    steps.syncAnswer = true;
    minute();
    // At 12:14 the second server succeeds, which records 12:14 and puts the walk back to 0. The
    // 12:15 tick then runs nothing, because a new ten-minute interval has begun.
    minute();
    EXPECT_EQ(syncs(), (QStringList{"sync 0", "sync 1", "sync 2", "sync 0", "sync 1"}));
    EXPECT_EQ(run.RotationIndex(), 0);
    EXPECT_EQ(host.settings.LastClockSync, QDateTime(QDate(2026, 3, 1), QTime(12, 14), Qt::UTC));
}

TEST_F(CompanionRun, TheRunsEndStartsTheClockOfABusStartedCompanion)
{
    // A companion that is not standalone has no running clock until its first run ends.
    host.standalone = false;
    EXPECT_FALSE(clock.isRunning());
    update(ctPropagation);
    EXPECT_TRUE(clock.isRunning());
}

} // namespace
