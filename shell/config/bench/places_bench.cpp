// What a first start spends on the places: the shipped list checked and copied to the user's
// file. As it ships (in the table's own order, written as it lies) and the same places in
// another order (a replaced list, or the list as it shipped before: sorted on the way). And the
// shipped list's copy once in a fresh process, as a first start makes it: there every buffer is
// memory the process has never touched, whose first touches a loop in one process hides.
//
//   build/release/bench/places_bench

#include "shell/config/k4_places.h"
#include "tests/support/bench_process.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QProcess>
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <vector>

using namespace kivo::shell;

namespace {

QByteArray shippedPlaces()
{
    QFile f(QStringLiteral(KIVO_SHIPPED_PLACES));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The places grouped by country, as the list shipped before it came in table order.
QByteArray byCountry(const QByteArray& places)
{
    std::vector<QByteArray> records;
    for (qsizetype at = 0; at + TPlaceRec::kSize <= places.size(); at += TPlaceRec::kSize)
        records.push_back(places.mid(at, TPlaceRec::kSize));
    std::stable_sort(records.begin(), records.end(),
                     [](const QByteArray& a, const QByteArray& b) { return a.mid(40) < b.mid(40); });
    QByteArray out;
    for (const QByteArray& r : records)
        out += r;
    return out;
}

void BM_FirstStartPlaces(benchmark::State& state)
{
    const QByteArray shipped = shippedPlaces();
    if (shipped.isEmpty()) {
        state.SkipWithError("no shipped places at " KIVO_SHIPPED_PLACES);
        return;
    }
    const QByteArray file = state.range(0) == 0 ? shipped : byCountry(shipped);
    QTemporaryDir folder;
    const QString dataFolder = folder.path() + QStringLiteral("/data/");
    const QString userFolder = folder.path() + QStringLiteral("/user/");
    QFile out(dataFolder + QLatin1String(TPlacesStore::DefaultFileName));
    if (!folder.isValid() || !QDir().mkpath(dataFolder) || !QDir().mkpath(userFolder) || !out.open(QIODevice::WriteOnly)
        || out.write(file) != file.size()) {
        state.SkipWithError("cannot set up the folders");
        return;
    }
    out.close();
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(userFolder + QLatin1String(TPlacesStore::UserFileName));
        state.ResumeTiming();
        TPlacesTable table;
        TPlacesStore(table, userFolder, dataFolder).LoadAtStart();
    }
    state.SetLabel(state.range(0) == 0 ? "as shipped, in table order" : "grouped by country, sorted on the way");
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_FirstStartPlaces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

double threadCpuSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

long minorFaults()
{
    rusage r {};
    ::getrusage(RUSAGE_THREAD, &r);
    return r.ru_minflt;
}

// The child of BM_FirstStartPlacesFreshProcess: one start's copy into `userFolder`; prints its
// CPU seconds and page faults.
int firstStartOnce(const QString& userFolder, const QString& dataFolder)
{
    TPlacesTable table;
    const double cpu = threadCpuSeconds();
    const long faults = minorFaults();
    TPlacesStore(table, userFolder, dataFolder).LoadAtStart();
    std::printf("%.9f %ld\n", threadCpuSeconds() - cpu, minorFaults() - faults);
    return 0;
}

void BM_FirstStartPlacesFreshProcess(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString userFolder = folder.path() + QStringLiteral("/user/");
    const QString dataFolder = QFileInfo(QStringLiteral(KIVO_SHIPPED_PLACES)).absolutePath() + QLatin1Char('/');
    if (!folder.isValid() || !QDir().mkpath(userFolder)) {
        state.SkipWithError("cannot set up the folders");
        return;
    }
    double faults = 0;
    for (auto _ : state) {
        QFile::remove(userFolder + QLatin1String(TPlacesStore::UserFileName));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-start-once"), userFolder, dataFolder});
        if (!child.waitForFinished(60000) || child.exitCode() != 0) {
            state.SkipWithError("the child failed");
            return;
        }
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        if (figures.size() != 2) {
            state.SkipWithError("the child said nothing");
            return;
        }
        state.SetIterationTime(figures[0].toDouble());
        faults += figures[1].toDouble();
    }
    state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
    state.SetLabel("CPU of the copy in the child");
}
BENCHMARK(BM_FirstStartPlacesFreshProcess)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--first-start-once") == 0)
        return firstStartOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QCoreApplication app(argc, argv);
    return kivo::bench::RunBenchmarks(argc, argv);
}
