// The scheduler on a clock of the test's own: the main window is a fake that writes down
// every request, and time passes tick by tick.

#include "audio/recorder/rec_container.h"
#include "audio/recorder/tests/rec_fakes.h"
#include "platform/rtl/date_format.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kivo::recorder {
namespace {

// 2026-12-14 is a Monday.
const QDate kMonday(2026, 12, 14);

// Seconds default to zero. Every tick and event time in these tests is built here in UTC, so the
// times given to the recorder carry no local offset.
QDateTime utc(const QDate& day, int h, int m, int s = 0)
{
    return QDateTime(day, QTime(h, m, s), Qt::UTC);
}

// Sets bit d for each weekday number, so bit 0 stays unused. For example, days({2, 3}) is 0b1100,
// or 12. With kMonday being 2, that means Monday and Tuesday.
std::uint8_t days(std::initializer_list<int> weekdays) // 1 Sunday .. 7 Saturday
{
    std::uint8_t bits = 0;
    for (int d : weekdays)
        bits |= std::uint8_t(1u << d);
    return bits;
}

// What a test's sampling unit reports; the scheduler reads it.
struct SamplingState {
    // Tests switch this to Sampling to hold a spectrum run open, and to NotStarted to let it
    // finish.
    TRecClockState clock = TRecClockState::Pausing;
    bool sweepComplete = false;
    // Makes StartSampling throw after the start has been counted but before any tune or RecOn, so
    // the recorder sees a start that fails midway.
    bool startThrows = false;
    int starts = 0;
    int stops = 0;
};
// ScriptedSampling reads its script through this pointer. Each test that installs makeScripted
// points it at a local SamplingState first and sets it back to nullptr before that state goes out
// of scope.
SamplingState* sampling = nullptr;

// A sampling unit driven by *sampling. It tunes radio 1 to the event's first frequency and
// switches recording on and off through the host, as a working unit would.
class ScriptedSampling : public TRecSampling {
public:
    ScriptedSampling(TK4RecObject& event, TRecEventHost& host) : event_(event), host_(host) {}
    void StartSampling() override
    {
        // The count comes first, so a throwing start is still counted once. That is what
        // AStartThatFailsInTheSamplingReleasesTheRadios checks.
        ++sampling->starts;
        if (sampling->startThrows)
            throw std::runtime_error("the data log cannot be written");
        Tune(event_.Frequency(1));
        host_.SetRecOn(true);
    }
    void StopSampling() override
    {
        ++sampling->stops;
        host_.SetRecOn(false);
    }
    // Always radio 1, in the event's own mode, whatever radios the event names.
    void Tune(std::int32_t hz) override { host_.Tune(1, event_.Mode(), hz); }
    TRecClockState ClockState() const override { return sampling->clock; }
    bool SweepComplete() const override { return sampling->sweepComplete; }

private:
    TK4RecObject& event_;
    TRecEventHost& host_;
};

// Has the shape SetSamplingFactory takes. The recorder calls it to build the sampling unit for the
// event it runs.
std::unique_ptr<TRecSampling> makeScripted(TK4RecObject& event, TRecEventHost& host)
{
    return std::make_unique<ScriptedSampling>(event, host);
}

class Scheduler : public ::testing::Test {
protected:
    // Supplies the container's timers. The timer test reaches the recorder's timer as
    // clock.timers.at(0).
    test::FakeClock clock;
    test::FakeMainWindow main;
    // Built after clock, since members initialise in declaration order, so the clock exists when
    // the container takes its address.
    TK4RecContainer rec{&clock};
    int completions = 0;

    void SetUp() override
    {
        connectBothRadios(rec, main);
        // Counts each finished run. Tests compare this count, not the request log, to tell how
        // many runs ended.
        rec.OnCompleted = [this] { ++completions; };
    }
    // A recorder whose main window has both radios assigned and open, and whose events tune.
    static void connectBothRadios(TK4RecContainer& recorder, test::FakeMainWindow& window)
    {
        // What the fake window reports as really open. This can differ from what the recorder is
        // told through SetOpenRadios, as the not-open test shows.
        window.open = kRecBothRadios;
        recorder.SetSamplingFactory(&test::makeTuneOnly);
        recorder.Connect(window);
        recorder.SetAssignedRadios(kRecBothRadios);
        recorder.SetOpenRadios(kRecBothRadios);
    }

