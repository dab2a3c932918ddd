#pragma once

// What every benchmark program may share, without the toolkit: the run of the benchmarks, and a
// program run as a child process to measure what it cost (its processor time, peak memory and
// page faults, which the system reports when it ends).

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kivo::bench {

// Runs the benchmarks the command line selects (Google Benchmark's flags); 0 when they ran.
int RunBenchmarks(int& argc, char** argv);

// What a child process cost: its processor time (user and system, with the processes it waited
// for) in seconds, its peak resident memory in MiB and its page faults.
struct TChildUsage {
    double cpuSeconds = 0;
    double peakMiB = 0;
    double pageFaults = 0; // the same on a busy machine as on a quiet one
};

// This process's environment without the variables whose names start with one of `dropped`
// ("HOME=", "XDG_"), then `added` ("NAME=value" each).
std::vector<std::string> EnvironmentWith(const std::vector<std::string_view>& dropped, std::vector<std::string> added);

// Runs `argv` (argv[0]: the program's path) with the environment `env` ("NAME=value" each) to
// its end, its output going nowhere; nothing when it could not be started, did not end with the
// exit status `expectedExit`, or was still running after `limit` (it is killed then).
std::optional<TChildUsage> RunChild(std::vector<std::string> argv, std::vector<std::string> env, int expectedExit = 0,
                                    std::chrono::milliseconds limit = std::chrono::minutes(2));

// Two programs measured side by side: the sums of what each cost over the runs.
struct TPairUsage {
    TChildUsage measured;
    TChildUsage reference;
    int runs = 0;

    // The measured program's processor time over the reference's.
    double cpuRatio() const { return reference.cpuSeconds > 0 ? measured.cpuSeconds / reference.cpuSeconds : 0; }
    // A sum's mean over the runs.
    double mean(double sum) const { return runs > 0 ? sum / runs : 0; }
};

// At each iteration of `state` runs the two programs once each through `runBoth` (the measured
// one first, then the reference, alternately, so that a busy machine weighs on both) and adds up
// what each cost; the iteration's time is the measured one's processor time (for
// UseManualTime). Nothing, and the benchmark skipped with an error, when either did not end
// cleanly.
std::optional<TPairUsage>
RunPairs(benchmark::State& state,
         const std::function<std::pair<std::optional<TChildUsage>, std::optional<TChildUsage>>()>& runBoth);

} // namespace kivo::bench
