/*
 * Drives TK4ScanContainer with a clock moved by hand and a fake radio. The tests check the sweep
 * order, the radar reading, how long a scan list stays on a signal, stopping and pausing at each
 * stage, refusals to start, what a running scan locks, and the list-change events. FakeTiming
 * fires the container's timer only when advance moves the clock past the due time. Each test
 * therefore sets the radio's level function and then moves time in steps built from kStartWaitMs
 * and kInterval. FakeRadio records each tune, level and stop for the assertions, and the last test
 * runs the container on QtScanTiming.
 */
#include "database/scan/k4scan_container.h"
#include "database/scan/tests/scan_test_doubles.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace kivo::scan;
using namespace kivo::scan::testing;

namespace {

// A level must be above kThreshold to count as a signal: the threshold case shows that a level
// equal to it is treated as none.
constexpr int kInterval = 500;
constexpr int kThreshold = 50;

// Members are built in declaration order, so the clock and the radio exist before the container
// takes them; the default radio 2 appears in every tune.
struct Rig {
    FakeTiming timing;
    FakeRadio radio {timing};
    TK4ScanContainer scan {timing, &radio};

    Rig() { scan.SetInterval(kInterval); scan.SetThreshold(kThreshold); scan.SetDefaultRadio(2); }

    // count steps above start give count + 1 channels; for example, 20 steps make the 21 channels
    // that the first sweep test asserts.
    void profile(int start, int step, int count)
    {
        scan.SetKind(TK4ScanContainer::skProfile);
        scan.SetStartFrequency(start);
        scan.SetStep(step);
        scan.SetProfileCount(count);
        scan.SetProfileMode(1);
        scan.BuildProfile();
    }
    // Each channel is enabled with mode 1 and named from its frequency; SetActive is needed, or
    // Start refuses the list.
    void list(std::initializer_list<int> frequencies)
    {
        scan.SetKind(TK4ScanContainer::skScanList);
        for (int f : frequencies)
            scan.AddChannel(f, QStringLiteral("S%1").arg(f), true, 1);
        scan.SetActive(true);
    }
};

} // namespace

TEST(ScanSweep, ProfileWithoutRepeatTunesEveryChannelOnceThenTheFirstAgain)
{
    Rig rig;
    // The level is the kHz figure modulo 100, so channel k at 500 + 10k kHz reads (500 + 10k) %
    // 100; for example, 550 kHz reads 50.
    rig.radio.level = [](int f, std::uint32_t) { return f / 1000 % 100; };
    rig.profile(500000, 10000, 20);
    rig.scan.SetRepeat(false);
    ASSERT_EQ(rig.scan.Count(), 21);
    ASSERT_TRUE(rig.scan.Start(0));

    rig.timing.advance(TK4ScanContainer::kStartWaitMs - 1);
    EXPECT_EQ(rig.radio.reads, 0) << "nothing is read while the radio settles";
    // Time for 21 readings plus 5 s to spare. Without repeat, the sweep must end by itself, tune
    // back to the first channel and report one stop.
    rig.timing.advance(1 + 21 * kInterval + 5000);

    std::vector<int> expected;
    for (int k = 0; k <= 20; ++k)
        expected.push_back(500000 + k * 10000);
    expected.push_back(500000);
    EXPECT_EQ(rig.radio.frequencies(), expected);
    EXPECT_FALSE(rig.scan.Scanning());
    EXPECT_FALSE(rig.timing.active());
    EXPECT_EQ(rig.radio.stops.size(), 1u);
    for (int k = 0; k <= 20; ++k)
        EXPECT_EQ(rig.scan.Level(k), (500 + k * 10) % 100) << k;
    EXPECT_EQ(rig.radio.tunes.front().radio, 2);
    EXPECT_EQ(rig.radio.tunes.front().mode, 1);
}

TEST(ScanSweep, RepeatWrapsAndDisabledChannelsAreSkipped)
{
    Rig rig;
    rig.radio.level = [](int, std::uint32_t) { return 0; };
    // Five channels at 1000, 1005, 1010, 1015 and 1020 kHz; disabling 1 and 3 leaves channels 0, 2
    // and 4.
    rig.profile(1000000, 5000, 4); // five channels
    rig.scan.SetEnabled(1, false);
    rig.scan.SetEnabled(3, false);
    ASSERT_TRUE(rig.scan.Start(1)); // a disabled start moves on to the next enabled one
    // Start(1) begins at channel 2. With no signal, each tick moves on and wraps from 4 to 0
    // because repeat is on, which gives six tunes with the scan still running.
    rig.timing.advance(TK4ScanContainer::kStartWaitMs + 5 * kInterval);
    const std::vector<int> expected = {1010000, 1020000, 1000000, 1010000, 1020000, 1000000};
    EXPECT_EQ(rig.radio.frequencies(), expected);
    EXPECT_TRUE(rig.scan.Scanning());
}

