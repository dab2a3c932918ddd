// How long a tuning request in the radio window takes to come back as the frequency shown from
// the receiver's reply, with a Drake R8B emulated on a pseudo-terminal (which adds no line
// delay), beside the time the bytes of that exchange would take on the R8B's 9600-baud line.
//
// Each request is split into the program's own time (the tuning call; the handling of the reply
// from the port to the display) and the rest, which is the driver's command cycle (it sends one
// command per 100 ms tick and asks for the receiver's status on the next) and the emulator.

#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "platform/gui/kivo_application.h"
#include "platform/serial/serial_line.h"
#include "shell/bases/k4_radio_messages.h"
#include "shell/radio/bench/r8b_bench_radio.h"
#include "shell/radio/KivoMeter.h"
#include "shell/radio/kivo_radio.h"
#include "drivers/host/radio_serial.h"
#include "tests/support/bench_support.h"
#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QProgressBar>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

using namespace kivo::radio;

namespace {

// This process's processor time so far, user and system.
double processSeconds()
{
    rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Lets the event loop run for `ms` with nothing asked of it; adds how often it woke to `wakeups`
// and gives the process's CPU seconds meanwhile.
double idleFor(int ms, int& wakeups)
{
    const QMetaObject::Connection woke = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                                                          [&wakeups] { ++wakeups; });
    const double before = processSeconds();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(woke);
    return processSeconds() - before;
}

// Counts the paints of a window's widgets: the signal meter's, the level bar's, all of them.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* window)
        : window_(window)
    {
        qApp->installEventFilter(this);
    }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int meter = 0;
    int bar = 0;
    int all = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (w != window_ && !window_->isAncestorOf(w))
            return false;
        ++all;
        if (qobject_cast<kivo::radio::ThvKivoMeter*>(w))
            ++meter;
        else if (qobject_cast<QProgressBar*>(w))
            ++bar;
        return false;
    }

private:
    QWidget* window_;
};

constexpr int kLockControl = 22;      // the R8's panel lock: "Off" makes it report its frequency

// The radio window of an R8B on its emulator, connected once for all runs.
class Rig {
public:
    bool open()
    {
        if (const std::string why = kivo::bench::OpenR8BOnEmulator(emu_.device(), owner_, messages_, radio_); !why.empty())
            return fail(why.c_str());
        TRadioConnection& c = radio_->connection();
        c.Command(1, kLockControl, 2);
        // The reply's way from the port to the display is timed: the rig hands the port's blocks
        // to the connection itself.
        TRadioSerial* serial = c.serialPort();
        QObject::disconnect(serial, &TRadioSerial::received, &c, &TRadioConnection::SerialRxChar);
        QObject::connect(serial, &TRadioSerial::received, &c, [this, &c](const QByteArray& block) {
            const qint64 in = clock_.nsecsElapsed();
            read_ += block.size();
            c.SerialRxChar(block);
            if (shownAt_ >= 0 && replyIn_ < 0)
                replyIn_ = in;
        });
        QObject::connect(&serial->port(), &kivo::serial::SerialPort::bytesWritten,
                         [this](qint64 n) { written_ += n; });
        QObject::connect(&c, &TRadioConnection::frequencyReported, [this](int hz) {
            if (hz != target_ || shownAt_ >= 0)
                return;
            shownAt_ = clock_.nsecsElapsed();
            if (waiting_)
                waiting_->quit();
        });
        clock_.start();
        return true;
    }

    struct Times {
        double totalMs = 0;
        double ownMs = 0;
        double wireMs = 0;
    };

    // One tuning request, timed; false when the frequency did not come back.
    bool tune(std::int32_t hz, Times& t)
    {
        target_ = hz;
        shownAt_ = replyIn_ = -1;
        read_ = written_ = 0;
        const qint64 requested = clock_.nsecsElapsed();
        radio_->Tune(hz, 0, false);
        const qint64 returned = clock_.nsecsElapsed();
        if (shownAt_ < 0) {
            QEventLoop loop;
            waiting_ = &loop;
            QTimer::singleShot(3000, &loop, &QEventLoop::quit);
            loop.exec();
            waiting_ = nullptr;
        }
        if (shownAt_ < 0 || replyIn_ < 0)
            return false;
        const qint64 shownAt = shownAt_;
        t.totalMs = (shownAt - requested) / 1e6;
        t.ownMs = ((returned - requested) + (shownAt - replyIn_)) / 1e6;
        t.wireMs = kivo::bench::WireSeconds(read_ + written_) * 1000.0;
        return true;
    }

    struct Idle {
        double cpuSeconds = 0;
        int meterPaints = 0;
        int barPaints = 0;
        int windowPaints = 0;
        int wakeups = 0;
    };

    // The window shown and left alone for `ms` milliseconds on its receiver (which goes on
    // answering the driver's polls with the same values): this process's processor time, and
    // the paints of the signal meter, the level bar and the whole radio window, and how often
    // the event loop woke.
    Idle idle(int ms)
    {
        owner_.show();
        radio_->show();
        PaintCounter counter(radio_);
        Idle idle;
        idle.cpuSeconds = idleFor(ms, idle.wakeups);
        idle.meterPaints = counter.meter;
        idle.barPaints = counter.bar;
        idle.windowPaints = counter.all;
        return idle;
    }

