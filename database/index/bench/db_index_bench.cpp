// The pick lists and the time index of a 100,000-row generated table: the whole background scan
// (its own connection, every row read), building the lists and the index from rows already
// read, one on-air refresh, and the index lookups a grid paint makes.
//
// Set KIVO_BENCH_DB to a table made by kivo_dbgen to use it; otherwise one is made first (in a
// temporary folder, which takes a while).

#include "database/index/preset_scan.h"
#include "core/kivo4_common.h"
#include "tools/dbgen/testing/bench_table.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

using namespace kivo::database;

namespace {

constexpr int kRows = 100000;

QString& tablePath()
{
    static QString path;
    return path;
}

TDBScanLayout layout()
{
    kivo::kdb::Table table;
    table.open(tablePath(), kivo::kdb::OpenMode::ReadOnly);
    QStringList names;
    for (const kivo::kdb::FieldDef& f : table.fieldDefs())
        names << f.name;
    return ScanLayoutOf(kivo::tools::GeneratedDefinition(), names, {&kivo::ParseTimeHHMM, &kivo::FreqToHz});
}

const std::vector<kivo::kdb::Row>& allRows()
{
    static const std::vector<kivo::kdb::Row> rows = [] {
        kivo::kdb::Table table;
        table.open(tablePath(), kivo::kdb::OpenMode::ReadOnly);
        std::vector<kivo::kdb::Row> all;
        for (table.first(); !table.eof(); table.next())
            all.push_back(table.currentRow());
        return all;
    }();
    return rows;
}

TTimeIndex builtIndex()
{
    TTimeIndex index;
    const TDBScanLayout l = layout();
    index.SetCapacity(kRows + 1);
    for (const kivo::kdb::Row& row : allRows())
        PutRowInTimeIndex(index, l, row, true);
    return index;
}

// The whole scan as a window runs it: open, read every row, build, hand over.
void BM_PresetScan(benchmark::State& state)
{
    const TDBScanLayout l = layout();
    const TPickLists lists = PickListsOf(kivo::tools::GeneratedDefinition());
    for (auto _ : state) {
        TDBPresetScan scan(tablePath(), l, lists.EmptyCopy());
        scan.start();
        scan.wait();
        const TDBScanResult r = scan.takeResult();
        benchmark::DoNotOptimize(r.rowsRead);
        QCoreApplication::processEvents(); // the progress reports
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PresetScan)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading the rows alone, for comparison: the table layer's cursor over every row.
void BM_ReadEveryRow(benchmark::State& state)
{
    for (auto _ : state) {
        kivo::kdb::Table table;
        table.open(tablePath(), kivo::kdb::OpenMode::ReadOnly);
        int n = 0;
        for (table.first(); !table.eof(); table.next()) {
            benchmark::DoNotOptimize(table.currentRow());
            ++n;
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadEveryRow)->Unit(benchmark::kMillisecond);

// The pick lists of five fields from rows already read.
void BM_BuildPickLists(benchmark::State& state)
{
    const TDBScanLayout l = layout();
    const std::vector<kivo::kdb::Row>& rows = allRows();
    for (auto _ : state) {
        TPickLists lists = PickListsOf(kivo::tools::GeneratedDefinition());
        for (const kivo::kdb::Row& row : rows)
            AddRowToPickLists(lists, l, row);
        benchmark::DoNotOptimize(lists.Values(0).size());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BuildPickLists)->Unit(benchmark::kMillisecond);

// The time index from rows already read (times parsed, frequencies converted).
void BM_BuildTimeIndex(benchmark::State& state)
{
    allRows();
    for (auto _ : state) {
        TTimeIndex index = builtIndex();
        benchmark::DoNotOptimize(index.Count());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BuildTimeIndex)->Unit(benchmark::kMillisecond);

// One on-air refresh of every row, as each UTC minute runs it on the GUI thread.
void BM_RefreshOnAir(benchmark::State& state)
{
    TTimeIndex index = builtIndex();
    kivo::records::SystemTime now;
    now.dayOfWeek = 3;
    int minute = 0;
    for (auto _ : state) {
        now.hour = std::uint16_t(minute / 60 % 24);
        now.minute = std::uint16_t(minute % 60);
        index.RefreshOnAirFlags(now);
        benchmark::DoNotOptimize(index.OnAirByPosition(kRows / 2));
        minute += 7;
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RefreshOnAir)->Unit(benchmark::kMicrosecond);

// A page of 40 rows in key order (the grid in its primary order), then the same page again.
void BM_FindPageInKeyOrder(benchmark::State& state)
{
    TTimeIndex index = builtIndex();
    int first = 1;
    for (auto _ : state) {
        for (int repeat = 0; repeat < 2; ++repeat) {
            for (int key = first; key < first + 40; ++key)
                benchmark::DoNotOptimize(index.OnAirByKey(key));
        }
        first = first % (kRows - 100) + 997;
    }
}
BENCHMARK(BM_FindPageInKeyOrder)->Unit(benchmark::kMicrosecond);

// A page of 40 rows in another order (sorted by station): keys in no order.
void BM_FindPageInAnotherOrder(benchmark::State& state)
{
    TTimeIndex index = builtIndex();
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> key(1, kRows);
    for (auto _ : state) {
        for (int i = 0; i < 40; ++i)
            benchmark::DoNotOptimize(index.OnAirByKey(key(rng)));
    }
}
BENCHMARK(BM_FindPageInAnotherOrder)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    tablePath() = kivo::tools::testing::BenchTable(dir.path(), kRows);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
