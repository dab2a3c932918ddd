// What the network companion costs while it sits idle: kivo4net started offscreen, each in a
// session bus and a home folder of its own, with the settings of a user whose report is fresh
// (nothing due for hours) and the overlay on with seconds, then left alone.
//
// Each iteration watches the running companion over one window of kWindowSeconds and reads,
// from /proc, the processor time of all its threads (schedstat, in nanoseconds), their context
// switches (each one a wake-up of a thread that slept, or a preemption) and its read and write
// system calls. Wake-ups and system calls do not depend on how busy the machine is; the
// processor time does, a little.
//
// KIVO_NET_PROGRAM names another kivo4net to measure instead of this build's; KIVO_NET_COMPARE
// names a second kivo4net (an older build, say): both then run from the start, each watched in
// turn while the other is stopped, window after window, so that both meet the same load.
// Run it in a D-Bus session (each companion gets its own session bus besides):
//   taskset -c 6,7 dbus-run-session -- build/release/bench/net_idle_bench
//   KIVO_NET_COMPARE=/path/to/other/kivo4net taskset -c 6,7 dbus-run-session -- build/release/bench/net_idle_bench

#include "netcompanion/core/kivonet_config.h"
#include "netcompanion/core/kivonet_settings.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWindowSeconds = 20;
constexpr auto kSettle = 15s; // after the start: the window is shown and the first ticks ran
constexpr auto kResumeSettle = 3s; // after a pause: the tick it missed has run

std::string readWhole(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One reading of a process's counters.
struct Sample {
    double cpuNs = 0;
    double switches = 0;
    double syscalls = 0;
};

Sample sample(pid_t pid)
{
    Sample s;
    const std::string base = "/proc/" + std::to_string(pid);
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(base + "/task", ec)) {
        std::istringstream sched(readWhole(task.path().string() + "/schedstat"));
        double run = 0;
        sched >> run;
        s.cpuNs += run;
        std::istringstream status(readWhole(task.path().string() + "/status"));
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                s.switches += std::stod(line.substr(line.find(':') + 1));
        }
    }
    std::istringstream io(readWhole(base + "/io"));
    for (std::string line; std::getline(io, line);) {
        if (line.rfind("syscr:", 0) == 0 || line.rfind("syscw:", 0) == 0)
            s.syscalls += std::stod(line.substr(line.find(':') + 1));
    }
    return s;
}

// The children of `pid` (from every thread's list).
std::vector<pid_t> children(pid_t pid)
{
    std::vector<pid_t> result;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::istringstream list(readWhole(task.path().string() + "/children"));
        for (pid_t child; list >> child;)
            result.push_back(child);
    }
    return result;
}

std::string commOf(pid_t pid)
{
    std::string comm = readWhole("/proc/" + std::to_string(pid) + "/comm");
    while (!comm.empty() && (comm.back() == '\n'))
        comm.pop_back();
    return comm;
}

// A user whose report was updated a few minutes ago: nothing is due for hours.
void seedUserFolder(const std::string& home)
{
    const QString folder = QString::fromStdString(home) + QStringLiteral("/.local/share/Halvex/Kivo4/");
    QDir().mkpath(folder);
    kivo::net::TKivoNetConfigRec rec;
    rec.ShowOnDesktop = true;
    rec.ShowSeconds = true;
    rec.setLastPropagationUpdateUtc(QDateTime::currentDateTimeUtc().addSecs(-300));
    kivo::net::WriteSettings(folder, rec);
    QFile report(folder + QStringLiteral("propagation.txt"));
    if (report.open(QIODevice::WriteOnly)) {
        report.write("KIVO Propagation Report\n"
                     "\n"
                     "Solar Flux: 152  90 Day Mean: 148  K Index: 2\n"
                     "\n"
                     "Geomagnetic field was quiet to unsettled.\n"
                     "Solar activity was low; no flares of note.\n"
                     "Expect quiet conditions for the next 24 hours.\n"
                     "HF conditions fair to good on the higher bands.\n"
                     "\n");
    }
}

