// The sample matrix, its reduction to dBm and the Spectrum duration estimate.

#include "audio/recorder/rec_container.h"
#include "audio/recorder/rec_sampling.h"
#include "audio/recorder/tests/rec_fakes.h"
#include "platform/app/user_folder.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <vector>

using namespace kivo::recorder;

namespace {

// Tests the sampling side of the recorder in three layers. First come the pure helpers: raw level
// to dBm, TSampleMatrix's reduction of one row, and the Spectrum duration estimate. Next is
// TRecEventSampling for one event against FakeHost, and last is TK4RecContainer's scheduler
// starting and ending events on a SteppedClock. All the fakes share one timing model: each
// SteppedTimer sits in a vector while it lives, and advanceTimers moves a clock in 100 ms steps,
// firing every enabled timer whose interval has passed. Expected line counts are therefore counts
// of those steps. Logs are compared with golden files in the source tree, or split into the lines
// after their "#" header.
TEST(SampleLevels, RawLevelsBecomeDbm)
{
    // The comments give the unrounded dBm. The result rounds to the nearest whole number, so
    // -21.50002 goes down to -22, and a row without readings (-1) maps like level 0.
    const struct {
        int level;
        int dbm;
    } cases[] = {
        {-1, -131},  // a row without readings
        {0, -131},   // -130.68
        {1, -130},   // -129.99
        {100, -62},  // -62.44
        {191, 0},    // -0.35
        {255, 43},   // 43.32
        {160, -22},  // -21.50002
    };
    for (const auto& c : cases)
        EXPECT_EQ(LevelToDbm(c.level), c.dbm) << c.level;
}

// One row's readings from column 1 on, with -1 marking a column without a reading, reduced over
// its first `samples` columns.
struct ReduceCase {
    const char* name;
    std::vector<int> readings; // columns 1, 2, ...
    int samples;
    TRecSamplingKind how;
    int expected;
};

class SampleReduction : public ::testing::TestWithParam<ReduceCase> {};

TEST_P(SampleReduction, ReducesTheRowOverItsSamples)
{
    const ReduceCase& c = GetParam();
    TSampleMatrix m;
    for (std::size_t k = 0; k < c.readings.size(); ++k)
        m.Set(3, static_cast<int>(k) + 1, c.readings[k]);
    // Neighbouring rows never leak into the row.
    m.Set(2, 1, 250);
    m.Set(4, 1, 250);
    // 250 is above every expected result, so a reduction that read row 2 or 4 would show it.
    EXPECT_EQ(m.Reduce(3, c.samples, c.how), c.expected);
}

using R = TRecSamplingKind;
// Instantaneous takes the last reading among the first Samples columns, Peak takes the greatest,
// and Average takes the mean. Each skips -1 and gives -1 when nothing is left. Average rounds
// halves to the even neighbour: 10.5 gives 10, 11.5 gives 12, and 10.33 gives 10. Samples beyond
// the 30 columns reach only the columns there are, and 0 samples reads nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, SampleReduction,
    ::testing::ValuesIn(std::vector<ReduceCase>{
        {"instant takes the last reading", {10, 20, 30}, 3, R::Instantaneous, 30},
        {"instant skips a missing last reading", {10, 20, -1}, 3, R::Instantaneous, 20},
        {"instant ignores columns after Samples", {10, 20, 30}, 2, R::Instantaneous, 20},
        {"instant without readings", {-1, -1}, 2, R::Instantaneous, -1},
        {"peak keeps the greatest", {40, 90, 60}, 3, R::Peak, 90},
        {"peak of readings of zero", {0, 0}, 2, R::Peak, 0},
        {"peak without readings", {}, 5, R::Peak, -1},
        {"average of the readings only", {10, -1, 20}, 3, R::Average, 15},
        {"average halves go to the even neighbour", {10, 11}, 2, R::Average, 10},
        {"average halves go to the even neighbour upwards", {11, 12}, 2, R::Average, 12},
        {"average rounds to the nearest", {10, 10, 11}, 3, R::Average, 10},
        {"average without readings", {-1, -1, -1}, 3, R::Average, -1},
        {"thirty samples", std::vector<int>(30, 7), 30, R::Average, 7},
        {"more samples than columns", std::vector<int>(30, 7), 45, R::Peak, 7},
        {"no samples", {10}, 0, R::Peak, -1},
    }),
    [](const auto& info) { return kivo::test::caseName(info.index, info.param.name); });

