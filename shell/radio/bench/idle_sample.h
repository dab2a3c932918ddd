#pragma once

// How the idle benchmarks read what this process costs while it sits still: from /proc, the
// processor time of all its threads (schedstat, in nanoseconds) and their voluntary context
// switches (each one a wake-up of a thread that slept), in all and for the GUI thread alone.
// Wake-ups do not depend on how busy the machine is; the processor time does, a little.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <unistd.h>
#include <vector>

namespace kivo::bench::idle {

inline QByteArray readWhole(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One reading of this process's threads.
struct Sample {
    double cpuNs = 0;
    double wakeups = 0;
    double guiWakeups = 0;
};

inline double voluntarySwitches(const QString& taskFolder)
{
    for (const QByteArray& line : readWhole(taskFolder + "/status").split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(int(sizeof("voluntary_ctxt_switches:")) - 1).trimmed().toDouble();
    return 0;
}

inline Sample sample()
{
    Sample s;
    const QString gui = QString::number(::getpid());
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = tasks.filePath(id);
        s.cpuNs += readWhole(folder + "/schedstat").split(' ').value(0).toDouble();
        const double w = voluntarySwitches(folder);
        s.wakeups += w;
        if (id == gui)
            s.guiWakeups += w;
    }
    return s;
}

// Lets the event loop run for `ms` milliseconds.
inline void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The length of one window of watching: KIVO_IDLE_WINDOW_SECONDS, 60 by default.
inline int windowSeconds()
{
    const char* s = std::getenv("KIVO_IDLE_WINDOW_SECONDS");
    const int n = s ? std::atoi(s) : 0;
    return n > 0 ? n : 60;
}

inline double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const double pos = q * double(v.size() - 1);
    const auto lo = static_cast<std::size_t>(pos);
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (pos - double(lo));
}

// What the watched windows of one benchmark cost together.
struct Totals {
    Sample sum;
    double seconds = 0;

    // One window from its first reading to its last; its processor time is the iteration's.
    void add(benchmark::State& state, const Sample& first, const Sample& last, int windowSeconds)
    {
        state.SetIterationTime((last.cpuNs - first.cpuNs) / 1e9);
        sum.cpuNs += last.cpuNs - first.cpuNs;
        sum.wakeups += last.wakeups - first.wakeups;
        sum.guiWakeups += last.guiWakeups - first.guiWakeups;
        seconds += windowSeconds;
    }

    // The counters every idle benchmark gives; `perSecond` adds its own, as counts to divide.
    void report(benchmark::State& state, std::initializer_list<std::pair<const char*, double>> perSecond = {}) const
    {
        if (seconds == 0)
            return;
        state.counters["cpu_percent"] = 100.0 * sum.cpuNs / 1e9 / seconds;
        state.counters["wakeups_per_s"] = sum.wakeups / seconds;
        state.counters["gui_wakeups_per_s"] = sum.guiWakeups / seconds;
        state.counters["us_per_wakeup"] = sum.wakeups > 0 ? sum.cpuNs / 1e3 / sum.wakeups : 0;
        for (const auto& [name, count] : perSecond)
            state.counters[name] = count / seconds;
    }
};

// How an idle benchmark runs (BENCHMARK(...)->Apply(idleWindows)): one window an iteration,
// timed by its processor time, with quartiles beside the median.
inline void idleWindows(benchmark::internal::Benchmark* b)
{
    b->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->ComputeStatistics("q1", [](const std::vector<double>& v) { return quantile(v, 0.25); })
        ->ComputeStatistics("q3", [](const std::vector<double>& v) { return quantile(v, 0.75); });
}

} // namespace kivo::bench::idle
