// How fast a profile sweeps a real receiver: the scan container drives the R8 driver on a
// serial port to the R8B's emulator (a pseudo-terminal, the driver's 9600-baud line settings),
// as the scan window does, and each step waits only for what it needs: the tick comes as soon
// as the receiver has reported a signal level read after the step's tuning command went out
// (a profile has no dwell time).
//
// Figures (per sweep of 21 channels):
//   channels_per_s        measured
//   wire_bound_per_s      what the serial line allows: one step needs the tuning command and
//                         its reply, a signal query and its reply, 10 bits a byte at 9600 baud
//   ratio                 measured / bound
//   bytes_per_step        the bytes that bound counts
//   wire_bytes_per_channel what the receiver actually sent per channel (every reply counted)

#include "database/scan/k4scan_container.h"
#include "drivers/common/testkit/port_session.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "drivers/kivo_r8ab/r8ab_support.h"
#include "tests/support/bench_support.h"
#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace kivo;
using namespace kivo::scan;
using kivo::drivers::testkit::HostCall;
using Radio = kivo::drivers::testkit::PortRadio<kivo::drivers::r8ab::TKivoR8AB>;

namespace {

// The emulated R8B's replies (tools/rxemu/drake_r8_model.h): a setting command gets a bare
// CR LF; "RSS" gets "S" and two hex digits, "RA" 35 characters, each with CR LF.
constexpr int kSetReplyBytes = 2;
constexpr int kRssReplyBytes = 5;
constexpr int kRaReplyBytes = 37;

// The scan's radio: tunes the R8 driver and hands the container a level only when the
// receiver reported one after the latest tuning command was written to the port.
class ReceiverEvents final : public ScanEvents {
public:
    explicit ReceiverEvents(Radio& radio)
        : radio_(radio)
    {
        QObject::connect(&radio.link.port(), &serial::SerialPort::received, &context_,
                         [this](const QByteArray& bytes) {
                             received_ += bytes.size();
                             look();
                         });
    }

    void tune(TK4ScanContainer&, int, int, int frequency) override
    {
        command_ = "F" + QByteArray::number(frequency).rightJustified(8, '0');
        mark_ = int(radio_.host.calls().size());
        written_ = -1;
        fresh_ = false;
        radio_.driver->SetFrequency(frequency);
        look();
    }
    bool readSignal(TK4ScanContainer&, int, int& level) override
    {
        if (!fresh_)
            return false;
        level = level_;
        return true;
    }
    void stopped(TK4ScanContainer&, const QString&) override
    {
        done_ = true;
        if (onStopped)
            onStopped();
    }

    bool fresh() const { return fresh_; }
    bool done() const { return done_; }
    void reset()
    {
        done_ = false;
        received_ = 0;
    }
    qint64 received() const { return received_; }
    int tuneBytes() const { return tuneBytes_; }
    QByteArray poll() const { return poll_; }
    // Called whenever a fresh level arrived, and when the scan stopped.
    std::function<void()> onFresh;
    std::function<void()> onStopped;
    QByteArray tuneCommand() const { return tuneCommand_; }

private:
    // Finds the tuning command among the writes since the tune, then a level after it.
    void look()
    {
        const QList<HostCall>& calls = radio_.host.calls();
        for (int i = mark_; i < calls.size() && !fresh_; ++i) {
            const HostCall& c = calls[i];
            if (written_ < 0) {
                if (c.type == HostCall::SendText && c.bytes.startsWith(command_)) {
                    written_ = i;
                    tuneBytes_ = int(c.bytes.size());
                    tuneCommand_ = c.bytes;
                }
            } else if (c.type == HostCall::SendText) {
                poll_ = c.bytes;
            } else if (c.type == HostCall::Signal) {
                level_ = c.value;
                fresh_ = true;
            }
        }
        mark_ = int(calls.size());
        if (fresh_ && onFresh)
            onFresh();
    }

    Radio& radio_;
    QObject context_;
    QByteArray command_;
    int mark_ = 0;
    int written_ = -1;
    bool fresh_ = false;
    int level_ = 0;
    bool done_ = false;
    qint64 received_ = 0;
    int tuneBytes_ = 0;
    QByteArray poll_;
    QByteArray tuneCommand_;
};

// The container's timer, paced by the receiver: a tick is due once the wait the container
// asked for has passed and the receiver has reported since the latest tune.
class ReceiverPacedTiming final : public ScanTiming {
public:
    explicit ReceiverPacedTiming(ReceiverEvents& radio)
        : radio_(radio)
    {
        clock_.start();
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] { check(); });
        radio_.onFresh = [this] { check(); };
    }
    std::uint32_t nowMs() const override { return std::uint32_t(clock_.elapsed()); }
    void start(int ms) override
    {
        due_ = clock_.elapsed() + ms;
        active_ = true;
        QTimer::singleShot(0, &timer_, [this] { check(); });
    }
    void stop() override
    {
        active_ = false;
        timer_.stop();
    }
    bool active() const override { return active_; }