// One companion, started in a home folder and a session bus of its own, ended with SIGTERM.
class Companion {
public:
    explicit Companion(std::string program)
        : program_(std::move(program))
    {
        std::string pattern = (fs::temp_directory_path() / "kivo-netidle-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            home_ = pattern;
        fs::create_directories(home_ + "/run");
        ::chmod((home_ + "/run").c_str(), 0700);
        seedUserFolder(home_);
    }
    ~Companion()
    {
        if (session_ > 0) {
            if (pid_ > 0)
                ::kill(pid_, SIGTERM);
            int status = 0;
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            while (::waitpid(session_, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    ::kill(session_, SIGKILL);
                    ::waitpid(session_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(20ms);
            }
        }
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }
    Companion(const Companion&) = delete;
    Companion& operator=(const Companion&) = delete;

    // Starts it; false when it could not be found running within 30 seconds.
    bool start()
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string var = *e;
            if (var.rfind("HOME=", 0) == 0 || var.rfind("XDG_", 0) == 0 || var.rfind("QT_QPA_PLATFORM=", 0) == 0
                || var.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0)
                continue;
            env.push_back(var);
        }
        env.push_back("HOME=" + home_);
        env.push_back("XDG_CONFIG_HOME=" + home_ + "/.config");
        env.push_back("XDG_DATA_HOME=" + home_ + "/.local/share");
        env.push_back("XDG_CACHE_HOME=" + home_ + "/.cache");
        env.push_back("XDG_RUNTIME_DIR=" + home_ + "/run");
        env.push_back("QT_QPA_PLATFORM=offscreen");
        std::vector<char*> envp;
        for (std::string& v : env)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string session = "dbus-run-session";
        std::string separator = "--";
        std::string program = program_;
        char* argv[] = {session.data(), separator.data(), program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = ::posix_spawnp(&session_, "dbus-run-session", &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            session_ = 0;
            return false;
        }
        const std::string name = fs::path(program_).filename().string().substr(0, 15);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            for (pid_t child : children(session_))
                if (commOf(child) == name)
                    pid_ = child;
            if (pid_ > 0)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    bool running() const { return pid_ > 0 && ::kill(pid_, 0) == 0; }
    void pause() { ::kill(pid_, SIGSTOP); }
    void resume() { ::kill(pid_, SIGCONT); }
    pid_t pid() const { return pid_; }

private:
    std::string program_;
    std::string home_;
    pid_t session_ = 0;
    pid_t pid_ = 0;
};

struct Totals {
    Sample sum;
    double seconds = 0;

    void add(const Sample& before, const Sample& after, double s)
    {
        sum.cpuNs += after.cpuNs - before.cpuNs;
        sum.switches += after.switches - before.switches;
        sum.syscalls += after.syscalls - before.syscalls;
        seconds += s;
    }
    void report(benchmark::State& state, const std::string& prefix) const
    {
        if (seconds <= 0)
            return;
        state.counters[prefix + "cpu_percent"] = 100.0 * sum.cpuNs / 1e9 / seconds;
        state.counters[prefix + "wakeups_per_s"] = sum.switches / seconds;
        state.counters[prefix + "syscalls_per_s"] = sum.syscalls / seconds;
    }
};

void BM_NetCompanionIdle(benchmark::State& state)
{
    std::vector<std::unique_ptr<Companion>> companions;
    const char* program = std::getenv("KIVO_NET_PROGRAM");
    companions.push_back(std::make_unique<Companion>(program && *program ? program : KIVO_NET_PROGRAM));
    if (const char* other = std::getenv("KIVO_NET_COMPARE"); other && *other)
        companions.push_back(std::make_unique<Companion>(other));
    for (auto& c : companions) {
        if (!c->start()) {
            state.SkipWithError("a companion did not start");
            return;
        }
    }
    std::this_thread::sleep_for(kSettle);
    // With two, each is watched alone while the other is stopped: their ticks fall on the same
    // second boundaries, and the second to run would find the libraries' code warm.
    const bool alone = companions.size() > 1;
    if (alone)
        for (auto& c : companions)
            c->pause();
    std::vector<Totals> totals(companions.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < companions.size(); ++i) {
            Companion& c = *companions[i];
            if (alone) {
                c.resume();
                std::this_thread::sleep_for(kResumeSettle);
            }
            const Sample first = sample(c.pid());
            const auto begun = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(kWindowSeconds));
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
            if (!c.running()) {
                state.SkipWithError("a companion ended while it was watched");
                return;
            }
            const Sample last = sample(c.pid());
            if (alone)
                c.pause();
            if (i == 0)
                state.SetIterationTime((last.cpuNs - first.cpuNs) / 1e9);
            totals[i].add(first, last, seconds);
        }
    }
    if (alone)
        for (auto& c : companions)
            c->resume();
    totals[0].report(state, "");
    if (totals.size() > 1)
        totals[1].report(state, "compare_");
}
BENCHMARK(BM_NetCompanionIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace

BENCHMARK_MAIN();