TEST(SampleMatrix, ClearForgetsEveryReadingAndCellsOutsideAreNone)
{
    TSampleMatrix m;
    // Every cell gets row * 100 + column, so At(10, 30) reading 1030 shows ten rows of thirty
    // columns.
    for (int row = 1; row <= kSampleRows; ++row)
        for (int column = 1; column <= kSampleColumns; ++column)
            m.Set(row, column, row * 100 + column);
    EXPECT_EQ(m.At(10, 30), 1030);
    // Writes outside rows 1 to 10 or columns 1 to 30 are ignored, and reads there give kNoReading.
    m.Set(0, 1, 5);
    m.Set(11, 1, 5);
    m.Set(1, 31, 5);
    EXPECT_EQ(m.At(11, 1), kNoReading);
    EXPECT_EQ(m.At(1, 0), kNoReading);
    m.Clear();
    // After Clear every row has no readings, which reduces to -1 and so to -131 dBm.
    for (int row = 1; row <= kSampleRows; ++row)
        EXPECT_EQ(m.ReduceToDbm(row, kSampleColumns, TRecSamplingKind::Peak), -131);
}

TEST(SpectrumDuration, EstimatesTheSweep)
{
    // A sweep counts (stop - start) / step + 1 points, rounded down; a step of zero, a stop of -1
    // or a stop below the start counts one point. With Sleep 0 each point takes Samples + 2 ticks
    // of Interval ms, so 3 points x 5 ticks x 0.4 s = 6 s. With Sleep above 0 each point takes
    // Sleep minutes instead: 3 x 60 = 180 s. For 1001 points that is 1001 x 30 x 60 s, which is
    // beyond sixteen bits.
    const struct {
        const char* name;
        std::int32_t start, stop, step;
        int samples, interval, sleep;
        std::int64_t seconds;
    } cases[] = {
        {"three points without sleep", 7000000, 7010000, 5000, 3, 400, 0, 6},          // 5 x 0.4 x 3
        {"three points a minute apart", 7000000, 7010000, 5000, 3, 400, 1, 180},
        {"a stop between steps", 7000000, 7012000, 5000, 1, 1000, 0, 9},              // 3 points
        {"beyond sixteen bits", 0, 30000000, 30000, 1, 300, 30, 1001LL * 30 * 60},     // 1001 points
        {"a step of zero counts one point", 7000000, 7010000, 0, 2, 500, 0, 2},
        {"an empty stop counts one point", 7000000, -1, 5000, 2, 500, 0, 2},
        {"a stop below the start counts one point", 9000000, 7000000, 5000, 1, 300, 2, 120},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpectrumDurationSeconds(c.start, c.stop, c.step, c.samples, c.interval, c.sleep), c.seconds) << c.name;
}

} // namespace

// ---- The sampling clocks, on a clock and a radio of the test's own ---------------------------

namespace {

// A timer the test fires when its interval has passed on the test's clock; it leaves the
// test's list of timers when its owner lets it go.
class SteppedTimer final : public TRecTimer {
public:
    // The timer stays registered for advanceTimers as long as it lives, so the list must outlive
    // every timer in it.
    explicit SteppedTimer(std::vector<SteppedTimer*>& list) : list_(list) { list_.push_back(this); }
    ~SteppedTimer() override { std::erase(list_, this); }
    void SetInterval(int ms) override { interval = ms; }
    int Interval() const override { return interval; }
    void SetEnabled(bool on) override
    {
        // Only a switch from off to on restarts the count, so enabling a running timer again keeps
        // its progress.
        if (on && !enabled)
            elapsed = 0;
        enabled = on;
    }
    bool Enabled() const override { return enabled; }

