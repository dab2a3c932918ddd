// The audio window's band-pass against sox's, process against process on the same file: ten
// minutes of 16-bit mono noise, 300-3000 Hz, at 8,000 and 44,100 samples a second.
//
//   kivo_wavfilter in.wav out.wav 300 3000        sox in.wav out.wav sinc 300-3000
//
// Each iteration runs both once, kivo_wavfilter first, and takes each one's processor time (user
// and system) as the system reports it when the process ends. The counters give the means, the
// ratio of the sums, and the median and quartiles of the per-pair ratios. Run it on quiet,
// pinned cores:
//   taskset -c 6,7 build/rel/bench/wavfilter_bench

#include "tests/support/bench_process.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kSeconds = 600;

double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    const double at = q * double(v.size() - 1);
    const std::size_t lo = std::size_t(at);
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (at - double(lo));
}

void BM_BandPassAgainstSox(benchmark::State& state)
{
    const int rate = int(state.range(0));
    const fs::path folder = fs::temp_directory_path() / ("kivo_wavfilter_bench_" + std::to_string(rate));
    fs::create_directories(folder);
    const std::string in = (folder / "in.wav").string();
    const std::string make = "sox -q -n -r " + std::to_string(rate) + " -b 16 -c 1 '" + in + "' synth "
        + std::to_string(kSeconds) + " whitenoise vol 0.3 synth sine mix 700";
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("sox cannot make the input file");
        return;
    }
    const auto env = kivo::bench::EnvironmentWith({}, {});
    std::vector<double> ratios;
    const auto totals = kivo::bench::RunPairs(state, [&] {
        auto ours = kivo::bench::RunChild({KIVO_WAVFILTER, in, (folder / "ours.wav").string(), "300", "3000"}, env);
        auto sox = kivo::bench::RunChild({"/usr/bin/sox", "-q", in, (folder / "sox.wav").string(), "sinc", "300-3000"}, env);
        if (ours && sox && sox->cpuSeconds > 0)
            ratios.push_back(ours->cpuSeconds / sox->cpuSeconds);
        return std::pair {std::move(ours), std::move(sox)};
    });
    fs::remove_all(folder);
    if (!totals || ratios.empty())
        return;
    state.counters["kivo_cpu_s"] = totals->mean(totals->measured.cpuSeconds);
    state.counters["sox_cpu_s"] = totals->mean(totals->reference.cpuSeconds);
    state.counters["ratio_of_sums"] = totals->cpuRatio();
    state.counters["ratio_q1"] = quantile(ratios, 0.25);
    state.counters["ratio_median"] = quantile(ratios, 0.5);
    state.counters["ratio_q3"] = quantile(ratios, 0.75);
    state.counters["kivo_peak_MiB"] = totals->mean(totals->measured.peakMiB);
    state.counters["sox_peak_MiB"] = totals->mean(totals->reference.peakMiB);
}
BENCHMARK(BM_BandPassAgainstSox)->ArgName("rate")->Arg(8000)->Arg(44100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

int main(int argc, char** argv)
{
    return kivo::bench::RunBenchmarks(argc, argv);
}
