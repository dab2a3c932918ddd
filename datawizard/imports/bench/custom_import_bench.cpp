// Rows per second of the custom import: a 50,000-row dBase station list (station, frequency,
// country, mode, date), written once per run by shapelib, copied into a new database with every
// field kept and an index on the station.

#include "datawizard/core/dsi_definitions.h"
#include "datawizard/imports/custom_import.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <shapefil.h>

namespace {

constexpr int kRows = 50000;

QString WriteDbf(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("bench.dbf"));
    DBFHandle dbf = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/87");
    DBFAddNativeFieldType(dbf, "STATION", 'C', 30, 0);
    DBFAddNativeFieldType(dbf, "FREQ", 'N', 10, 2);
    DBFAddNativeFieldType(dbf, "COUNTRY", 'C', 20, 0);
    DBFAddNativeFieldType(dbf, "MODE", 'C', 8, 0);
    DBFAddNativeFieldType(dbf, "HEARD", 'D', 8, 0);
    const char* const modes[]{"AM", "USB", "LSB", "CW"};
    for (int r = 0; r < kRows; ++r) {
        DBFWriteStringAttribute(dbf, r, 0, QByteArray("Station " + QByteArray::number(r)).constData());
        DBFWriteDoubleAttribute(dbf, r, 1, 5000.25 + r % 25000);
        DBFWriteStringAttribute(dbf, r, 2, r % 7 ? "Germany" : "XX Unknown");
        DBFWriteStringAttribute(dbf, r, 3, modes[r % 4]);
        DBFWriteAttributeDirectly(dbf, r, 4, const_cast<char*>("20010203"));
    }
    DBFClose(dbf);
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