    // Public so that advanceTimers and the tests read and move them directly; elapsed counts ms
    // since the last firing.
    int interval = 0;
    int elapsed = 0;
    bool enabled = false;

private:
    std::vector<SteppedTimer*>& list_;
};

// Moves `now` by `ms` in steps of `stepMs`, firing every timer of `timers` whose interval
// passed; `moved` follows each step.
void advanceTimers(std::vector<SteppedTimer*>& timers, QDateTime& now, int ms, int stepMs = 100,
                   const std::function<void()>& moved = {})
{
    // Only whole steps are taken: an ms that is not a multiple of stepMs is rounded up, so 250 ms
    // in 100 ms steps moves the clock 300 ms.
    for (int done = 0; done < ms; done += stepMs) {
        now = now.addMSecs(stepMs);
        if (moved)
            moved();
        // A tick may start or end sampling, making or freeing timers.
        const std::vector<SteppedTimer*> due = timers;
        for (SteppedTimer* t : due) {
            // Skips a timer that an earlier callback in this step freed or disabled; the copy
            // still holds its pointer, but only the pointer value is compared.
            if (std::find(timers.begin(), timers.end(), t) == timers.end() || !t->enabled)
                continue;
            t->elapsed += stepMs;
            // The count restarts at 0 rather than carrying over. An interval of 400 fires every
            // fourth step, and one of 250 fires only every 300 ms.
            if (t->elapsed >= t->interval) {
                t->elapsed = 0;
                if (t->OnTimer)
                    t->OnTimer();
            }
        }
    }
}

// The recorder as a running event sees it: a clock moved by hand, two radios whose levels the
// test gives (a level below 0 is a radio that gives no reading), and every request written down.
class FakeHost final : public TRecEventHost {
public:
    // Tuning and level reading are on or off together, through `tuning`.
    bool CanTune() const override { return tuning; }
    bool CanReadLevel() const override { return tuning; }
    void Tune(int radio, TRecMode mode, std::int32_t hz) override
    {
        tunes << QStringLiteral("%1:%2:%3").arg(radio).arg(static_cast<int>(mode)).arg(hz);
        // Remembers each radio's frequency, radio 1 in tuned[0], so that ReadLevel knows what it
        // reads.
        tuned[radio - 1] = hz;
    }
    int ReadLevel(int eventIndex, int radio) override
    {
        // makeEvent gives every event index 3.
        EXPECT_EQ(eventIndex, 3);
        const std::int32_t hz = tuned[radio - 1];
        // n counts the reads at this radio and frequency from 0, across visits, so `level` can
        // vary per reading. Without `level` every read is -1, meaning no reading.
        const int n = reads[{radio, hz}]++;
        return level ? level(radio, hz, n) : -1;
    }
    void Log(const QString& text) override { logs << text; }
    void Status(int code, int index, const QString& text) override
    {
        EXPECT_EQ(code, 3);
        EXPECT_EQ(index, 3);
        status << text;
    }
    QDateTime UtcNow() override
    {
        // A main window that gives no time is played by returning an invalid QDateTime.
        if (!mainWindowAnswers)
            return {};
        return systemClock ? QDateTime::currentDateTimeUtc() : now;
    }
    QDateTime LocalNow() override { return systemClock ? system.LocalNow() : now.toLocalTime(); }
    // The conditions are fixed, and reported as present only while tuning is on.
    bool Solar(std::int32_t& flux, std::int32_t& kIndex) override
    {
        flux = 152;
        kIndex = 3;
        return tuning;
    }
    void SetRecOn(bool on) override { recOn << on; }
    std::unique_ptr<TRecTimer> MakeTimer() override
    {
        // Real Qt timers, which advanceTimers never sees.
        if (systemClock)
            return system.MakeTimer();
        return std::make_unique<SteppedTimer>(timers);
    }

    void advance(int ms) { advanceTimers(timers, now, ms); }

    // Qt's timers and the system's time instead of the test's.
    bool systemClock = false;
    TRecSystemClock system;

    std::function<int(int radio, std::int32_t hz, int n)> level;
    bool tuning = true;
    bool mainWindowAnswers = true;
    QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(10, 0), Qt::UTC);
    std::int32_t tuned[2] = {0, 0};
    // Reads so far per (radio, frequency); this is the n passed to `level`.
    std::map<std::pair<int, std::int32_t>, int> reads;
    QStringList tunes, logs, status;
    QList<bool> recOn;
    std::vector<SteppedTimer*> timers;
};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray goldenBytes(const char* name)
{
    return fileBytes(kivo::test::sourceFolder() + QStringLiteral("/audio/recorder/tests/data/") + QString::fromLatin1(name));
}

// The lines after the "#" lines: the column line, then the data.
QStringList logLines(const QString& path)
{
    QStringList lines = QString::fromUtf8(fileBytes(path)).split(QStringLiteral("\r\n"));
    // Drops the piece after the final CRLF; an empty file gives no lines.
    lines.removeLast();
    QStringList data;
    for (const QString& line : lines)
        if (!line.startsWith(QLatin1Char('#')))
            data << line;
    return data;
}

qsizetype dataLines(const QString& path)
{
    // Counts the lines after the column line, and gives 0 when the file is missing or holds only
    // the header.
    return std::max<qsizetype>(0, logLines(path).size() - 1);
}

// An event as the recorder window would give it, in the test's HOME.
std::unique_ptr<TK4RecObject> makeEvent(TRecEventType type, const QString& frequencies, std::uint8_t radios,
                                        const QDateTime& start, int duration)
{
    auto e = std::make_unique<TK4RecObject>();
    e->SetEventType(type);
    e->SetFrequencyText(frequencies);
    e->SetRadios(radios);
    // USB, which FakeHost's tune records show as mode 2.
    e->SetMode(TRecMode::USB);
    e->SetStart(start);
    e->SetDuration(duration);
    e->SetFolder(kivo::test::homeFolder());
    e->SetFileName(QStringLiteral("log"));
    // Index 3 is what FakeHost's ReadLevel and Status expect.
    e->SetIndex(3);
    return e;
}