    // Builds a channel event on radio 1 in USB with Weekdays left unset, which these tests treat
    // as a one-time event. The first entry of FrequencyText, 6070, shows up as 6070000 in the tune
    // requests. Duration is in minutes.
    static TRecEventValues event(const QString& label, const QDateTime& start, int minutes,
                                 TRecEventType type = TRecEventType::Channel, std::uint8_t radios = kRecRadio1)
    {
        TRecEventValues v;
        v.Label = label;
        v.FileName = label;
        v.Folder = QStringLiteral("/rec");
        v.FrequencyText = QStringLiteral("6070;7200");
        v.Start = start;
        v.Duration = minutes;
        v.EventType = type;
        v.Radios = radios;
        v.Mode = TRecMode::USB;
        return v;
    }
    int add(const TRecEventValues& v)
    {
        // AddEvent returns the new index, or kRecNone when it refuses, as it does while recording.
        const int index = rec.AddEvent(v);
        // The overlap test shows a disabled event is ignored, so every scheduled event here is
        // enabled at once.
        rec.SetEnabled(index, true);
        return index;
    }
    void tick(const QDateTime& t)
    {
        // Set before the tick, so any time the fake window reports matches the tick being handled.
        main.now = t;
        rec.Tick(t);
    }
    // Ticks every 5 s from `from` to `to`, both included.
    void run(const QDateTime& from, const QDateTime& to)
    {
        // Steps of 5 s match the recorder's timer interval. With both ends included, run(12:00:05,
        // 12:01:10) makes 14 ticks.
        for (QDateTime t = from; t <= to; t = t.addSecs(5))
            tick(t);
    }
    int count(const QString& prefix) const
    {
        // Counts requests by prefix. "release 1" therefore also matches "release 1 mode 1 at ...".
        int n = 0;
        for (const QString& call : main.calls)
            n += call.startsWith(prefix) ? 1 : 0;
        return n;
    }
    bool logged(const QString& part) const
    {
        for (const QString& line : main.logs)
            if (line.contains(part))
                return true;
        return false;
    }
    // Nothing is left locked, prepared or recording.
    void expectAllReleased()
    {
        // Compares "was any prepared" with "was any released" as booleans rather than equal
        // counts. A radio that was never prepared must not be released, and one that was must be
        // released.
        for (int radio = 1; radio <= 2; ++radio)
            EXPECT_EQ(count(QStringLiteral("prepare %1").arg(radio)) > 0, count(QStringLiteral("release %1").arg(radio)) > 0)
                << "radio " << radio << "\n" << main.calls.join('\n').toStdString();
        // Any audio window that was opened or started must have reached "audio done".
        EXPECT_EQ(count(QStringLiteral("audio open")) + count(QStringLiteral("audio start")) > 0,
                  count(QStringLiteral("audio done")) > 0)
            << main.calls.join('\n').toStdString();
        EXPECT_FALSE(rec.RecOn());
        EXPECT_EQ(rec.Running(), kRecNone);
        EXPECT_EQ(rec.State(), TRecState::Waiting);
    }
};

TEST_F(Scheduler, TheTimerAlignsToUtcSecondsThatAreMultiplesOfFive)
{
    // The container made its timer when it was built, so the timer exists before any event or
    // enabling.
    test::FakeTimer& timer = *clock.timers.at(0);
    EXPECT_EQ(timer.interval, 5000);
    EXPECT_FALSE(timer.enabled);
    rec.SetSchedulerEnabled(true);
    EXPECT_TRUE(timer.enabled);

    // Without events the tick does nothing, not even read the time.
    main.now = utc(kMonday, 12, 0, 3);
    // The interval stays at 5000 even though second 3 would have called for 2000 if there were an
    // event.
    rec.TimerTick();
    EXPECT_EQ(timer.interval, 5000);

    add(event(QStringLiteral("a"), utc(kMonday, 18, 0), 10));
    const struct {
        int second;
        int interval;
    } cases[] = {{3, 2000}, {5, 5000}, {4, 1000}, {9, 1000}, {0, 5000}, {1, 4000}};
    for (const auto& c : cases) {
        main.now = utc(kMonday, 12, 0, c.second);
        rec.TimerTick();
        EXPECT_EQ(timer.interval, c.interval) << c.second;
    }
    rec.SetSchedulerEnabled(false);
    EXPECT_FALSE(timer.enabled);
}

TEST_F(Scheduler, AChannelEventGoesThroughEveryState)
{
    const int i = add(event(QStringLiteral("Night"), utc(kMonday, 12, 0), 1));
    // A channel event on one radio is prepared 10 s early. An audio event on both radios gets 30
    // s, a channel on both 20 s, and an audio event on one radio 20 s.
    EXPECT_EQ(rec.Event(i).PreStart(), utc(kMonday, 11, 59, 50));

    // A tick exactly at the pre-start does nothing. Only the first tick after it, 5 s later,
    // prepares the radio.
    tick(utc(kMonday, 11, 59, 50)); // not after the pre-start yet
    EXPECT_EQ(rec.State(), TRecState::Waiting);
    EXPECT_TRUE(main.calls.isEmpty());

    tick(utc(kMonday, 11, 59, 55));
    EXPECT_EQ(rec.State(), TRecState::PreStarted);
    EXPECT_EQ(rec.Running(), i);
    EXPECT_EQ(main.calls, QStringList{"prepare 1"});

    tick(utc(kMonday, 12, 0, 0));
    EXPECT_EQ(rec.State(), TRecState::Running);
    EXPECT_TRUE(rec.RecOn());
    // At the start the radio is reported, then tuned to the event's first frequency in mode 2, the
    // USB mode the event helper sets.
    EXPECT_EQ(main.calls, (QStringList{"prepare 1", "report 1", "tune 1 mode 2 at 6070000"}));
    EXPECT_TRUE(main.status.contains(QStringLiteral("2||REC On")));
    // Status texts are "code|label|text". Code 2 carries the recorder summary and code 3 the
    // running event's progress.
    EXPECT_TRUE(main.status.contains(QStringLiteral("3|Night|Starting ...")));

    // The event ends at 12:01, but it is still running on every tick through 12:01:10.
    run(utc(kMonday, 12, 0, 5), utc(kMonday, 12, 1, 10)); // the end, and 10 s more
    EXPECT_EQ(rec.State(), TRecState::Running);
    EXPECT_EQ(completions, 0);

    // The run is completed on the third tick after its end, not at 12:01:00 itself.
    tick(utc(kMonday, 12, 1, 15));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(main.calls.last(), QStringLiteral("release 1 mode 1 at 6070000"));
    EXPECT_TRUE(rec.Event(i).Done());
    EXPECT_FALSE(rec.Event(i).Enabled()); // a calendar event runs once
    EXPECT_TRUE(rec.Event(i).LastRun().startsWith(QStringLiteral("Last Completed on ")));
    // The completion text ends with the event's end time, 12:01, as hhnn.
    EXPECT_TRUE(rec.Event(i).LastRun().endsWith(QStringLiteral(" 1201 UTC"))) << rec.Event(i).LastRun().toStdString();
    expectAllReleased();

    // It does not run again.
    run(utc(kMonday, 12, 1, 20), utc(kMonday, 12, 3));
    EXPECT_EQ(count(QStringLiteral("prepare")), 1);
}

TEST_F(Scheduler, AnAudioEventOnBothRadiosRecordsThroughTheAudioWindow)
{
    const int i = add(event(QStringLiteral("night"), utc(kMonday, 12, 0), 1, TRecEventType::Audio, kRecBothRadios));
    EXPECT_EQ(rec.Event(i).PreStart(), utc(kMonday, 11, 59, 30));
    run(utc(kMonday, 11, 59, 25), utc(kMonday, 12, 1, 15));
    // The pre-start prepares each radio and opens the audio window. The start reports and tunes
    // each radio and then starts the file, built from Folder and FileName with .wav. The end
    // releases each radio and closes the audio window last.
    EXPECT_EQ(main.calls, (QStringList{"prepare 1", "prepare 2", "audio open", "report 1", "report 2",
                                       "tune 1 mode 2 at 6070000", "tune 2 mode 2 at 6070000",
                                       "audio start /rec/night.wav", "release 1 mode 1 at 6070000",
                                       "release 2 mode 5 at 9400000", "audio done"}));
    EXPECT_EQ(completions, 1);
    expectAllReleased();
}

TEST_F(Scheduler, AFailureAtEachStepReleasesEverything)
{
    // The pre-start's requests, then the start's.
    const struct {
        const char* failing;
    } cases[] = {{"prepare 1"}, {"prepare 2"}, {"audio open"}, {"report 1"}, {"report 2"}, {"audio start"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        // A new window and recorder for each case, so releases and logs from an earlier failure
        // cannot be counted again.
        test::FakeMainWindow window;
        window.open = kRecBothRadios;
        window.failing = QString::fromLatin1(c.failing);
        main.calls.clear();
        TK4RecContainer recorder{&clock};
        recorder.SetSamplingFactory(&test::makeTuneOnly);
        recorder.Connect(window);
        recorder.SetAssignedRadios(kRecBothRadios);
        recorder.SetOpenRadios(kRecBothRadios);
        const int i = recorder.AddEvent(event(QStringLiteral("x"), utc(kMonday, 12, 0), 5, TRecEventType::Audio, kRecBothRadios));
        recorder.SetEnabled(i, true);
        // From just before the 30 s pre-start to 12:01. The event lasts 5 minutes, so the only way
        // back to Waiting in this window is through the failure.
        for (QDateTime t = utc(kMonday, 11, 59, 25); t <= utc(kMonday, 12, 1); t = t.addSecs(5)) {
            window.now = t;
            recorder.Tick(t);
        }
        // Radio 1 is released once even when its own prepare failed. Radio 2 is released only if
        // the pre-start got past prepare 1.
        EXPECT_EQ(window.calls.filter(QStringLiteral("release 1")).size(), 1) << window.calls.join('\n').toStdString();
        EXPECT_EQ(window.calls.filter(QStringLiteral("release 2")).size(), QString(c.failing) == "prepare 1" ? 0 : 1);
        EXPECT_EQ(window.calls.filter(QStringLiteral("audio done")).size(),
                  QString(c.failing).startsWith("prepare") ? 0 : 1);
        // Tuning happens only after both radios are reported, so the only failing step still
        // preceded by tune requests is "audio start".
        EXPECT_TRUE(window.calls.filter(QStringLiteral("tune")).isEmpty() || QString(c.failing) == "audio start");
        EXPECT_FALSE(recorder.RecOn());
        EXPECT_EQ(recorder.State(), TRecState::Waiting);
        EXPECT_EQ(recorder.Running(), kRecNone);
        EXPECT_TRUE(recorder.Event(i).Done()); // not tried again at every tick
        bool reported = false;
        for (const QString& line : window.logs)
            reported = reported || (line.startsWith("E Record x did not start") && line.contains(c.failing));
        EXPECT_TRUE(reported) << window.logs.join('\n').toStdString();
    }
}

TEST_F(Scheduler, AFailingReleaseDoesNotKeepTheOthersLocked)
{
    // The first release fails, yet radio 2 must still be released and the audio window closed.
    main.failing = QStringLiteral("release 1");
    add(event(QStringLiteral("x"), utc(kMonday, 12, 0), 1, TRecEventType::Audio, kRecBothRadios));
    run(utc(kMonday, 11, 59, 25), utc(kMonday, 12, 1, 15));
    EXPECT_EQ(count(QStringLiteral("release 2")), 1);
    EXPECT_EQ(count(QStringLiteral("audio done")), 1);
    EXPECT_EQ(rec.State(), TRecState::Waiting);
    EXPECT_TRUE(logged(QStringLiteral("radio 1: the main window failed at release 1")));
}

TEST_F(Scheduler, AStartThatFailsInTheSamplingReleasesTheRadios)
{
    SamplingState state;
    state.startThrows = true;
    // Set before the factory is installed, since the recorder builds and starts the sampling unit
    // only at the event's start.
    sampling = &state;
    rec.SetSamplingFactory(&makeScripted);
    add(event(QStringLiteral("x"), utc(kMonday, 12, 0), 1));
    run(utc(kMonday, 11, 59, 45), utc(kMonday, 12, 0, 30));
    // Started once and not retried on later ticks, even though the start failed.
    EXPECT_EQ(state.starts, 1);
    EXPECT_EQ(count(QStringLiteral("release 1")), 1);
    expectAllReleased();
    sampling = nullptr;
}

TEST_F(Scheduler, ARadioThatIsNotOpenAtTheStartUnticksTheEvent)
{
    const struct {
        const char* what;
        int toldOpen; // what the main window told the recorder
        int reallyOpen;
    } cases[] = {{"told closed", 0, 0}, {"told open but reports nothing", kRecRadio1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        main.calls.clear();
        main.open = c.reallyOpen;
        // Changes only what the recorder was told. The fixture's window keeps its own open set,
        // main.open.
        rec.SetOpenRadios(c.toldOpen);
        const int i = add(event(QStringLiteral("closed"), utc(kMonday, 12, 0), 5));
        run(utc(kMonday, 11, 59, 45), utc(kMonday, 12, 1));
        EXPECT_TRUE(main.calls.filter(QStringLiteral("tune")).isEmpty()) << main.calls.join('\n').toStdString();
        EXPECT_EQ(count(QStringLiteral("release 1")), 1);
        expectAllReleased();
        // Only the case where the recorder was told the radio is closed checks that the event
        // becomes unticked.
        if (c.toldOpen == 0)
            EXPECT_FALSE(rec.Event(i).Enabled());
        EXPECT_TRUE(logged(QStringLiteral("not open")));
        // Deleted so that the next case adds its event at the same index into an empty list.
        rec.DeleteEvent(i);
    }
}

TEST_F(Scheduler, AnEventOnARadioNotAssignedNeverStarts)
{
    // Radio 2 is no longer assigned, so its event causes no request at all, not even a prepare.
    rec.SetAssignedRadios(kRecRadio1);
    add(event(QStringLiteral("r2"), utc(kMonday, 12, 0), 1, TRecEventType::Channel, kRecRadio2));
    run(utc(kMonday, 11, 59), utc(kMonday, 12, 2));
    EXPECT_TRUE(main.calls.isEmpty());
}

TEST_F(Scheduler, AStartThatPassedWhileTheProgramWasClosedIsMissed)
{
    // Its first start lies 30 days back. Only the time of day, 10:00, matters for an event with
    // weekdays.
    TRecEventValues v = event(QStringLiteral("daily"), utc(kMonday.addDays(-30), 10, 0), 5);
    v.Weekdays = days({1, 2, 3, 4, 5, 6, 7});
    const int i = add(v);
    // The first tick comes at 11:00, after today's 10:00 start. The event is marked done for today
    // and logged as missed, and it is not started late.
    tick(utc(kMonday, 11, 0));
    EXPECT_TRUE(rec.Event(i).Done());
    EXPECT_TRUE(main.calls.isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("E Record daily missed its start")));
    EXPECT_TRUE(rec.Event(i).Enabled());

    // The next day it runs.
    run(utc(kMonday.addDays(1), 9, 59, 45), utc(kMonday.addDays(1), 10, 6));
    EXPECT_EQ(count(QStringLiteral("tune")), 1);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(rec.Event(i).Enabled()); // a weekday event stays ticked
}

TEST_F(Scheduler, ARecordingThatFailsOrWritesNoAudioEndsAsFailedWithItsReason)
{
    const struct {
        const char* what;
        QDateTime failsAt; // the recording reports its failure from then on
        bool atTheEnd;     // or only once it is stopped
        QString reason;
        QString hhnn;      // when the run ends
    } cases[] = {
        {"no capture device", utc(kMonday, 12, 0), false, "no capture device: kivo_in does not open", "1200"},
        {"the writer fails while recording", utc(kMonday, 12, 0, 30), false,
         "The recording stopped: the work file cannot be written: No space left on device", "1200"},
        {"nothing was recorded", QDateTime(), true, "no audio was recorded", "1201"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeMainWindow window;
        TK4RecContainer recorder{&clock};
        connectBothRadios(recorder, window);
        int ends = 0;
        recorder.OnCompleted = [&] { ++ends; };
        const int i = recorder.AddEvent(event(QStringLiteral("night"), utc(kMonday, 12, 0), 1, TRecEventType::Audio));
        recorder.SetEnabled(i, true);
        // This case reports its failure only when the recording is stopped.
        if (c.atTheEnd)
            window.failureAtTheEnd = c.reason;
        for (QDateTime t = utc(kMonday, 11, 59, 25); t <= utc(kMonday, 12, 1, 15); t = t.addSecs(5)) {
            // failsAt lies 35 s or 65 s after 11:59:25. Both are multiples of the 5 s step, so one
            // tick equals it exactly and the failure is set from then on.
            if (!c.atTheEnd && t == c.failsAt)
                window.audioFailure = c.reason;
            window.now = t;
            recorder.Tick(t);
        }
        const TK4RecObject& e = recorder.Event(i);
        EXPECT_TRUE(e.LastRun().startsWith("Failed on ")) << e.LastRun().toStdString();
        // A failure reported while recording ends the run at once, at 12:00. "nothing was
        // recorded" appears only at the normal end, 12:01.
        EXPECT_TRUE(e.LastRun().endsWith(" " + c.hhnn + " UTC: " + c.reason)) << e.LastRun().toStdString();
        EXPECT_EQ(window.logs.filter("E Record night failed: " + c.reason).size(), 1) << window.logs.join('\n').toStdString();
        ASSERT_FALSE(window.status.isEmpty());
        // The last status shown is the event's LastRun text itself.
        EXPECT_EQ(window.status.last(), "3|night|" + e.LastRun());
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(window.calls.filter("audio done").size(), 1) << window.calls.join('\n').toStdString();
        EXPECT_EQ(window.calls.filter("release 1").size(), 1);
        EXPECT_FALSE(e.Enabled());
        EXPECT_EQ(recorder.State(), TRecState::Waiting);
        EXPECT_EQ(recorder.Running(), kRecNone);
        EXPECT_FALSE(recorder.RecOn());
    }
}

TEST_F(Scheduler, AnEventWhoseFileNameLeavesItsFolderNeverStartsAndSaysWhy)
{
    // Ticked again by hand after it was read unticked: still nothing is made outside its folder.
    const int i = add(event(QStringLiteral("../escaped"), utc(kMonday, 12, 0), 5, TRecEventType::Audio));
    // The loop covers the pre-start and start and passes the 5-minute span's first minute. No
    // audio file is started and no radio is tuned.
    run(utc(kMonday, 11, 59, 0), utc(kMonday, 12, 1, 0));
    EXPECT_EQ(count(QStringLiteral("audio start")), 0) << main.calls.join('\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("tune")), 0) << main.calls.join('\n').toStdString();
    const TK4RecObject& e = rec.Event(i);
    EXPECT_TRUE(e.LastRun().startsWith("Failed on ")) << e.LastRun().toStdString();
    // The reason quotes the file name as the event gave it.
    EXPECT_TRUE(e.LastRun().endsWith("UTC: the file name \"../escaped\" holds a folder")) << e.LastRun().toStdString();
    EXPECT_FALSE(e.Enabled());
    expectAllReleased();
}

TEST_F(Scheduler, AMissedStartIsToldOnceInTheLastRunAndAOneTimeEventIsUnticked)
{
    // Missed while the program was closed: a one-time event and a daily one.
    const int once = add(event(QStringLiteral("once"), utc(kMonday, 10, 0), 5));
    // Repeats every day at 10:30 and started 30 days before.
    TRecEventValues daily = event(QStringLiteral("daily"), utc(kMonday.addDays(-30), 10, 30), 5);
    daily.Weekdays = days({1, 2, 3, 4, 5, 6, 7});
    const int every = add(daily);
    // At 11:00 both 10:00 and 10:30 have passed, so each is logged as missed once.
    tick(utc(kMonday, 11, 0));
    // Three midnights later the one-time event has not been missed again.
    for (int d = 0; d <= 3; ++d)
        run(utc(kMonday.addDays(d), 23, 59, 50), utc(kMonday.addDays(d + 1), 0, 0, 10));
    EXPECT_EQ(main.logs.filter("Record once missed its start").size(), 1) << main.logs.join('\n').toStdString();
    // The log entry and LastRun use two different rtl::formatDateTime patterns for the same start
    // time.
    EXPECT_TRUE(main.logs.contains("E Record once missed its start at " + rtl::formatDateTime("ddddd hh:nn:ss", utc(kMonday, 10, 0)) + " UTC"));
    EXPECT_FALSE(rec.Event(once).Enabled());
    EXPECT_EQ(rec.Event(once).LastRun(), "Missed on " + rtl::formatDateTime("dddddd hhnn", utc(kMonday, 10, 0)) + " UTC");
    EXPECT_TRUE(rec.Event(every).Enabled()) << "a weekday event stays ticked";
    EXPECT_TRUE(rec.Event(every).LastRun().startsWith("Missed on ")) << rec.Event(every).LastRun().toStdString();
    // The program did not run at 10:30 on any of the four days: one entry for each.
    EXPECT_EQ(main.logs.filter("Record daily missed its start").size(), 4);
    EXPECT_TRUE(main.calls.isEmpty());
}

TEST_F(Scheduler, AStartWhileAnotherEventHoldsTheRadioIsMissedAndSaysSo)
{
    // The first event holds radio 1 until 12:10. The second starts at 12:05 on the same radio.
    const int first = add(event(QStringLiteral("first"), utc(kMonday, 12, 0), 10));
    const int second = add(event(QStringLiteral("second"), utc(kMonday, 12, 5), 10));
    run(utc(kMonday, 11, 59, 45), utc(kMonday, 12, 30));
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(rec.Event(first).LastRun().startsWith("Last Completed on "));
    // The missed text carries the second event's own start time, 12:05, not the time it was
    // noticed.
    EXPECT_EQ(rec.Event(second).LastRun(), "Missed on " + rtl::formatDateTime("dddddd hhnn", utc(kMonday, 12, 5)) + " UTC");
    EXPECT_FALSE(rec.Event(second).Enabled());
    EXPECT_EQ(main.logs.filter("Record second missed its start").size(), 1);
}

TEST_F(Scheduler, EachRunOfARecurringAudioEventRecordsToANameOfItsOwnAndNoRecordingIsWrittenOver)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Makes a small file with the given name so the recorder finds that name already taken. The
    // ASSERT inside stops the lambda only.
    auto touch = [&](const QString& name) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
    };
    // Weekly at 23:50 for 5 minutes, so Monday's run is over before Tuesday starts.
    TRecEventValues weekly = event(QStringLiteral("news"), utc(kMonday.addDays(-7), 23, 50), 5, TRecEventType::Audio);
    weekly.Folder = folder.path();
    weekly.Weekdays = days({2, 3}); // Monday and Tuesday
    add(weekly);
    TRecEventValues once = event(QStringLiteral("once"), utc(kMonday.addDays(2), 12, 0), 5, TRecEventType::Audio);
    once.Folder = folder.path();
    add(once);
    // Tuesday's recording exists already (from an earlier run that day), and so does the
    // one-time event's file.
    touch("news_20261215_2350.wav");
    touch("once.wav");
    // Ticks from Monday 0:00 to Thursday 0:00 cover both weekly runs and Wednesday's one-time run.
    for (int d = 0; d <= 2; ++d)
        run(utc(kMonday.addDays(d), 0, 0), utc(kMonday.addDays(d + 1), 0, 0));
    const QStringList starts = main.calls.filter("audio start ");
    // Each taken name gets " (2)" before .wav instead of being overwritten. Monday's free name is
    // used as it is.
    EXPECT_EQ(starts, (QStringList{"audio start " + folder.filePath("news_20261214_2350.wav"),
                                   "audio start " + folder.filePath("news_20261215_2350 (2).wav"),
                                   "audio start " + folder.filePath("once (2).wav")}));
    EXPECT_EQ(completions, 3);
}

TEST_F(Scheduler, WeekdayEventsRunOnTheirDaysAcrossTheWeek)
{
    // Saturday, Sunday and Monday: the week turns from 7 to 1 in between.
    TRecEventValues v = event(QStringLiteral("weekend"), utc(kMonday.addDays(-100), 12, 0), 1);
    // Saturday, Sunday and Monday, so the mask wraps from 7 back to 1.
    v.Weekdays = days({7, 1, 2});
    add(v);
    int expected = 0;
    for (int day = -2; day <= 4; ++day) { // Saturday 12th to Friday 18th
        const QDate date = kMonday.addDays(day);
        // From 11:59 to 12:02 covers the pre-start at 11:59:50, the start, and the end at 12:01
        // plus 15 s.
        run(utc(date, 11, 59), utc(date, 12, 2));
        run(utc(date, 12, 30), utc(date, 12, 31)); // later that day: no second run
        // Only days -2, -1 and 0, which are Saturday, Sunday and Monday, add a run.
        expected += (day <= 0) ? 1 : 0;
        EXPECT_EQ(count(QStringLiteral("tune")), expected) << date.toString().toStdString();
    }
    EXPECT_EQ(completions, 3);
}

TEST_F(Scheduler, AnEventJustAfterMidnightIsPreparedTheDayBefore)
{
    // Both radios: prepared 20 s before the start.
    TRecEventValues v = event(QStringLiteral("early"), utc(kMonday.addDays(-7), 0, 0, 5), 1, TRecEventType::Channel, kRecBothRadios);
    v.Weekdays = days({3}); // Tuesday
    const int i = add(v);
    // The tick at 23:59:45 is not after the pre-start. The one at 23:59:50 prepares.
    run(utc(kMonday, 23, 59, 40), utc(kMonday, 23, 59, 55));
    EXPECT_EQ(rec.State(), TRecState::PreStarted);
    EXPECT_EQ(count(QStringLiteral("tune 1")), 0);
    tick(utc(kMonday.addDays(1), 0, 0, 0)); // still 5 s early
    EXPECT_EQ(count(QStringLiteral("tune 1")), 0);
    tick(utc(kMonday.addDays(1), 0, 0, 5));
    EXPECT_EQ(count(QStringLiteral("tune 1")), 1);
    // Start() now gives Tuesday's occurrence, not the date the event was first set for.
    EXPECT_EQ(rec.Event(i).Start(), utc(kMonday.addDays(1), 0, 0, 5));
    run(utc(kMonday.addDays(1), 0, 0, 10), utc(kMonday.addDays(1), 0, 3));
    EXPECT_EQ(completions, 1);
    // Not again on Wednesday.
    run(utc(kMonday.addDays(1), 23, 59, 30), utc(kMonday.addDays(2), 0, 2));
    EXPECT_EQ(count(QStringLiteral("tune 1")), 1);
}

TEST_F(Scheduler, ARunAcrossMidnightLeavesTheNextDaysStartFree)
{
    // Runs 23:59 to 00:01, past midnight, on Monday and again on Tuesday.
    TRecEventValues v = event(QStringLiteral("late"), utc(kMonday.addDays(-7), 23, 59), 2);
    v.Weekdays = days({2, 3}); // Monday and Tuesday
    add(v);
    // The ticks begin at 23:58:40, before the 10 s pre-start at 23:58:50, and go past the end at
    // 00:01.
    run(utc(kMonday, 23, 58, 40), utc(kMonday.addDays(1), 0, 2));
    EXPECT_EQ(completions, 1);
    // Tuesday's start is still free after Monday's run ran into Tuesday.
    run(utc(kMonday.addDays(1), 23, 58, 40), utc(kMonday.addDays(2), 0, 2));
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(count(QStringLiteral("tune")), 2);
}

TEST_F(Scheduler, AfterTheComputerSleptMissedEventsAreLoggedNotRunLate)
{
    const struct {
        const char* what;
        QDateTime before; // the last tick before the sleep
    } cases[] = {
        {"asleep while waiting", utc(kMonday, 11, 58)},
        {"asleep once prepared", utc(kMonday, 11, 59, 55)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeMainWindow window;
        TK4RecContainer recorder{&clock};
        connectBothRadios(recorder, window);
        // Two 30-minute events on radio 1, starting at 12:00 and 12:05. At 12:20 both still lie
        // within their spans.
        for (const auto& [label, minute] : {std::pair{"first", 0}, std::pair{"second", 5}}) {
            const int i = recorder.AddEvent(event(QString::fromLatin1(label), utc(kMonday, 12, minute), 30));
            recorder.SetEnabled(i, true);
        }
        window.now = c.before;
        // The last tick before the sleep. Either nothing happens yet, or the first event is
        // prepared at 11:59:55.
        recorder.Tick(c.before);
        for (QDateTime t = utc(kMonday, 12, 20); t <= utc(kMonday, 12, 21); t = t.addSecs(5)) {
            window.now = t;
            recorder.Tick(t);
        }
        // Neither event is started late, even though both would still be within their time at
        // 12:20.
        EXPECT_TRUE(window.calls.filter(QStringLiteral("tune")).isEmpty()) << window.calls.join('\n').toStdString();
        // In the prepared case, the prepare made before the sleep has been released.
        EXPECT_EQ(window.calls.filter(QStringLiteral("prepare 1")).size(), window.calls.filter(QStringLiteral("release 1")).size());
        EXPECT_EQ(recorder.State(), TRecState::Waiting);
        EXPECT_TRUE(recorder.Event(0).Done());
        EXPECT_TRUE(recorder.Event(1).Done());
        // Exactly one log line names the first event.
        EXPECT_EQ(window.logs.filter(QStringLiteral("first")).size(), 1) << window.logs.join('\n').toStdString();
        EXPECT_EQ(window.logs.filter(QStringLiteral("second missed its start")).size(), 1);
    }
}

TEST_F(Scheduler, AfterSleepingThroughTheEndTheRecordingStops)
{
    add(event(QStringLiteral("x"), utc(kMonday, 12, 0), 10));
    run(utc(kMonday, 11, 59, 45), utc(kMonday, 12, 0));
    EXPECT_TRUE(rec.RecOn());
    // A two-hour gap passes the 12:10 end. The ticks at 14:00 and 14:00:05 finish the run.
    tick(utc(kMonday, 14, 0));
    tick(utc(kMonday, 14, 0, 5));
    EXPECT_EQ(completions, 1);
    expectAllReleased();
}

TEST_F(Scheduler, ASpectrumEventEndsWithItsSweepAndWaitsForASampleToFinish)
{
    SamplingState state;
    state.clock = TRecClockState::Sampling;
    sampling = &state;
    rec.SetSamplingFactory(&makeScripted);
    // Its duration of 60 minutes does not end it. The sweep and the sampling clock do.
    const int i = add(event(QStringLiteral("sweep"), utc(kMonday, 12, 0), 60, TRecEventType::Spectrum));
    run(utc(kMonday, 11, 59, 45), utc(kMonday, 12, 5));
    EXPECT_EQ(completions, 0);
    state.sweepComplete = true;
    run(utc(kMonday, 12, 5, 5), utc(kMonday, 12, 6));
    // The sweep is complete, but the clock still reports Sampling, so the run waits.
    EXPECT_EQ(completions, 0); // still in the middle of a sample
    state.clock = TRecClockState::NotStarted;
    tick(utc(kMonday, 12, 6, 5));
    // One tick after the clock leaves Sampling, the run completes, with exactly one StopSampling.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(state.stops, 1);
    EXPECT_TRUE(rec.Event(i).Done());
    expectAllReleased();
    sampling = nullptr;
}

TEST_F(Scheduler, ARecordingThatStopsByItselfIsReleased)
{
    SamplingState state;
    sampling = &state;
    rec.SetSamplingFactory(&makeScripted);
    add(event(QStringLiteral("x"), utc(kMonday, 12, 0), 60));
    run(utc(kMonday, 11, 59, 45), utc(kMonday, 12, 1));
    // Recording is switched off from outside while the event still has 59 minutes to go.
    rec.SetRecOn(false); // the event's data log failed
    tick(utc(kMonday, 12, 1, 5));
    EXPECT_EQ(count(QStringLiteral("release 1")), 1);
    EXPECT_TRUE(logged(QStringLiteral("stopped recording before its end")));
    expectAllReleased();
    sampling = nullptr;
}

TEST_F(Scheduler, RecordNowDrivesTheStepsByHand)
{
    // Added but not enabled, so the scheduler would never start it on its own.
    const int i = rec.AddEvent(event(QStringLiteral("now"), utc(kMonday, 12, 0), 1));
    main.now = utc(kMonday, 12, 0);
    // The pre-start and start steps are called directly rather than reached by ticks.
    ASSERT_TRUE(rec.PreStartEvent(i));
    ASSERT_TRUE(rec.StartEvent(i));
    // Handing the running state to the scheduler lets later ticks end the run at its normal time,
    // 12:01.
    rec.SetState(TRecState::Running);
    EXPECT_EQ(rec.Running(), i);
    run(utc(kMonday, 12, 0, 5), utc(kMonday, 12, 1, 15));
    EXPECT_EQ(completions, 1);
    expectAllReleased();
    rec.DeleteEvent(i);
    EXPECT_EQ(rec.Count(), 0);
}

TEST_F(Scheduler, OverlapsOfTheEnabledEvents)
{
    struct Ev {
        const char* label;
        QDateTime start;
        int minutes;
        std::uint8_t weekdays;
        bool enabled;
        TRecEventType type = TRecEventType::Channel;
        int sleep = 0;
    };
    // Midnight 50 days back. Adding 10 * 3600 s gives a 10:00 start, and only that time of day
    // counts for the weekday events.
    const QDateTime longAgo = utc(kMonday.addDays(-50), 0, 0);
    const struct {
        const char* what;
        std::vector<Ev> events;
        const char* message;
    } cases[] = {
        {"later events name the second first",
         {{"A", utc(kMonday, 10, 0), 30, 0, true}, {"B", utc(kMonday, 10, 20), 20, 0, true}},
         "Record B overlaps with Record A."},
        {"one after the other", {{"A", utc(kMonday, 10, 0), 30, 0, true}, {"B", utc(kMonday, 10, 31), 20, 0, true}}, ""},
        {"touching ends overlap", {{"A", utc(kMonday, 10, 0), 30, 0, true}, {"B", utc(kMonday, 10, 30), 20, 0, true}},
         "Record B overlaps with Record A."},
        {"a disabled event", {{"A", utc(kMonday, 10, 0), 30, 0, true}, {"B", utc(kMonday, 10, 20), 20, 0, false}}, ""},
        {"a weekday event taken on today",
         {{"W", longAgo.addSecs(10 * 3600), 60, days({2}), true}, {"C", utc(kMonday, 10, 30), 5, 0, true}},
         "Record C overlaps with Record W."},
        {"a weekday event not today",
         {{"W", longAgo.addSecs(10 * 3600), 60, days({3}), true}, {"C", utc(kMonday, 10, 30), 5, 0, true}}, ""},
        {"a sweep lasts as long as its points, not its duration",
         {{"S", utc(kMonday, 10, 0), 5, 0, true, TRecEventType::Spectrum, 10}, {"C", utc(kMonday, 10, 25), 5, 0, true}},
         "Record C overlaps with Record S."},
        {"a weekday event past midnight",
         {{"W", longAgo.addSecs(23 * 3600), 120, days({2}), true}, {"C", utc(kMonday.addDays(1), 0, 30), 5, 0, true}},
         "Record C overlaps with Record W."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TK4RecContainer recorder{&clock};
        for (const Ev& e : c.events) {
            TRecEventValues v = event(QString::fromLatin1(e.label), e.start, e.minutes, e.type);
            v.Weekdays = e.weekdays;
            v.Sleep = e.sleep;
            if (e.type == TRecEventType::Spectrum)
                v.FrequencyText = QStringLiteral("7000;7010;5"); // three points
            recorder.SetEnabled(recorder.AddEvent(v), e.enabled);
        }
        // Checked from 9:00 on Monday. That makes the weekday-2 events today's and the weekday-3
        // ones not today's.
        EXPECT_EQ(recorder.CheckOverlaps(utc(kMonday, 9, 0)), QString::fromLatin1(c.message));
    }
}

TEST_F(Scheduler, TheListAndItsStatusTexts)
{
    std::vector<std::pair<TRecListChange, int>> changes;
    rec.OnListChange = [&](TRecListChange code, int index) { changes.emplace_back(code, index); };
    rec.SetTracking(true);
    const int a = add(event(QStringLiteral("a"), utc(kMonday, 10, 0), 5));
    const int b = add(event(QStringLiteral("b"), utc(kMonday, 11, 0), 5));
    const int c = add(event(QStringLiteral("c"), utc(kMonday, 12, 0), 5));
    EXPECT_EQ(std::vector({a, b, c}), std::vector({0, 1, 2}));
    rec.SetSchedulerEnabled(true);
    // With the scheduler on, the summary gives the number of enabled events: 3 here, then 2 after
    // one is disabled.
    EXPECT_EQ(main.status.last(), QStringLiteral("2||REC 3"));
    // Enabling or disabling changes the summary but adds no list-change entry.
    rec.SetEnabled(b, false);
    EXPECT_EQ(main.status.last(), QStringLiteral("2||REC 2"));

    TRecEventValues edited = event(QStringLiteral("B"), utc(kMonday, 11, 0), 5, TRecEventType::Audio);
    // Now an audio event on one radio, so its lead grows to 20 s: 11:00 becomes 10:59:40.
    rec.EditEvent(b, true, edited);
    EXPECT_EQ(rec.Event(b).PreStart(), utc(kMonday, 10, 59, 40));
    rec.DeleteEvent(a);
    // Deleting index 0 shifts the rest down, and each event's Index() is renumbered to its new
    // place.
    EXPECT_EQ(rec.Event(0).Label(), QStringLiteral("B"));
    EXPECT_EQ(rec.Event(1).Index(), 1);
    EXPECT_EQ(changes, (std::vector<std::pair<TRecListChange, int>>{{TRecListChange::Added, 0},
                                                                    {TRecListChange::Added, 1},
                                                                    {TRecListChange::Added, 2},
                                                                    {TRecListChange::Changed, 1},
                                                                    {TRecListChange::Deleted, 0}}));

    // While an event records, no event is added.
    rec.SetRecOn(true);
    EXPECT_EQ(main.status.last(), QStringLiteral("2||REC On"));
    EXPECT_EQ(rec.AddEvent(event(QStringLiteral("d"), utc(kMonday, 13, 0), 5)), kRecNone);
    EXPECT_EQ(rec.Count(), 2);
    rec.SetRecOn(false);
    EXPECT_EQ(main.status.last(), QStringLiteral("2||REC 2"));
    rec.SetSchedulerEnabled(false);
    // With the scheduler off, the summary text is empty.
    EXPECT_EQ(main.status.last(), QStringLiteral("2||"));

    // Record Now takes the status over.
    QStringList taken;
    // With OnStatus set, the status goes to this callback with an index of 0.
    rec.OnStatus = [&](int code, int index, const QString& text) { taken << QStringLiteral("%1|%2|%3").arg(code).arg(index).arg(text); };
    rec.SetRecOn(true);
    EXPECT_EQ(taken, QStringList{"2|0|REC On"});
}

} // namespace
} // namespace kivo::recorder
