#pragma once

// How the idle benchmarks read what this process costs while it sits still: from /proc, the
// processor time of all its threads (schedstat, in nanoseconds) and their voluntary context
// switches (each one a wake-up of a thread that slept), in all and for the GUI thread alone.
// Wake-ups do not depend on how busy the machine is; the processor time does, a little.

#include <QByteArray>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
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

} // namespace kivo::bench::idle
