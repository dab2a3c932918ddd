// What a start of the main program costs beside the bare toolkit's: the reference program (a
// main window with ten menus, a status bar and a document area, startup_reference.cpp) and
// kivo4 are each started as a process, offscreen, with a home folder of their own, until the
// main window is up, and then end through their usual exit (kivo4 with KIVO4_EXIT_AFTER_START
// set). The processor time (user and system, of the process and the processes it waited for)
// and the peak resident memory come from wait4.
//
//   first start: an empty home folder every time (kivo4 registers its plug-ins, writes its
//                settings and seeds the user's places);
//   warm start:  the home folder of an earlier start.
//
// The reference's window is 800 x 600; the .../same_size cases give it kivo4's first size,
// 1024 x 700, so that both draw as many pixels.
//
// The two programs run alternately in one benchmark, so that a busy machine weighs on both;
// the counters give each one's figures and kivo4's ratio to the reference. KIVO4_PROGRAM
// names another kivo4 to measure (an older build, say). Run it in a D-Bus session:
//   dbus-run-session -- build/bench/bench/startup_bench

#include "tests/support/bench_process.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string kivo4Program()
{
    const char* other = std::getenv("KIVO4_PROGRAM");
    return other && *other ? other : KIVO4_PROGRAM;
}

// A fresh home folder under the system's temporary folder, removed with the object.
class Home {
public:
    Home()
    {
        std::string pattern = (fs::temp_directory_path() / "kivo-startup-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
        fs::create_directories(path_ + "/run");
        ::chmod((path_ + "/run").c_str(), 0700);
    }
    ~Home()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Runs `program` with `home` as its home folder to its end; nothing when it could not be
// started, did not end within two minutes, or ended with a failure.
std::optional<kivo::bench::TChildUsage> run(const std::string& program, const Home& home, const std::string& argument = {})
{
    std::vector<std::string> argv{program};
    if (!argument.empty())
        argv.push_back(argument);
    return kivo::bench::RunChild(
        std::move(argv), kivo::bench::EnvironmentWith({"HOME=", "XDG_", "QT_QPA_PLATFORM="},
                                                      {"HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.path() + "/.config",
                                                       "XDG_DATA_HOME=" + home.path() + "/.local/share",
                                                       "XDG_CACHE_HOME=" + home.path() + "/.cache",
                                                       "XDG_RUNTIME_DIR=" + home.path() + "/run", "QT_QPA_PLATFORM=offscreen",
                                                       "KIVO4_EXIT_AFTER_START=1"}));
}

// Starts kivo4 and the reference once each, in the home folders `homes` gives (fresh ones or
// the same every time) at each iteration, and reports their figures.
template <class Homes>
void measure(benchmark::State& state, Homes homes, const std::string& referenceSize)
{
    const std::string kivo4 = kivo4Program();
    const auto totals = kivo::bench::RunPairs(state, [&] {
        const auto [forReference, forKivo4] = homes();
        auto k = run(kivo4, *forKivo4);
        return std::pair{std::move(k), run(REFERENCE_PROGRAM, *forReference, referenceSize)};
    });
    if (!totals)
        return;
    state.counters["ref_cpu_s"] = totals->mean(totals->reference.cpuSeconds);
    state.counters["kivo4_cpu_s"] = totals->mean(totals->measured.cpuSeconds);
    state.counters["cpu_ratio"] = totals->cpuRatio();
    state.counters["ref_peak_MiB"] = totals->mean(totals->reference.peakMiB);
    state.counters["kivo4_peak_MiB"] = totals->mean(totals->measured.peakMiB);
    state.counters["mem_ratio"] = totals->reference.peakMiB > 0 ? totals->measured.peakMiB / totals->reference.peakMiB : 0;
}

// The reference's window size for a case: its own, or kivo4's first size.
std::string referenceSize(const benchmark::State& state)
{
    return state.range(0) ? "1024x700" : "";
}

void BM_FirstStart(benchmark::State& state)
{
    measure(state, [] { return std::pair{std::make_shared<Home>(), std::make_shared<Home>()}; }, referenceSize(state));
}
BENCHMARK(BM_FirstStart)->ArgName("same_size")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WarmStart(benchmark::State& state)
{
    const auto forReference = std::make_shared<Home>();
    const auto forKivo4 = std::make_shared<Home>();
    // The first starts, which make the home folders what a second start finds.
    if (!run(REFERENCE_PROGRAM, *forReference, referenceSize(state)) || !run(kivo4Program(), *forKivo4)) {
        state.SkipWithError("a program did not start and end cleanly");
        return;
    }
    measure(state, [&] { return std::pair{forReference, forKivo4}; }, referenceSize(state));
}
BENCHMARK(BM_WarmStart)->ArgName("same_size")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
