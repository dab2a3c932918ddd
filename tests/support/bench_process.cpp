/*
 * Runs Google Benchmark programs and measures what child programs cost. RunChild spawns a program
 * with a given environment, waits for it up to a time limit, and turns the kernel's resource usage
 * at its end into a TChildUsage. EnvironmentWith builds such an environment from this process's
 * own. RunPairs calls back at each benchmark iteration to run a measured and a reference child,
 * and sums their costs. The usage comes from wait4, so it is known only once the child has ended
 * and been reaped.
 */
#include "tests/support/bench_process.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX's list of this process's "NAME=value" strings, ended by a null pointer, which
// EnvironmentWith walks.
extern char** environ;

namespace kivo::bench {

int RunBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Flags that Initialize did not consume end the program with 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string_view>& dropped, std::vector<std::string> added)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view var = *e;
        bool drop = false;
        // Each variable is tested against every prefix; substr stops at the variable's end, so a
        // variable shorter than a prefix never matches it. With "XDG_", "XDG_RUNTIME_DIR=/run/x"
        // is dropped and "MY_XDG=1" is kept.
        for (const std::string_view prefix : dropped)
            drop = drop || var.substr(0, prefix.size()) == prefix;
        if (!drop)
            env.emplace_back(var);
    }
    // The added variables follow the kept ones, moved out of the by-value argument.
    for (std::string& var : added)
        env.push_back(std::move(var));
    return env;
}

std::optional<TChildUsage> RunChild(std::vector<std::string> argv, std::vector<std::string> env, int expectedExit,
                                    std::chrono::milliseconds limit)
{
    // The pointers point into the strings of argv and env, which must stay unchanged until the
    // spawn; the closing null is the array end posix_spawn needs.
    const auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> out;
        for (std::string& t : texts)
            out.push_back(t.data());
        out.push_back(nullptr);
        return out;
    };
    std::vector<char*> args = pointers(argv);
    std::vector<char*> envp = pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's output and errors go to /dev/null so they do not mix with the benchmark report;
    // its standard input is inherited.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // args[0] is taken as a path with no PATH search; a nonzero result is an error number and
    // gives nothing.
    const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;

    // Waits for the child's end, as long as `limit`, on a descriptor that becomes readable then.
    int status = 0;
    rusage ru {};
    // A Linux process descriptor, called through syscall, that poll reports readable once the
    // child has ended.
    const int ended = int(::syscall(SYS_pidfd_open, pid, 0));
    if (ended >= 0) {
        pollfd end{ended, POLLIN, 0};
        int ready = 0;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // Each retry after a signal recomputes the time left from the fixed deadline, so
        // interruptions do not lengthen the wait; past the deadline the time is clamped to 0 and
        // poll returns at once.
        do {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            ready = ::poll(&end, 1, int(std::max<std::chrono::milliseconds::rep>(0, left.count())));
        } while (ready < 0 && errno == EINTR);
        ::close(ended);
        // 0 is a timeout and a negative result another poll error; in both cases the child is
        // killed.
        if (ready <= 0)
            ::kill(pid, SIGKILL);
        ::wait4(pid, &status, 0, &ru);
        if (ready <= 0)
            return std::nullopt;
    } else if (::wait4(pid, &status, 0, &ru) != pid) {
        return std::nullopt;
    }
    // A child ended by a signal, or with another exit status, counts as a failure; with
    // expectedExit 0, an exit of 1 gives nothing.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expectedExit)
        return std::nullopt;
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    // Processor time is user plus system time, e.g. 1.5 s + 0.25 s = 1.75 s; Linux reports
    // ru_maxrss in KiB, so 51200 becomes 50.0 MiB; faults are minor plus major.
    return TChildUsage{seconds(ru.ru_utime) + seconds(ru.ru_stime), double(ru.ru_maxrss) / 1024.0,
                       double(ru.ru_minflt + ru.ru_majflt)};
}

std::optional<TPairUsage>
RunPairs(benchmark::State& state,
         const std::function<std::pair<std::optional<TChildUsage>, std::optional<TChildUsage>>()>& runBoth)
{
    const auto add = [](TChildUsage& sum, const TChildUsage& one) {
        sum.cpuSeconds += one.cpuSeconds;
        sum.peakMiB += one.peakMiB;
        sum.pageFaults += one.pageFaults;
    };
    TPairUsage totals;
    // One call of runBoth per iteration; the first failure marks the benchmark skipped and returns
    // nothing, so the sums gathered so far are lost.
    for (auto _ : state) {
        const auto [measured, reference] = runBoth();
        if (!measured || !reference) {
            state.SkipWithError("a program did not start and end cleanly");
            return std::nullopt;
        }
        add(totals.measured, *measured);
        add(totals.reference, *reference);
        ++totals.runs;
        // Only a benchmark set to manual time takes this as the iteration's time.
        state.SetIterationTime(measured->cpuSeconds);
    }
    return totals;
}

} // namespace kivo::bench