    bool shown() const { return radio_ && radio_->isVisible(); }

    void close()
    {
        if (!radio_)
            return;
        radio_->Closing = true;
        radio_->close();
        kivo::test::waitUntil([this] { return !radio_; }, 5000);
        emu_.stop();
    }

private:
    bool fail(const char* why)
    {
        std::fprintf(stderr, "radio_bench: %s\n", why);
        return false;
    }

    kivo::rxemu::testing::EmulatorProcess emu_{QStringLiteral("rxemu_r8"), {QStringLiteral("--model"), QStringLiteral("r8b")}};
    QMainWindow owner_;
    TRadioMessages messages_;
    QPointer<TRadio> radio_;
    QElapsedTimer clock_;
    QEventLoop* waiting_ = nullptr;
    std::int32_t target_ = 0;
    qint64 shownAt_ = -1;
    qint64 replyIn_ = -1;
    qint64 read_ = 0;
    qint64 written_ = 0;
};

Rig* g_rig = nullptr;

// A radio window left alone: the share of one core this process takes, the paints and the event
// loop's wake-ups a second.
// The first iteration begins once the trace of the unchanged level has crossed the meter.
void BM_RadioWindowIdle(benchmark::State& state)
{
    constexpr int kSeconds = 10;
    g_rig->idle(40'000);
    if (!g_rig->shown()) {
        state.SkipWithError("the radio window is not shown");
        return;
    }
    double cpu = 0;
    int meter = 0, bar = 0, all = 0, wakeups = 0;
    for (auto _ : state) {
        const Rig::Idle i = g_rig->idle(kSeconds * 1000);
        state.SetIterationTime(i.cpuSeconds);
        cpu += i.cpuSeconds;
        meter += i.meterPaints;
        bar += i.barPaints;
        all += i.windowPaints;
        wakeups += i.wakeups;
    }
    const double seconds = double(state.iterations()) * kSeconds;
    if (seconds == 0)
        return;
    state.counters["cpu_percent"] = 100.0 * cpu / seconds;
    state.counters["meter_paints_per_s"] = meter / seconds;
    state.counters["bar_paints_per_s"] = bar / seconds;
    state.counters["window_paints_per_s"] = all / seconds;
    state.counters["wakeups_per_s"] = wakeups / seconds;
}
BENCHMARK(BM_RadioWindowIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A signal meter redrawing on its own timer, given the same level five times a second as a
// receiver's polls give it: the share of one core and the event loop's wake-ups a second once
// the flat trace has crossed the meter. The radio window of the other benchmarks stays open on
// its receiver meanwhile: the meter's own part is what lies above BM_RadioWindowIdle's figures.
void BM_MeterOnItsTimerIdle(benchmark::State& state)
{
    constexpr int kSeconds = 10;
    ThvKivoMeter meter;
    meter.SetInterval(50);
    meter.show();
    QTimer polls;
    QObject::connect(&polls, &QTimer::timeout, &meter, [&meter] { meter.SetPosition(70); });
    polls.start(200);
    int ignored = 0;
    idleFor(40'000, ignored);
    double cpu = 0;
    int wakeups = 0;
    for (auto _ : state) {
        const double s = idleFor(kSeconds * 1000, wakeups);
        state.SetIterationTime(s);
        cpu += s;
    }
    const double seconds = double(state.iterations()) * kSeconds;
    if (seconds == 0)
        return;
    state.counters["cpu_percent"] = 100.0 * cpu / seconds;
    state.counters["wakeups_per_s"] = wakeups / seconds;
}
BENCHMARK(BM_MeterOnItsTimerIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TuningRequestToFrequencyShown(benchmark::State& state)
{
    double own = 0, wire = 0, total = 0;
    std::int32_t hz = 7'100'000;
    for (auto _ : state) {
        hz = hz == 7'100'000 ? 7'105'000 : 7'100'000;
        Rig::Times t;
        if (!g_rig->tune(hz, t)) {
            state.SkipWithError("the tuned frequency did not come back");
            break;
        }
        state.SetIterationTime(t.totalMs / 1000.0);
        own += t.ownMs;
        wire += t.wireMs;
        total += t.totalMs;
    }
    const auto n = static_cast<double>(state.iterations());
    if (n == 0)
        return;
    state.counters["own_ms"] = own / n;
    state.counters["wire_ms"] = wire / n;
    state.counters["driver_cycle_ms"] = (total - own) / n;
    state.counters["own_per_wire"] = own / wire;
    state.counters["total_per_wire"] = total / wire;
}
BENCHMARK(BM_TuningRequestToFrequencyShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    kivo::bench::TBenchHome home;
    kivo::KivoApplication app(argc, argv);
    kivo::bench::NameTheSuite();
    Rig rig;
    if (!rig.open())
        return 1;
    g_rig = &rig;
    const int ran = kivo::bench::RunBenchmarks(argc, argv);
    rig.close();
    return ran;
}
