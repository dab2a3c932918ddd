// The filter chain of the audio window on mono audio at 11,025 Hz, 16 bits: the samples become
// doubles, go through the 50-tap band-pass and the LMS filter one by one, and are rounded back,
// as the filter stage does it, in memory. Set beside sox, process against process on the same
// WAV file, by tools/wavfilter's wavfilter_bench: a program's start and its file reading and
// writing belong to both sides or to neither.
//
// The counter "s_per_audio_s" is processing seconds per second of audio (lower is faster).
//
//   ninja -C build/rel dsx_bench && build/rel/bench/dsx_bench

#include "dsx/kivo4dsx.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 11025;
constexpr int kBufferSamples = 1024; // a 2048-byte capture buffer
constexpr int kSeconds = 10;

// Ten seconds of a voice-like mix: two tones in noise.
std::vector<std::int16_t> testAudio()
{
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0, 1500);
    std::vector<std::int16_t> samples(kRate * kSeconds);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / kRate;
        const double v = 6000 * std::sin(2 * std::numbers::pi * 700 * t) + 3000 * std::sin(2 * std::numbers::pi * 1800 * t)
            + noise(random);
        samples[i] = std::int16_t(std::lround(std::clamp(v, -32768.0, 32767.0)));
    }
    return samples;
}

class FilterChain {
public:
    FilterChain(int depth, bool lms)
        : lms_(lms)
    {
        double taps[50];
        nspdFirBandpass(300.0 / kRate, 3000.0 / kRate, taps, 50, NSP_WinHamming, 1);
        nspdFirInit(taps, 50, nullptr, &fir_);
        lmsTaps_.assign(512, 0.0);
        dly_.assign(8192, 0.0);
        nspdLmslInit(NSP_LmsDefault, lmsTaps_.data(), depth * 25, float(0.5 * 5e-13), 1e-5f, 1, &tapSt_);
        nspdLmslInitDlyl(&tapSt_, dly_.data(), 1, &dlySt_);
    }

    void process(std::int16_t* samples, int count)
    {
        for (int i = 0; i < count; ++i)
            work_[i] = samples[i];
        nspdbFir(&fir_, work_, work_, count);
        if (lms_) {
            for (int i = 0; i < count; ++i) {
                const double x = work_[i];
                const double y = nspdLmsl(&tapSt_, &dlySt_, x, err_);
                err_ = x - y;
                work_[i] = y;
            }
        }
        for (int i = 0; i < count; ++i)
            samples[i] = std::int16_t(std::clamp(std::lround(work_[i]), -32768L, 32767L));
    }

private:
    bool lms_;
    NSPFirState fir_;
    NSPLmsTapState tapSt_;
    NSPLmsDlyState dlySt_;
    std::vector<double> lmsTaps_, dly_;
    double err_ = 0;
    double work_[8192];
};

void perAudioSecond(benchmark::State& state, double audioSeconds)
{
    state.counters["s_per_audio_s"] = benchmark::Counter(double(state.iterations()) * audioSeconds,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Band-pass only (arg 0), or band-pass and the LMS filter of depth 1 or 10 (25 or 250 taps).
void BM_FilterChain(benchmark::State& state)
{
    const std::vector<std::int16_t> audio = testAudio();
    const int depth = int(state.range(0));
    FilterChain chain(std::max(depth, 1), depth > 0);
    std::vector<std::int16_t> buffer(kBufferSamples);
    for (auto _ : state) {
        for (std::size_t at = 0; at + kBufferSamples <= audio.size(); at += kBufferSamples) {
            std::copy_n(audio.begin() + std::ptrdiff_t(at), kBufferSamples, buffer.begin());
            chain.process(buffer.data(), kBufferSamples);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    perAudioSecond(state, double(audio.size() / kBufferSamples * kBufferSamples) / kRate);
}
BENCHMARK(BM_FilterChain)->Arg(0)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
