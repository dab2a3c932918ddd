// Exports of a 100,000-row generated table, all fields, to CSV and to an Excel workbook: the
// rows read from the table, written in the format and renamed into place. Reported as rows per
// second (items_per_second).
//
// Set KIVO_BENCH_DB to a table made by kivo_dbgen to use it; otherwise one is made first (in a
// temporary folder, which takes a while).

#include "database/export/export_file.h"
#include "tools/dbgen/testing/bench_table.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kivo::database;

namespace {

constexpr int kRows = 100000;

QString& tablePath()
{
    static QString path;
    return path;
}

QString& outputFolder()
{
    static QString folder;
    return folder;
}

void BM_ExportAllRows(benchmark::State& state)
{
    const auto format = TExportFormat(state.range(0));
    state.SetLabel(ExportFormatName(format).toStdString());
    kivo::kdb::Table table;
    table.open(tablePath(), kivo::kdb::OpenMode::ReadOnly);
    QList<TExportField> fields;
    for (const kivo::kdb::FieldDef& def : table.fieldDefs())
        if (def.name != QLatin1String("UNIQUE"))
            fields << TExportField{def.name, {}};
    const QString path = ExportFileName(outputFolder() + QStringLiteral("/rows"), format);
    int rows = 0;
    for (auto _ : state) {
        TTableExportSource source(table, fields);
        rows = source.rowCount();
        benchmark::DoNotOptimize(ExportToFile(source, format, {}, path));
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ExportAllRows)
    ->Arg(int(TExportFormat::Csv))
    ->Arg(int(TExportFormat::Excel))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    outputFolder() = dir.path();
    tablePath() = kivo::tools::testing::BenchTable(dir.path(), kRows);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