// Default date settings; status and log lines show dates as 14/12/2026.
const kivo::rtl::DateFormatSettings kDates;

TEST(EventSampling, AChannelWritesALineAboutEveryMinute)
{
    FakeHost host;
    auto e = makeEvent(TRecEventType::Channel, QStringLiteral("6070"), kRecRadio1, host.now, 10);
    e->SetLabel(QStringLiteral("Channel test"));
    e->SetSamples(3);
    e->SetInterval(400);
    e->SetSleep(1);
    e->SetSampling(TRecSamplingKind::Average);
    // Each round's three readings average to 110.33, which rounds to 110.
    const int cycle[] = {100, 110, 121};
    host.level = [&](int radio, std::int32_t hz, int n) {
        EXPECT_EQ(radio, 1);
        EXPECT_EQ(hz, 6070000);
        return cycle[n % 3];
    };
    TRecEventSampling s(*e, host, kDates);
    s.StartSampling();
    EXPECT_EQ(host.tunes, QStringList{QStringLiteral("1:2:6070000")});
    EXPECT_EQ(host.recOn, QList<bool>{true});
    // A Channel event runs on one timer at its Interval.
    ASSERT_EQ(host.timers.size(), 1u);
    EXPECT_EQ(host.timers[0]->interval, 400);

    // The first line after three readings, then one a minute later each.
    host.advance(1600);
    // 1600 ms is four ticks of 400 ms. By then the first line is written and the clock is pausing,
    // with the status naming 10:01:00.
    EXPECT_EQ(dataLines(s.DataLogPath()), 1);
    EXPECT_EQ(s.ClockState(), TRecClockState::Pausing);
    EXPECT_TRUE(host.status.contains(QStringLiteral("Sampling 6070.0")));
    EXPECT_EQ(host.status.last(), QStringLiteral("Pausing until 10:01:00   Recording until 14/12/2026 10:10:00"));
    host.advance(60000);
    // At 61.6 s, already past 10:01:00, there is still one line; the next comes within one more
    // 400 ms tick.
    EXPECT_EQ(dataLines(s.DataLogPath()), 1) << "still pausing";
    host.advance(400);
    EXPECT_EQ(dataLines(s.DataLogPath()), 2);
    host.advance(60000);
    EXPECT_EQ(dataLines(s.DataLogPath()), 3);

    // The file's exact bytes, header and CRLF endings included, must match the golden file.
    EXPECT_EQ(fileBytes(s.DataLogPath()).toStdString(), goldenBytes("sampling_channel_minute.txt").toStdString());
    EXPECT_TRUE(host.logs.contains(QStringLiteral("RecObject CD Clock Fired 0")));
    EXPECT_TRUE(host.logs.contains(QStringLiteral("RecObject CD Clock Fired 2")));

    s.StopSampling();
    EXPECT_EQ(host.recOn, (QList<bool>{true, false}));
    // Stopping disables the timer but keeps it, so host.timers[0] is still valid.
    EXPECT_FALSE(host.timers[0]->enabled);
    EXPECT_EQ(s.ClockState(), TRecClockState::NotStarted);
    host.advance(120000);
    EXPECT_EQ(dataLines(s.DataLogPath()), 3) << "nothing after the stop";
}

TEST(EventSampling, ASpectrumSweepsItsRangeOnBothRadiosAndReportsItComplete)
{
    FakeHost host;
    host.now = QDateTime(QDate(2026, 12, 14), QTime(10, 30), Qt::UTC);
    auto e = makeEvent(TRecEventType::Spectrum, QStringLiteral("7000;7010;5"), kRecBothRadios, host.now, 60);
    e->SetLabel(QStringLiteral("Sweep"));
    e->SetSamples(3);
    e->SetInterval(400);
    e->SetSleep(0);
    e->SetSampling(TRecSamplingKind::Peak);
    // Radio 1 peaks in the middle reading; radio 2 gives no reading until the last point.
    const int shape[] = {0, 40, 20};
    host.level = [&](int radio, std::int32_t hz, int n) {
        if (radio == 2)
            return hz == 7010000 ? 200 : -1;
        // Radio 1 falls by 10 per 5 kHz, so its peaks at the three points are 140, 130 and 120.
        return 100 - (hz - 7000000) / 500 + shape[n % 3];
    };
    TRecEventSampling s(*e, host, kDates);
    s.StartSampling();
    host.advance(30000);

    EXPECT_EQ(fileBytes(s.DataLogPath()).toStdString(), goldenBytes("sampling_spectrum_sweep.txt").toStdString());
    EXPECT_TRUE(s.SweepComplete());
    EXPECT_NE(s.ClockState(), TRecClockState::Sampling) << "the scheduler ends an event only outside a round";
    // Both radios are tuned to each point before the sweep moves on, radio 1 first.
    EXPECT_EQ(host.tunes, (QStringList{"1:2:7000000", "2:2:7000000", "1:2:7005000", "2:2:7005000", "1:2:7010000",
                                       "2:2:7010000"}));
    EXPECT_TRUE(host.logs.endsWith(QStringLiteral("RecObject SP Clock Fired 2")));
}

