// What a first start spends on the places: the shipped list checked and copied to the user's
// file. As it ships (in the table's own order, written as it lies) and the same places in
// another order (a replaced list, or the list as it shipped before: sorted on the way).
//
//   build/release/bench/places_bench

#include "shell/config/k4_places.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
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

} // namespace

BENCHMARK_MAIN();