TEST(ScanSweep, RadarReadsEachChannelThenTheNoiseBesideIt)
{
    Rig rig;
    // 531 kHz carries 90; the noise at 530 kHz is 30.
    rig.radio.level = [](int f, std::uint32_t) { return f == 531000 ? 90 : 30; };
    // Count 1 gives channels at 531 and 540 kHz.
    rig.profile(531000, 9000, 1);
    rig.scan.SetRadar(true);
    ASSERT_TRUE(rig.scan.Start(0));
    // The stored level is the channel's 90 less the noise of 30; only that difference is reported
    // as a signal, once.
    rig.timing.advance(TK4ScanContainer::kStartWaitMs + 3 * kInterval);
    // phase 0 -> 1 on the first tick, then the offset reading, then the next channel
    const std::vector<int> expected = {531000, 530000, 540000};
    EXPECT_EQ(rig.radio.frequencies(), expected);
    EXPECT_EQ(rig.scan.Level(0), 60);
    EXPECT_EQ(rig.scan.NoiseReference(), 30);
    ASSERT_EQ(rig.radio.levels.size(), 1u);
    EXPECT_EQ(rig.radio.levels[0], std::make_pair(0, 60));
}

TEST(ScanSweep, RadarOffsets)
{
    // Each pair is a channel frequency and what OffsetFrequency must return: the reading can lie
    // below, above or on the channel.
    const std::pair<int, int> cases[] = {{531000, 530000}, {9506000, 9507000}, {9500000, 9500000},
                                         {9505000, 9504000}, {9501000, 9500000}};
    for (auto [channel, read] : cases)
        EXPECT_EQ(TK4ScanContainer::OffsetFrequency(channel), read) << channel;
}