TEST(EventSampling, ASpectrumNeverSamplesBeyondItsStopOrLoopsOnABadStep)
{
    const struct {
        const char* name;
        const char* frequencies;
        QStringList lines;
    } cases[] = {
        {"a stop between steps", "7000;7012;5", {"7000.0,-131", "7005.0,-131", "7010.0,-131"}},
        {"a step of zero", "7000;7010;0", {"7000.0,-131"}},
        {"no stop or step", "7000", {"7000.0,-131"}},
        {"a stop below the start", "9000;7000;5", {"9000.0,-131"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        auto e = makeEvent(TRecEventType::Spectrum, QString::fromLatin1(c.frequencies), kRecRadio1, host.now, 60);
        // A separate log per case, so the cases do not share a file in the one HOME folder.
        e->SetFileName(QString::fromLatin1(c.name));
        e->SetSamples(1);
        e->SetInterval(300);
        e->SetSampling(TRecSamplingKind::Instantaneous);
        TRecEventSampling s(*e, host, kDates);
        s.StartSampling();
        host.advance(20000);
        // mid(1) skips the column line.
        EXPECT_EQ(logLines(s.DataLogPath()).mid(1), c.lines);
        EXPECT_TRUE(s.SweepComplete());
    }
}

struct MultiCase {
    const char* name;
    const char* frequencies;
    std::uint8_t radios;
    int expectedRadio;
};

TEST(EventSampling, AMultiChannelWritesOneLineForEachRoundOfItsChannels)
{
    FakeHost host;
    host.now = QDateTime(QDate(2026, 12, 14), QTime(20, 0), Qt::UTC);
    // A duration of 0 puts End a year away, so the event runs through the whole test.
    auto e = makeEvent(TRecEventType::MultiChannel, QStringLiteral("3215;4750;4885;5025"), kRecRadio2, host.now, 0);
    e->SetLabel(QStringLiteral("Tropical"));
    e->SetSamples(2);
    e->SetInterval(500);
    e->SetSampling(TRecSamplingKind::Instantaneous);
    // Instant takes each visit's last reading; 4885 kHz gives none, 5025 kHz none the second time.
    const std::map<std::int32_t, std::array<int, 2>> levels{
        {3215000, {50, 60}}, {4750000, {70, 80}}, {4885000, {-1, -1}}, {5025000, {90, -1}}};
    host.level = [&](int radio, std::int32_t hz, int n) {
        EXPECT_EQ(radio, 2);
        // n runs on across visits, and with two readings per visit n % 2 picks the same first or
        // second value on every visit.
        return levels.at(hz)[static_cast<std::size_t>(n % 2)];
    };
    TRecEventSampling s(*e, host, kDates);
    s.StartSampling();
    host.advance(6000);
    EXPECT_EQ(dataLines(s.DataLogPath()), 1) << "the first round";
    host.advance(8000);

    EXPECT_EQ(fileBytes(s.DataLogPath()).toStdString(), goldenBytes("sampling_multichannel_round.txt").toStdString());
    // After 5025 kHz the ring wraps back to 3215 kHz.
    EXPECT_EQ(host.tunes.mid(0, 6), (QStringList{"2:2:3215000", "2:2:4750000", "2:2:4885000", "2:2:5025000",
                                                "2:2:3215000", "2:2:4750000"}));
    EXPECT_TRUE(host.logs.contains(QStringLiteral("Next Freq - 4750000")));
    EXPECT_TRUE(host.logs.contains(QStringLiteral("RecObject MU Clock Fired 1 FL.CIndex = 4")));
    EXPECT_TRUE(host.logs.contains(QStringLiteral("Sample - 2")));
}

TEST(EventSampling, AMultiChannelTakesUpToTenChannelsOnTheRadioItHas)
{
    const MultiCase cases[] = {
        {"ten channels on radio 1", "1000;2000;3000;4000;5000;6000;7000;8000;9000;10000", kRecRadio1, 1},
        {"an eleventh is left out", "1000;2000;3000;4000;5000;6000;7000;8000;9000;10000;11000", kRecRadio1, 1},
        {"both radios read through radio 1", "1000;2000;3000", kRecBothRadios, 1},
        {"radio 2 alone", "1000;2000;3000", kRecRadio2, 2},
    };
    for (const MultiCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        auto e = makeEvent(TRecEventType::MultiChannel, QString::fromLatin1(c.frequencies), c.radios, host.now, 30);
        e->SetSamples(1);
        e->SetInterval(300);
        e->SetSampling(TRecSamplingKind::Peak);
        // Channel k is at k MHz and reads k * 100, so column k must hold LevelToDbm(k * 100).
        host.level = [&](int radio, std::int32_t hz, int) {
            EXPECT_EQ(radio, c.expectedRadio);
            return hz / 10000; // 100 at 1 MHz, 1000 at 10 MHz
        };
        TRecEventSampling s(*e, host, kDates);
        s.StartSampling();
        host.advance(10000);

        const QStringList lines = logLines(s.DataLogPath());
        ASSERT_GE(lines.size(), 2);
        const QStringList columns = lines[0].split(QLatin1Char(','));
        const QStringList values = lines[1].split(QLatin1Char(','));
        ASSERT_EQ(columns.size(), values.size());
        // A time column plus one column per channel, at most ten channels.
        EXPECT_EQ(columns.size(), 1 + std::min<qsizetype>(10, QString::fromLatin1(c.frequencies).count(';') + 1));
        for (int k = 1; k < columns.size(); ++k)
            EXPECT_EQ(values[k].toInt(), LevelToDbm(k * 100)) << "channel " << k;
    }
}

TEST(EventSampling, WithoutTuningNothingStartsAndAnAudioEventOnlyTunes)
{
    FakeHost host;
    // CanTune and CanReadLevel both answer false.
    host.tuning = false;
    auto e = makeEvent(TRecEventType::Channel, QStringLiteral("6070"), kRecRadio1, host.now, 10);
    TRecEventSampling none(*e, host, kDates);
    none.StartSampling();
    // The refusal is logged with the event's index, and nothing else follows: no timer, no
    // recording flag, no file.
    EXPECT_EQ(host.logs, QStringList{QStringLiteral("Unable To Start Record 3")});
    EXPECT_TRUE(host.timers.empty());
    EXPECT_TRUE(host.recOn.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(none.DataLogPath()));

    FakeHost audioHost;
    auto audio = makeEvent(TRecEventType::Audio, QStringLiteral("9400"), kRecBothRadios, audioHost.now, 10);
    TRecEventSampling s(*audio, audioHost, kDates);
    s.StartSampling();
    // An Audio event tunes each chosen radio and turns recording on, but takes no readings and
    // writes no log.
    EXPECT_EQ(audioHost.tunes, (QStringList{"1:2:9400000", "2:2:9400000"}));
    EXPECT_TRUE(audioHost.timers.empty());
    EXPECT_EQ(audioHost.recOn, QList<bool>{true});
    EXPECT_FALSE(QFileInfo::exists(s.DataLogPath()));
}

TEST(EventSampling, TheLogOfTheSolarConditionsAndTheMainWindowsTime)
{
    FakeHost host;
    // One second before midnight, so the second line falls on the next day.
    host.now = QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59), Qt::UTC);
    auto e = makeEvent(TRecEventType::Channel, QStringLiteral("6070"), kRecBothRadios, host.now, 0);
    e->SetSolar(true);
    e->SetSamples(1);
    e->SetInterval(300);
    e->SetSampling(TRecSamplingKind::Peak);
    // Levels 100 and 120 are written as -62 and -49 dBm.
    host.level = [](int radio, std::int32_t, int) { return radio == 1 ? 100 : 120; };
    TRecEventSampling s(*e, host, kDates);
    s.StartSampling();
    host.advance(600);
    // Without the main window's time the line takes the system's.
    host.mainWindowAnswers = false;
    host.advance(900);

    const QString text = QString::fromUtf8(fileBytes(s.DataLogPath()));
    // FakeHost's fixed flux and K index, then an empty "#" line and the column line.
    EXPECT_TRUE(text.contains(QStringLiteral("# Current Solar Conditions   Flux: 152  K Index: 3\r\n#\r\nTime,Radio1, Radio2\r\n")));
    EXPECT_EQ(logLines(s.DataLogPath()).mid(1),
              (QStringList{"14/12/2026,23:59,-62,-49", "15/12/2026,00:00,-62,-49"}));
}

