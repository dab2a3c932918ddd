// What a first run's look at the sound devices costs on this computer's ALSA: the first
// capture device, the first playback device and a mixer probe of that capture device, asked
// one query at a time (each lists the devices afresh) and through one look-up (the devices
// listed once for all three). ALSA's configuration is loaded once per process, before the
// timing, as a program loads it once. The mixer probe puts back the source it changed.
//   build/release/bench/wave_bench

#include "platform/wave/audio_devices.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <exception>

using namespace kivo::wave;

namespace {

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

} // namespace

int main(int argc, char** argv)
{
    // The device numbers are kept in the settings: a home of its own, not the user's.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit().constData(), 1);
    makeSystemAudioDevices()->firstWaveInDevice();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