private:
    void check()
    {
        if (!active_ || !radio_.fresh())
            return;
        const qint64 left = due_ - clock_.elapsed();
        if (left > 0) {
            timer_.start(int(left));
            return;
        }
        due_ = clock_.elapsed(); // the next start() sets the next wait
        fire();
    }

    ReceiverEvents& radio_;
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 due_ = 0;
    bool active_ = false;
};

struct Rig {
    rxemu::testing::EmulatorProcess emu{"rxemu_r8", {"--model", "r8b"}};
    std::unique_ptr<Radio> radio;
    QString failure;

    bool open()
    {
        const QString device = emu.device();
        if (device.isEmpty()) {
            failure = "the emulator gave no terminal";
            return false;
        }
        radio = std::make_unique<Radio>(device);
        if (!radio->link.open("ScanBench", kivo::drivers::r8ab::optionsSpec())) {
            failure = radio->link.failure();
            return false;
        }
        if (!test::waitUntil([&] { return radio->host.notified(0, 0, 1); }, 5000)) {
            failure = "no first contact";
            return false;
        }
        radio->driver->SetModeIndex(kivo::drivers::gmAM);
        drivers::testkit::PortSession::pause(500);
        return true;
    }
};

void BM_ProfileSweepOnR8B(benchmark::State& state)
{
    Rig rig;
    if (!rig.open()) {
        state.SkipWithError(qPrintable(rig.failure));
        return;
    }
    ReceiverEvents events(*rig.radio);
    ReceiverPacedTiming timing(events);
    TK4ScanContainer scan(timing, &events);
    scan.SetKind(TK4ScanContainer::skProfile);
    scan.SetStartFrequency(9500000);
    scan.SetStep(5000);
    scan.SetProfileCount(20);
    scan.SetProfileMode(kivo::drivers::gmAM);
    scan.SetRepeat(false);
    scan.SetInterval(0);
    scan.BuildProfile();
    const int channels = scan.Count();

    qint64 sweptChannels = 0, sweptMs = 0, received = 0;
    for (auto _ : state) {
        events.reset();
        QElapsedTimer clock;
        clock.start();
        if (!scan.Start(0)) {
            state.SkipWithError("the profile did not start");
            return;
        }
        QEventLoop loop;
        events.onStopped = [&loop] { loop.quit(); };
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        if (!events.done())
            loop.exec();
        events.onStopped = nullptr;
        const qint64 ms = clock.elapsed();
        scan.Stop();
        if (!events.done()) {
            state.SkipWithError("the sweep did not end");
            return;
        }
        state.SetIterationTime(double(ms) / 1000.0);
        sweptChannels += channels;
        sweptMs += ms;
        received += events.received();
    }
    const QByteArray poll = events.poll();
    const int pollReply = poll.startsWith("RSS") ? kRssReplyBytes : kRaReplyBytes;
    const int stepBytes = events.tuneBytes() + kSetReplyBytes + int(poll.size()) + pollReply;
    const double bound = 1.0 / bench::WireSeconds(stepBytes);
    const double measured = sweptMs > 0 ? sweptChannels * 1000.0 / double(sweptMs) : 0;
    state.counters["channels_per_s"] = measured;
    state.counters["wire_bound_per_s"] = bound;
    state.counters["ratio"] = measured / bound;
    state.counters["bytes_per_step"] = stepBytes;
    state.counters["ms_per_channel"] = sweptChannels > 0 ? double(sweptMs) / double(sweptChannels) : 0;
    state.counters["wire_bytes_per_channel"]
        = sweptChannels > 0 ? double(received) / double(sweptChannels) : 0;
    auto shown = [](QByteArray bytes) { return QString::fromLatin1(bytes.replace("\r", "<CR>")); };
    state.SetLabel(QStringLiteral("%1 channels, tune %2, poll %3")
                       .arg(channels)
                       .arg(shown(events.tuneCommand()), shown(poll))
                       .toStdString());
    rig.radio->link.close();
}
BENCHMARK(BM_ProfileSweepOnR8B)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    bench::TBenchHome home;
    QCoreApplication app(argc, argv);
    return bench::RunBenchmarks(argc, argv);
}