TEST(EventSampling, ALogThatCannotBeWrittenIsReportedAndKeepsEveryLine)
{
    FakeHost host;
    auto e = makeEvent(TRecEventType::Channel, QStringLiteral("6070"), kRecRadio1, host.now, 10);
    e->SetLabel(QStringLiteral("Lost drive"));
    // The log goes to a folder the test does not create, so it cannot be written.
    e->SetFolder(QDir(kivo::test::homeFolder()).filePath(QStringLiteral("usb")));
    e->SetSamples(1);
    e->SetInterval(300);
    e->SetSleep(1);
    e->SetSampling(TRecSamplingKind::Average);
    host.level = [](int, std::int32_t, int) { return 100; };
    TRecEventSampling s(*e, host, kDates);
    s.StartSampling();
    // 130 s with a one-minute Sleep gives lines at 10:00, 10:01 and 10:02.
    host.advance(130000);

    // Sampling goes on; the failure is reported once.
    EXPECT_EQ(s.DataLog().WaitingLines(), 3);
    EXPECT_EQ(host.logs.filter(QStringLiteral("cannot be written")).size(), 1);
    EXPECT_TRUE(host.logs.filter(QStringLiteral("cannot be written"))[0].startsWith(QStringLiteral("Record Lost drive: ")));

    s.StopSampling();
    // On stop, the held lines go to a rescue file under the user folder, column line first, and
    // the last log entry names that file.
    const QString rescue = s.DataLog().RescuePath();
    ASSERT_FALSE(rescue.isEmpty());
    EXPECT_TRUE(rescue.startsWith(kivo::userFolder()));
    EXPECT_EQ(logLines(rescue), (QStringList{"Time,Radio1", "10:00,-62", "10:01,-62", "10:02,-62"}));
    EXPECT_TRUE(host.logs.last().contains(rescue));
}

