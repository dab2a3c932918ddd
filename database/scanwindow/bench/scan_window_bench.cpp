// How many channels a second the scan window sweeps on a Drake R8B emulated on a
// pseudo-terminal (which adds no line delay), beside the bound the R8B's 9600-baud line sets:
// the time the bytes of a sweep (tuning commands, polls and the receiver's replies) take on the
// wire. The rest of a step is the driver's command cycle: it sends one command per 100 ms tick
// and asks for the receiver's status on the tick after the queue ran empty.

#include "database/scanwindow/kivo_profile.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "platform/gui/kivo_application.h"
#include "platform/serial/serial_line.h"
#include "shell/bases/k4_radio_messages.h"
#include "shell/radio/bench/r8b_bench_radio.h"
#include "shell/radio/kivo_radio.h"
#include "drivers/host/radio_serial.h"
#include "tests/support/bench_support.h"
#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QMainWindow>

#include <cstdio>

using namespace kivo::radio;
using kivo::scan::TK4ScanContainer;
using kivo::scanwindow::TProfile;
using kivo::scanwindow::TScanRadios;

namespace {

constexpr int kSteps = 20;            // a profile of 21 channels

// The scan window's radios: Radio 1 alone, the R8B's radio window.
class OneRadio final : public TScanRadios {
public:
    explicit OneRadio(TRadio& radio)
        : radio_(radio)
    {
        connect(&radio.connection(), &TRadioConnection::frequencyReported, this,
                [this](int hz) { emit frequencyReported(1, hz); });
        connect(&radio.connection(), &TRadioConnection::signalLevel, this,
                [this](int level) { emit signalReported(1, level); });
    }
    bool IsOpen(int slot) const override { return slot == 1; }
    std::int32_t Frequency(int slot) const override { return slot == 1 ? radio_.GetFrequency() : 0; }
    std::int32_t Mode(int slot) const override { return slot == 1 ? radio_.GetModeIndex() : 0; }
    int SignalLevel(int slot, int defaultLevel) const override { return slot == 1 ? radio_.LastSignalLevel() : defaultLevel; }
    void Tune(int slot, std::int32_t hz, std::int32_t mode) override
    {
        if (slot == 1)
            radio_.Tune(hz, mode, false);
    }
    void Select(const kivo::shell::TTuneRec& rec) override { Tune(rec.Radio, rec.Frequency, rec.Mode); }

private:
    TRadio& radio_;
};

class Rig {
public:
    bool open()
    {
        if (const std::string why = kivo::bench::OpenR8BOnEmulator(emu_.device(), owner_, messages_, radio_); !why.empty())
            return fail(why.c_str());
        TRadioSerial* serial = radio_->connection().serialPort();
        QObject::connect(serial, &TRadioSerial::received, [this](const QByteArray& block) { bytes_ += block.size(); });
        QObject::connect(&serial->port(), &kivo::serial::SerialPort::bytesWritten, [this](qint64 n) { bytes_ += n; });

        radios_ = std::make_unique<OneRadio>(*radio_);
        window_ = std::make_unique<TProfile>(&owner_, *radios_, QDir::tempPath());
        TK4ScanContainer& scan = window_->container();
        scan.Clear();
        scan.SetKind(TK4ScanContainer::skProfile);
        scan.SetStartFrequency(9'500'000);
        scan.SetStep(5000);
        scan.SetProfileCount(kSteps);
        scan.SetProfileMode(kivo::drivers::gmAM);
        scan.SetRepeat(false);
        scan.BuildProfile();
        return true;
    }

    struct Sweep {
        double seconds = 0;
        double wireSeconds = 0;
    };

    // One sweep of the profile from its first channel to its last; false when it did not end.
    bool sweep(Sweep& s)
    {
        bytes_ = 0;
        QElapsedTimer clock;
        clock.start();
        window_->acStartExecute();
        if (!kivo::test::waitUntil([this] { return !window_->container().Scanning(); }, 60000))
            return false;
        s.seconds = clock.nsecsElapsed() / 1e9;
        s.wireSeconds = kivo::bench::WireSeconds(bytes_);
        return true;
    }

    void close()
    {
        window_.reset();
        radios_.reset();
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
        std::fprintf(stderr, "scan_window_bench: %s\n", why);
        return false;
    }

    kivo::rxemu::testing::EmulatorProcess emu_{QStringLiteral("rxemu_r8"),
        {QStringLiteral("--model"), QStringLiteral("r8b"), QStringLiteral("--stations"), QStringLiteral("9505:200")}};
    QMainWindow owner_;
    TRadioMessages messages_;
    QPointer<TRadio> radio_;
    std::unique_ptr<OneRadio> radios_;
    std::unique_ptr<TProfile> window_;
    qint64 bytes_ = 0;
};

Rig* g_rig = nullptr;

void BM_ProfileSweepOnR8B(benchmark::State& state)
{
    double seconds = 0, wire = 0;
    for (auto _ : state) {
        Rig::Sweep s;
        if (!g_rig->sweep(s)) {
            state.SkipWithError("the sweep did not end");
            break;
        }
        state.SetIterationTime(s.seconds);
        seconds += s.seconds;
        wire += s.wireSeconds;
    }
    if (seconds <= 0 || wire <= 0)
        return;
    const double channels = double(kSteps + 1) * double(state.iterations());
    state.counters["channels_per_s"] = channels / seconds;
    state.counters["wire_bound_per_s"] = channels / wire;
    state.counters["of_wire_bound"] = wire / seconds;
}
BENCHMARK(BM_ProfileSweepOnR8B)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    kivo::bench::TBenchHome home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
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
