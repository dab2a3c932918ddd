// Rows per second of the custom import: a 50,000-row dBase station list (station, frequency,
// country, mode, the list's own number, date), written once per run by shapelib, copied into a
// new database with every field kept and an index on the station.

#include "datawizard/core/dsi_definitions.h"
#include "datawizard/imports/custom_import.h"
#include "datawizard/imports/tests/station_list_fixture.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>


namespace {

constexpr int kRows = 50000;

QString WriteDbf(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("bench.dbf"));
    kivo::dsi::fixtures::WriteStationList(path, kRows);
    return path;
}

void BM_CustomImportDbase(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString source = WriteDbf(dir);
    auto opening = kivo::dsi::OpenForeignTable(source);
    kivo::dsi::TSourceDefinition made = kivo::dsi::DefinitionFromSource(*opening.table);
    made.definition.Fields[0].IndexFields = QStringLiteral("STATION;FREQ");
    const kivo::dsi::TCustomImport job{made.definition, made.sourceFields, {}};
    const QString target = dir.filePath(QStringLiteral("new.db"));
    for (auto _ : state) {
        kivo::dsi::TSilentImportProgress progress;
        const kivo::dsi::TImportResult result = kivo::dsi::ImportCustomTable({source, target}, job, progress);
        if (!result.completed || result.rowsWritten != kRows) {
            state.SkipWithError(result.error.toLocal8Bit().constData());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

} // namespace

BENCHMARK(BM_CustomImportDbase)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
