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
#include "shell/main/k4_radio_messages.h"
#include "shell/radio/bench/r8b_bench_radio.h"
#include "shell/radio/kivo_radio.h"
#include "shell/radio/radio_serial.h"
#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace kivo::radio;

namespace {

constexpr int kBaud = 9600;
constexpr int kBitsPerCharacter = 10; // 8N1: start, eight data bits, stop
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
        t.wireMs = (read_ + written_) * kBitsPerCharacter * 1000.0 / kBaud;
        return true;
    }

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
    kivo::test::useBuildTreeEnvironment();
    // Never the user's settings: a home of its own for the run.
    QTemporaryDir home(QDir::tempPath() + "/kivo-bench-XXXXXX");
    kivo::test::setFolderEnvironment(home.path());
    kivo::KivoApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Halvex");
    QCoreApplication::setApplicationName("Kivo4");
    benchmark::Initialize(&argc, argv);
    Rig rig;
    if (!rig.open())
        return 1;
    g_rig = &rig;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rig.close();
    return 0;
}
