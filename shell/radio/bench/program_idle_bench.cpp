// What the main program costs while it sits idle with a receiver open: the main window as kivo4
// starts it, Radio 1 assigned to a Drake R8B emulated on a pseudo-terminal and opened with its
// command, then left alone while the driver polls the receiver.
//
// Each iteration is one window of watching (KIVO_IDLE_WINDOW_SECONDS, 60 by default) after the
// first contact and a settling time. KIVO_IDLE_FADING=n gives the receiver a fading signal, so
// that the signal meter has a new level to draw with every poll. It reads the processor time and
// the wake-ups of this process's threads (idle_sample.h) and counts the bytes written to the
// receiver: the poll cycle's commands a second, which stay what the driver's cycle sets whatever
// the wake-ups do. idle_floor_bench measures the same wake-ups without the program's work.
//
// One window a run, released between runs, as the shared benchmark cores want it:
//   flock /tmp/bench.lock taskset -c 6,7 dbus-run-session -- build/rel/bench/program_idle_bench
// or several in one run: --benchmark_repetitions=7 (medians and quartiles follow).

#include "drivers/host/cat_common.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "platform/gui/kivo_application.h"
#include "platform/serial/serial_line.h"
#include "shell/main/k4_main.h"
#include "shell/radio/KivoMeter.h"
#include "shell/radio/bench/idle_sample.h"
#include "shell/radio/kivo_radio.h"
#include "shell/radio/kivo_radio_command.h"
#include "drivers/host/radio_serial.h"
#include "tests/support/bench_support.h"
#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

using namespace kivo::radio;
using namespace kivo::bench::idle;

namespace {

// After the first contact: its reads done, the meter's trace across (KIVO_IDLE_SETTLE_MS).
int settleMs()
{
    const char* s = std::getenv("KIVO_IDLE_SETTLE_MS");
    return s ? std::atoi(s) : 40'000;
}

// Counts the paints of the signal meters (the radio window's large display). It watches the
// meters alone, so that the program's other events do not pass through it.
class MeterPaints : public QObject {
public:
    MeterPaints()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            for (ThvKivoMeter* meter : window->findChildren<ThvKivoMeter*>())
                meter->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// The R8B, with a fading signal when KIVO_IDLE_FADING gives its depth in raw units (each
// reading that much below the one before, the fourth back at the full reading): the levels
// shown change with every poll, as a station on the air does.
QStringList emulatorArguments()
{
    QStringList args {QStringLiteral("--model"), QStringLiteral("r8b")};
    if (const QString fading = qEnvironmentVariable("KIVO_IDLE_FADING"); !fading.isEmpty())
        args << QStringLiteral("--fading") << fading;
    return args;
}

// The main window with Radio 1 open on its emulator, made once for all iterations.
class Program {
public:
    bool open()
    {
        const QString device = emu_.device();
        if (device.isEmpty())
            return fail("the emulator gave no terminal");
        if (kivo::test::runBuiltProgram("kivo4regsvr", {"-q", kivo::test::programFolder() + "/kivo_r8ab.so"}) != 0)
            return fail("the R8 driver could not be registered");
        const TReceiverEntry r8b {"R8B", kivo::drivers::r8ab::CLSID_KivoR8AB, "", 1};
        WriteInstalledReceiver(r8b);
        WriteReceiverEntry(AssignedRadioKey(1), r8b);
        WriteReceiverEntry(AssignedRadioKey(2), {"*None", QUuid(), "", 0});
        kivo::serial::setDevicePathForPort(1, device);
        main_ = std::make_unique<TKIVO4MF>(QStringList {QStringLiteral("kivo4")});
        InstallRadioCommands(*main_);
        if (!kivo::test::waitUntil([this] { return main_->startupCompleted(); }, 30'000))
            return fail("the main window did not start");
        // The R8's options on its first connect are taken as they come.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->accept();
        });
        answer.start(50);
        main_->acRadio1()->trigger();
        if (!kivo::test::waitUntil([this] { return radio() && radio()->connection().connected(); }, 30'000))
            return fail("no first contact");
        answer.stop();
        TRadioSerial* serial = radio()->connection().serialPort();
        if (!serial)
            return fail("the radio has no serial port");
        QObject::connect(&serial->port(), &kivo::serial::SerialPort::bytesWritten, [this](qint64 n) { written_ += n; });
        return true;
    }

    TRadio* radio() const { return OpenRadio(*main_, 1); }
    qint64 written() const { return written_; }

    void close()
    {
        if (main_)
            main_->close();
        main_.reset();
        emu_.stop();
    }

private:
    bool fail(const char* why)
    {
        std::fprintf(stderr, "program_idle_bench: %s\n", why);
        return false;
    }

    kivo::rxemu::testing::EmulatorProcess emu_ {QStringLiteral("rxemu_r8"), emulatorArguments()};
    std::unique_ptr<TKIVO4MF> main_;
    qint64 written_ = 0;
};

Program* g_program = nullptr;

// The program left alone: the share of one core it takes, its threads' wake-ups a second (all,
// and the GUI thread's), and the bytes a second written to the receiver.
void BM_ProgramWithRadioIdle(benchmark::State& state)
{
    static bool settled = false;
    if (!settled) {
        idleFor(settleMs());
        settled = true;
    }
    const int seconds = windowSeconds();
    if (!g_program->radio()) {
        state.SkipWithError("the radio window is not open");
        return;
    }
    Totals totals;
    double written = 0;
    double meterPaints = 0;
    for (auto _ : state) {
        const qint64 writtenBefore = g_program->written();
        const MeterPaints paints;
        const Sample first = sample();
        idleFor(seconds * 1000);
        const Sample last = sample();
        meterPaints += paints.count;
        totals.add(state, first, last, seconds);
        written += double(g_program->written() - writtenBefore);
    }
    totals.report(state, {{"bytes_written_per_s", written}, {"meter_paints_per_s", meterPaints}});
}
BENCHMARK(BM_ProgramWithRadioIdle)->Apply(idleWindows);

} // namespace

int main(int argc, char** argv)
{
    kivo::bench::TBenchHome home;
    kivo::KivoApplication app(argc, argv);
    kivo::bench::NameTheSuite();
    Program program;
    if (!program.open())
        return 1;
    g_program = &program;
    const int ran = kivo::bench::RunBenchmarks(argc, argv);
    program.close();
    return ran;
}
