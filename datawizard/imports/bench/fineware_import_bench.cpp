// Rows per second of the Fineware import: 5,000 station records of ten frequencies each
// (50,000 rows), written once per run by shapelib, imported into a new database per iteration.

#include "datawizard/imports/fineware_import.h"
#include "datawizard/imports/tests/list_fixtures.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace kivo::dsi;
using namespace kivo::dsi::fixtures;

// 5000 records of 10 slots each give the 50,000 rows.
constexpr int kRecords = 5000;

void BM_ImportFineware(benchmark::State& state)
{
    QTemporaryDir dir;
    QList<FinewareRecordValues> records;
    // The records are built in memory once and written once, outside the timed loop.
    for (int i = 0; i < kRecords; ++i) {
        FinewareRecordValues r;
        r.id = "Station " + std::to_string(i);
        r.start = "0930";
        r.end = "1030";
        r.abbr = "D";
        r.lang = "German";
        r.country = "Germany";
        r.notes = "via relay";
        r.target = "EU/NA";
        for (int s = 0; s < 10; ++s)
            r.slot[std::size_t(s)] = {std::to_string(2300 + (i * 37 + s * 1013) % 27000) + ".00", "Site, Region",
                                      s % 2 ? "U" : "A", "270", "100"};
        records << r;
    }
    const TImportRequest request{dir.filePath("swupdate.dbf"), dir.filePath("fineware.db")};
    // Without a source table there is nothing to time, so the whole benchmark is skipped.
    if (!WriteFinewareTable(request.sourcePath, records)) {
        state.SkipWithError("the source table could not be written");
        return;
    }
    // Rows are summed from each result rather than assumed. The "rows" counter is then the average
    // written per iteration.
    qint64 rows = 0;
    for (auto _ : state) {
        TSilentImportProgress progress;
        const TImportResult result = ImportFineware(request, progress);
        if (!result.completed) {
            state.SkipWithError(result.error.toStdString().c_str());
            return;
        }
        rows += result.rowsWritten;
    }
    state.SetItemsProcessed(rows);
    state.counters["rows"] = double(rows) / double(state.iterations());
}
// Wall-clock time is reported, so time spent waiting on file I/O is included.
BENCHMARK(BM_ImportFineware)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