// A scan list of two channels; the level on the first follows a script of on/off times.
TEST(ScanList, WaitsOnASignal)
{
    struct Case {
        const char* what;
        int gaze, dwell, dead;
        int level;                       // while the signal is on
        std::vector<std::pair<int, int>> off; // [from, to) ms after the first reading
        int leftAt;                      // ms after the first reading; -1: stays 60 s
    };
    // Times count from the first reading. With no times set and no signal, the channel is left at
    // the next tick, 500. Gaze 2 s gives 2000 + 500. Under dead time 3 s, a drop at 5000 that
    // lasts 4 s leaves at 5000 + 3000 + 500 = 8500. With dwell 5 s, the return at 3000 restarts
    // the dwell, so the time is 3000 + 5500.
    const Case cases[] = {
        {"no signal, no times: left at the second tick", 0, 0, 0, 0, {{0, 100000}}, kInterval},
        {"level equal to the threshold is no signal", 0, 0, 0, kThreshold, {}, kInterval},
        {"signal, no times: stays while it lasts", 0, 0, 0, 80, {}, -1},
        {"signal that drops, no dead time: left at the drop", 0, 0, 0, 80, {{10000, 100000}}, 10000},
        {"gaze 2 s without a signal", 2, 0, 0, 0, {{0, 100000}}, 2500},
        {"dwell 5 s on a continuous signal", 0, 5, 0, 80, {}, kInterval + 5500},
        {"dead 3 s, a 2 s drop keeps the channel", 0, 0, 3, 80, {{5000, 7000}}, -1},
        {"dead 3 s, a 4 s drop moves on", 0, 0, 3, 80, {{5000, 9000}}, 8500},
        {"dwell 5 s, dead 3 s: a return restarts the dwell", 0, 5, 3, 80, {{2000, 3000}}, 3000 + 5500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.list({7000000, 7100000});
        rig.scan.SetGazeTime(c.gaze);
        rig.scan.SetDwellTime(c.dwell);
        rig.scan.SetDeadTime(c.dead);
        ASSERT_TRUE(rig.scan.Start(0));
        rig.timing.advance(TK4ScanContainer::kStartWaitMs + kInterval - 1);
        // The level function is installed only now; until then readSignal reports no level, so no
        // reading counts before first.
        const std::uint32_t first = rig.timing.nowMs() + 1;
        rig.radio.level = [&](int f, std::uint32_t now) {
            if (f != 7000000)
                return 0;
            const int t = static_cast<int>(now - first);
            for (auto [from, to] : c.off)
                if (t >= from && t < to)
                    return 0;
            return c.level;
        };
        // 60 s plus 1 ms, so a case that never leaves holds the first channel for the whole
        // minute.
        rig.timing.advance(60001);
        int leftAt = -1;
        for (const Tune& t : rig.radio.tunes)
            if (t.frequency == 7100000) {
                leftAt = static_cast<int>(t.at - first);
                break;
            }
        EXPECT_EQ(leftAt, c.leftAt);
        EXPECT_TRUE(rig.scan.Scanning());
    }
}

// Stop (or a radio change, which stops the scan) at every point leaves no timer and no reading.
TEST(ScanStop, AtEveryPoint)
{
    struct Case {
        const char* what;
        int stopAfter;   // ms after Start; -1: from inside a callback
        bool inTune, inRead;
    };
    // Each case stops either at a fixed time after Start or from inside the fake radio's first
    // tune or level read.
    const Case cases[] = {
        {"during the start wait", 100, false, false},
        {"at the end of the start wait", TK4ScanContainer::kStartWaitMs, false, false},
        {"between readings", TK4ScanContainer::kStartWaitMs + kInterval + 10, false, false},
        {"while a channel dwells", TK4ScanContainer::kStartWaitMs + 3 * kInterval + 10, false, false},
        {"from the first tune", -1, true, false},
        {"from a level reading", -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.list({7000000, 7100000});
        rig.radio.level = [](int, std::uint32_t) { return 90; };
        if (c.inTune)
            rig.radio.onTune = [](TK4ScanContainer& s) { s.Stop(); };
        if (c.inRead)
            rig.radio.onRead = [](TK4ScanContainer& s) { s.Stop(); };
        ASSERT_TRUE(rig.scan.Start(0));
        if (c.stopAfter >= 0) {
            rig.timing.advance(static_cast<std::uint32_t>(c.stopAfter));
            rig.scan.Stop();
        } else {
            rig.timing.advance(TK4ScanContainer::kStartWaitMs + kInterval);
        }
        // These are the counts at the moment of stopping: another 60 s must add no tune or read,
        // which a timer left running would do.
        const int reads = rig.radio.reads;
        const std::size_t tunes = rig.radio.tunes.size();
        rig.timing.advance(60000);
        EXPECT_FALSE(rig.scan.Scanning());
        EXPECT_FALSE(rig.timing.active());
        EXPECT_EQ(rig.radio.reads, reads);
        EXPECT_EQ(rig.radio.tunes.size(), tunes);
        // and it starts again afresh
        rig.radio.onTune = rig.radio.onRead = nullptr;
        ASSERT_TRUE(rig.scan.Start(0));
        rig.timing.advance(TK4ScanContainer::kStartWaitMs + kInterval);
        EXPECT_GT(rig.radio.reads, reads);
        // The restarted scan sits in gaze on channel 0 after one interval, whatever state the stop
        // left behind.
        EXPECT_EQ(rig.scan.State(0), TK4ScanContainer::ssGaze);
    }
}

TEST(ScanStop, PauseHoldsEveryClockAndResumeGoesOn)
{
    for (int pauseAt : {100, TK4ScanContainer::kStartWaitMs + kInterval + 10}) {
        SCOPED_TRACE(pauseAt);
        Rig rig;
        rig.list({7000000, 7100000});
        rig.radio.level = [](int, std::uint32_t) { return 0; };
        ASSERT_TRUE(rig.scan.Start(0));
        rig.timing.advance(static_cast<std::uint32_t>(pauseAt));
        rig.scan.Pause();
        const int reads = rig.radio.reads;
        rig.timing.advance(30000);
        EXPECT_EQ(rig.radio.reads, reads);
        EXPECT_TRUE(rig.scan.Scanning());
        EXPECT_TRUE(rig.scan.Paused());
        rig.scan.Resume();
        // Resume is given kStartWaitMs plus two intervals; with level 0, that is enough to move
        // off the first channel.
        rig.timing.advance(TK4ScanContainer::kStartWaitMs + 2 * kInterval);
        EXPECT_GT(rig.radio.reads, reads);
        EXPECT_EQ(rig.radio.frequencies().back(), 7100000);
    }
}

TEST(ScanStart, RefusedWithoutAnEnabledChannel)
{
    struct Case {
        const char* what;
        std::vector<bool> enabled;
        bool active;
    };
    // Each case must give a reason, start no timer and tune nothing.
    const Case cases[] = {
        {"empty list", {}, true},
        {"all disabled", {false, false, false}, true},
        {"not active", {true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.scan.SetKind(TK4ScanContainer::skScanList);
        for (bool e : c.enabled)
            rig.scan.AddChannel(7000000, QStringLiteral("x"), e, 1);
        rig.scan.SetActive(c.active);
        QString why;
        EXPECT_FALSE(rig.scan.Start(0, &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_FALSE(rig.scan.Scanning());
        EXPECT_FALSE(rig.timing.active());
        EXPECT_TRUE(rig.radio.tunes.empty());
    }
}

TEST(ScanStart, DisablingEveryChannelWhileScanningStopsTheScan)
{
    Rig rig;
    rig.list({7000000, 7100000, 7200000});
    rig.radio.level = [](int, std::uint32_t) { return 0; };
    ASSERT_TRUE(rig.scan.Start(0));
    // When every channel is disabled mid-scan, the scan stops with one stop report and no tune
    // after the first.
    for (int k = 0; k < 3; ++k)
        rig.scan.SetEnabled(k, false);
    rig.timing.advance(10000);
    EXPECT_FALSE(rig.scan.Scanning());
    EXPECT_FALSE(rig.timing.active());
    EXPECT_EQ(rig.radio.stops.size(), 1u);
    EXPECT_EQ(rig.radio.tunes.size(), 1u);
}

TEST(ScanStart, WhileScanningTheListAndSettingsHold)
{
    Rig rig;
    rig.list({7000000, 7100000});
    ASSERT_TRUE(rig.scan.Start(0));
    QString why;
    // A second Start while scanning is refused. The add, delete and setting changes below are
    // ignored: Count stays 2 and dwell keeps its default of 0.
    EXPECT_FALSE(rig.scan.Start(1, &why));
    rig.scan.AddChannel(8000000, "x", true, 1);
    rig.scan.DeleteChannel(0);
    rig.scan.SetDwellTime(9);
    rig.scan.SetInterval(10);
    EXPECT_EQ(rig.scan.Count(), 2);
    EXPECT_EQ(rig.scan.DwellTime(), 0);
    EXPECT_EQ(rig.scan.Interval(), kInterval);
    // The frequency, mode and name of an existing channel can still change during a scan.
    rig.scan.ChangeChannel(1, 7150000, true, 5, "changed"); // values may still change
    EXPECT_EQ(rig.scan.Frequency(1), 7150000);
}

// What the window hears of list changes: the kind and the index.
TEST(ScanEventsTest, ListChangesAreReportedOnlyWhileActive)
{
    struct Recorder final : ScanEvents {
        std::vector<std::pair<int, int>> changes;
        void tune(TK4ScanContainer&, int, int, int) override {}
        bool readSignal(TK4ScanContainer&, int, int&) override { return false; }
        void listChange(TK4ScanContainer&, int kind, int index) override { changes.emplace_back(kind, index); }
    };
    using P = std::pair<int, int>;
    FakeTiming timing;
    Recorder r;
    TK4ScanContainer scan(timing, &r);
    scan.AddChannel(7000000, "a", true, 1); // not active yet: not reported
    EXPECT_TRUE(r.changes.empty());
    scan.SetActive(true);
    // Becoming active reports the whole list at index 0, then lcActive with 1; going inactive
    // reports lcActive with 0.
    EXPECT_EQ(r.changes, (std::vector<P> {{TK4ScanContainer::lcAll, 0}, {TK4ScanContainer::lcActive, 1}}));
    r.changes.clear();
    scan.AddChannel(7100000, "b", true, 1);
    scan.ChangeChannel(1, 7200000, true, 1, "c");
    scan.DeleteChannel(0);
    scan.SetDescription("d");
    // Deleting channel 0 moves the changed channel to index 0, which is where the last checks read
    // its name.
    scan.SetActive(false);
    EXPECT_EQ(r.changes, (std::vector<P> {{TK4ScanContainer::lcAdded, 1},
                                          {TK4ScanContainer::lcChanged, 1},
                                          {TK4ScanContainer::lcDeleted, 0},
                                          {TK4ScanContainer::lcNameOrDescription, 0},
                                          {TK4ScanContainer::lcActive, 0}}));
    EXPECT_EQ(scan.Count(), 1);
    EXPECT_EQ(scan.Name(0), "c");
}

// The Qt timer the window uses drives a whole sweep through the event loop and ends switched off.
TEST(ScanSweep, QtTimingRunsASweepToItsEnd)
{
    QtScanTiming timing;
    FakeTiming clock; // only for the fake radio's time stamps
    FakeRadio radio(clock);
    radio.level = [](int, std::uint32_t) { return 10; };
    TK4ScanContainer scan(timing, &radio);
    scan.SetKind(TK4ScanContainer::skProfile);
    scan.SetStartFrequency(1000000);
    scan.SetStep(1000);
    scan.SetProfileCount(2);
    // Interval 0 lets the three-channel sweep end quickly on the real timer.
    scan.SetInterval(0);
    scan.SetRepeat(false);
    scan.BuildProfile();
    ASSERT_TRUE(scan.Start(0));
    EXPECT_TRUE(timing.active());
    QElapsedTimer guard;
    guard.start();
    // Runs the event loop until the scan ends, with a 30 s guard so that a stuck scan fails the
    // test instead of hanging.
    while (scan.Scanning() && guard.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(scan.Scanning());
    EXPECT_FALSE(timing.active());
    // One reading for each of the three channels, then a tune back to the first.
    EXPECT_EQ(radio.frequencies(), (std::vector<int> {1000000, 1001000, 1002000, 1000000}));
    EXPECT_EQ(radio.reads, 3);
}