TEST(EventSampling, RunsOnQtsTimersInTheEventLoop)
{
    FakeHost host;
    // Real Qt timers and the system's clock, so this test waits in the event loop instead of
    // stepping.
    host.systemClock = true;
    host.now = QDateTime::currentDateTimeUtc();
    auto e = makeEvent(TRecEventType::Channel, QStringLiteral("6070"), kRecRadio1, host.now, 10);
    e->SetSamples(1);
    e->SetInterval(300);
    e->SetSampling(TRecSamplingKind::Peak);
    host.level = [](int, std::int32_t, int) { return 100; };
    TRecEventSampling s(*e, host, kDates);
    s.StartSampling();
    EXPECT_TRUE(kivo::test::waitUntil([&] { return dataLines(s.DataLogPath()) >= 2; }));
    s.StopSampling();
    const qsizetype written = dataLines(s.DataLogPath());
    // A condition that never holds waits out the whole 1000 timeout, which gives a stopped timer
    // time to fire wrongly.
    kivo::test::waitUntil([] { return false; }, 1000);
    EXPECT_EQ(dataLines(s.DataLogPath()), written) << "the timer stopped with the sampling";
}

TEST(EventSampling, ANewRunWritesANewHeaderAndKeepsTheEarlierLog)
{
    FakeHost host;
    auto e = makeEvent(TRecEventType::Channel, QStringLiteral("6070"), kRecRadio1, host.now, 10);
    e->SetSamples(1);
    e->SetInterval(300);
    e->SetSampling(TRecSamplingKind::Instantaneous);
    TRecEventSampling s(*e, host, kDates);
    s.StartSampling();
    host.advance(900);
    s.StopSampling();

    // A day later the same sampling object starts again.
    host.now = host.now.addDays(1);
    s.StartSampling();
    EXPECT_EQ(host.timers.size(), 1u) << "the event keeps its one timer";
    host.advance(900);
    s.StopSampling();
    // The current log holds only the second run's line, and the first run's log is kept as the one
    // log-*.txt file.
    EXPECT_EQ(dataLines(s.DataLogPath()), 1);
    EXPECT_EQ(QDir(kivo::test::homeFolder()).entryList({QStringLiteral("log-*.txt")}, QDir::Files).size(), 1);
}

} // namespace

// ---- Scheduled by the recorder ---------------------------------------------------------------

namespace {

// The container's clock: stepped timers, and a local time taken from `now`, which the fixture's
// run moves.
class SteppedClock final : public TRecClock {
public:
    std::unique_ptr<TRecTimer> MakeTimer() override { return std::make_unique<SteppedTimer>(timers); }
    QDateTime LocalNow() override { return now.toLocalTime(); }

    std::vector<SteppedTimer*> timers;
    QDateTime now;
};

class ScheduledSampling : public ::testing::Test {
protected:
    SteppedClock clock;
    test::FakeMainWindow main;
    // Declared after clock and main, so both exist when rec is built and outlive it. This matters
    // because rec's timers remove themselves from clock.timers when destroyed.
    TK4RecContainer rec{&clock};
    int completions = 0;

