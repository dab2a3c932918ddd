// What a first run's look at the sound devices costs on this computer's ALSA: the first
// capture device, the first playback device and a mixer probe of that capture device.
//
//   BM_FirstRunSingleQueries, BM_FirstRunOneLookUp: asked one query at a time (each lists the
//     devices afresh) and through one look-up (the devices listed once for all three), in this
//     process, where ALSA's configuration was loaded before the timing.
//   BM_FirstLookUpInANewProcess: one look-up as a program's first start makes it, in a process
//     of its own that has not used ALSA yet: loading the library, its configuration and the
//     configuration's hooks (PulseAudio's loads libpulse) are part of it. The counters give the
//     processor time of such a process and of one that ends without looking (lookup_cpu_ms is
//     the difference), run alternately so that a busy machine weighs on both.
//
// The mixer probe puts back the source it changed.
//   build/release/bench/wave_bench

#include "platform/wave/audio_devices.h"
#include "tests/support/bench_process.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

using namespace kivo::wave;

namespace {

const char* const kLookUpChild = "--one-look-up";
const char* const kIdleChild = "--no-look-up";

void firstRunQueries(AudioDevices& devices)
{
    const std::optional<int> in = devices.firstWaveInDevice();
    benchmark::DoNotOptimize(devices.firstWaveOutDevice());
    try {
        benchmark::DoNotOptimize(devices.selectMixerSource(in.value_or(-1), MixerSource::Line));
    } catch (const std::exception&) {
        // No capture device or no mixer: the probe's answer on this computer.
    }
}

void BM_FirstRunSingleQueries(benchmark::State& state)
{
    const std::shared_ptr<AudioDevices> devices = makeSystemAudioDevices();
    for (auto _ : state)
        firstRunQueries(*devices);
}
BENCHMARK(BM_FirstRunSingleQueries)->Unit(benchmark::kMillisecond);

void BM_FirstRunOneLookUp(benchmark::State& state)
{
    const std::shared_ptr<AudioDevices> devices = makeSystemAudioDevices();
    for (auto _ : state)
        firstRunQueries(*devices->lookUp());
}
BENCHMARK(BM_FirstRunOneLookUp)->Unit(benchmark::kMillisecond);

// Runs this program with `argument` (and a home folder of its own, and nothing else of this
// process's environment) to its end; what it cost, or nothing when it failed.
std::optional<kivo::bench::TChildUsage> runChild(const char* argument)
{
    QTemporaryDir home;
    if (!home.isValid())
        return std::nullopt;
    const std::string folder = home.path().toStdString();
    return kivo::bench::RunChild({"/proc/self/exe", argument},
                                 {"HOME=" + folder, "XDG_CONFIG_HOME=" + folder + "/.config", "XDG_RUNTIME_DIR=" + folder});
}

void BM_FirstLookUpInANewProcess(benchmark::State& state)
{
    const auto totals = kivo::bench::RunPairs(state, [] { return std::pair{runChild(kLookUpChild), runChild(kIdleChild)}; });
    if (!totals)
        return;
    state.counters["process_cpu_ms"] = 1000 * totals->mean(totals->measured.cpuSeconds);
    state.counters["idle_process_cpu_ms"] = 1000 * totals->mean(totals->reference.cpuSeconds);
    state.counters["lookup_cpu_ms"] = 1000 * totals->mean(totals->measured.cpuSeconds - totals->reference.cpuSeconds);
}
BENCHMARK(BM_FirstLookUpInANewProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    // A child of BM_FirstLookUpInANewProcess: its home folder is set already.
    if (argc == 2 && std::strcmp(argv[1], kLookUpChild) == 0) {
        firstRunQueries(*makeSystemAudioDevices()->lookUp());
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], kIdleChild) == 0)
        return 0;

    // The device numbers are kept in the settings: a home of its own, not the user's.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit().constData(), 1);
    makeSystemAudioDevices()->firstWaveInDevice();

    return kivo::bench::RunBenchmarks(argc, argv);
}
