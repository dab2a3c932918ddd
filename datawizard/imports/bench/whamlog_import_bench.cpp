// Rows per second of the WHAMLog import: a WHAMLOG.DAT of 50,000 station lines, written once
// per run from the column layout, imported into a new database per iteration.

#include "datawizard/imports/tests/list_fixtures.h"
#include "datawizard/imports/whamlog_import.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace kivo::dsi;
using namespace kivo::dsi::fixtures;

constexpr int kLines = 50000;

// Builds 50,000 CRLF-terminated lines in memory and writes them once; only the import runs per
// iteration.
void BM_ImportWHAMLog(benchmark::State& state)
{
    QTemporaryDir dir;
    QByteArray text;
    for (int i = 0; i < kLines; ++i) {
        // Frequencies run from 530 to 1700 (i = 1 gives 537), and each call sign "W" plus i is
        // distinct. The seventh value is "D" on every third line and "U" otherwise.
        const WhamValues v{QByteArray::number(530 + (i * 7) % 1171), "W" + QByteArray::number(i), "Springfield",
                           "IL", "US", QByteArray::number(250 + i % 50000), i % 3 ? "U" : "D", "N39 48",
                           "W089 39"};
        text += WhamLine(v) + "\r\n";
    }
    const TImportRequest request{dir.filePath("WHAMLOG.DAT"), dir.filePath("wham.db")};
    // Without a source file there is nothing to time, so the whole benchmark is skipped.
    if (!WriteFile(request.sourcePath, text)) {
        state.SkipWithError("the source file could not be written");
        return;
    }
    // Rows are summed from each result; the "rows" counter is the average written per iteration.
    qint64 rows = 0;
    for (auto _ : state) {
        TSilentImportProgress progress;
        const TImportResult result = ImportWHAMLog(request, progress);
        if (!result.completed) {
            state.SkipWithError(result.error.toStdString().c_str());
            return;
        }
        rows += result.rowsWritten;
    }
    state.SetItemsProcessed(rows);
    state.counters["rows"] = double(rows) / double(state.iterations());
}
// Wall-clock time is reported, so file I/O waits are included.
BENCHMARK(BM_ImportWHAMLog)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