    void SetUp() override
    {
        // Both radios are assigned and open, in the recorder and in the fake main window alike.
        rec.Connect(main);
        rec.SetAssignedRadios(kRecBothRadios);
        rec.SetOpenRadios(kRecBothRadios);
        main.open = kRecBothRadios;
        // Events sample through the real TRecEventSampling factory.
        rec.SetSamplingFactory(&MakeRecSampling);
        rec.OnCompleted = [this] { ++completions; };
        clock.now = QDateTime(QDate(2026, 12, 14), QTime(10, 0), Qt::UTC);
        // The fake main window's time starts equal to the clock; run keeps the two equal.
        main.now = clock.now;
    }
    int add(TRecEventType type, const QString& frequencies, std::uint8_t radios, int minutes)
    {
        TRecEventValues v;
        v.Label = QStringLiteral("Scheduled");
        v.FileName = QStringLiteral("scheduled");
        v.Folder = kivo::test::homeFolder();
        v.FrequencyText = frequencies;
        // Starts 30 s after the fixture's clock, so the scheduler ticks before the start.
        v.Start = clock.now.addSecs(30);
        v.Duration = minutes;
        v.EventType = type;
        v.Radios = radios;
        v.Mode = TRecMode::AM;
        v.Samples = 3;
        v.Interval = 400;
        v.Sleep = 0;
        v.Sampling = TRecSamplingKind::Peak;
        // Added, then enabled; the scheduler itself still needs SetSchedulerEnabled.
        const int index = rec.AddEvent(v);
        rec.SetEnabled(index, true);
        return index;
    }
    void run(int seconds)
    {
        // In 100 ms steps, with the main window's time set after each step and before any timer
        // fires.
        advanceTimers(clock.timers, clock.now, seconds * 1000, 100, [this] { main.now = clock.now; });
    }
    // The event's file name with .txt, in the HOME folder.
    QString logPath() const { return QDir(kivo::test::homeFolder()).filePath(QStringLiteral("scheduled.txt")); }
};

TEST_F(ScheduledSampling, ASpectrumSweepRunsAtItsTimeAndEndsWhenComplete)
{
    const int index = add(TRecEventType::Spectrum, QStringLiteral("7000;7010;5"), kRecBothRadios, 30);
    rec.SetSchedulerEnabled(true);
    run(60);

    // Radio 1 reads 101, radio 2 102 in the fake main window.
    EXPECT_EQ(logLines(logPath()), (QStringList{"Frequency,Radio1, Radio2", "7000.0,-62,-61", "7005.0,-62,-61",
                                               "7010.0,-62,-61"}));
    EXPECT_EQ(completions, 1) << main.logs.join('\n').toStdString();
    EXPECT_TRUE(rec.Event(index).LastRun().startsWith(QStringLiteral("Last Completed on ")));
    // After the sweep the recorder is idle: recording off and nothing running.
    EXPECT_FALSE(rec.RecOn());
    EXPECT_EQ(rec.Running(), kRecNone);
    // Each radio is tuned for the sweep and afterwards released at the fake main window's own
    // frequency and mode.
    EXPECT_TRUE(main.calls.contains(QStringLiteral("tune 2 mode 1 at 7010000")));
    EXPECT_TRUE(main.calls.contains(QStringLiteral("release 1 mode 1 at 6070000")));
    EXPECT_TRUE(main.calls.contains(QStringLiteral("release 2 mode 5 at 9400000")));
    EXPECT_EQ(clock.timers.size(), 1u) << "only the scheduler's timer is left";
}

TEST_F(ScheduledSampling, AChannelOnBothRadiosSamplesUntilItsEnd)
{
    add(TRecEventType::Channel, QStringLiteral("9400"), kRecBothRadios, 1);
    rec.SetSchedulerEnabled(true);
    run(30);
    // The event starts 30 s in, so recording is on by then.
    EXPECT_TRUE(rec.RecOn());
    run(90);

    const QStringList lines = logLines(logPath());
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("Time,Radio1, Radio2"));
    // A line every five ticks of 400 ms (the turn, three readings, the line) from the start to
    // the end, the ten seconds the scheduler adds and its next tick: 70 to 80 s.
    EXPECT_GE(lines.size() - 1, 35);
    EXPECT_LE(lines.size() - 1, 40);
    // Every line carries the fake main window's two levels.
    for (const QString& line : lines.mid(1))
        EXPECT_TRUE(line.endsWith(QStringLiteral(",-62,-61"))) << line.toStdString();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(rec.RecOn());
    const auto written = lines.size();
    run(30);
    EXPECT_EQ(logLines(logPath()).size(), written) << "nothing after the end";
}

} // namespace
