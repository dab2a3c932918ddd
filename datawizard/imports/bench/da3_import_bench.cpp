// Rows per second of the DA3 import over a full data file: 2000 stations, the most the current
// layout holds (a 50,000-row DA3 source cannot exist). Reading, copying, eight indexes and the
// definition.

#include "datawizard/imports/da3_file.h"
#include "datawizard/imports/da3_import.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Builds one block of the current layout's size. The head holds the station count as a 32-bit
// value at offset 0, and record k goes at kDA3HeadSize + k * kSize for k from 1. The first
// record-sized slot after the head therefore stays zeroed.
QString WriteDA3(const QTemporaryDir& dir)
{
    using kivo::dsi::kDA3Current;
    const QString path = dir.filePath(QStringLiteral("STATIONS.DA3"));
    QByteArray block(kDA3Current.blockSize, '\0');
    kivo::records::RecordWriter head(4);
    head.i32(kDA3Current.stations);
    block.replace(0, 4, head.finish());
    for (int k = 1; k <= kDA3Current.stations; ++k) {
        kivo::dsi::TDA3StationRecord r;
        // k % 700 gives 700 distinct names repeated over the 2000 stations.
        const QByteArray name = "Radio " + QByteArray::number(k % 700);
        // Texts are length-prefixed: the first byte is the count of bytes that follow, as written
        // out literally for the fixed texts below.
        r.Station = char(name.size()) + name;
        r.Country = QByteArray("\x07") + "Austria";
        r.Location = QByteArray("\x09") + "Moosbrunn";
        r.Language = QByteArray("\x06") + "German";
        r.Group = QByteArray("\x02") + "BC";
        r.Remarks = QByteArray("\x05") + "Relay";
        // Spreads the frequencies: k = 1 gives 2007919.
        r.Frequency = 2000000 + (k * 7919) % 24000000;
        r.Mode = std::uint8_t(k % 13);
        // Start and Stop are fractions of a day one hour apart; at k = 23 Stop wraps to 0.
        r.Start = (k % 24) / 24.0;
        r.Stop = ((k + 1) % 24) / 24.0;
        r.Days = std::uint8_t(k % 128);
        r.Season = std::uint8_t(k % 4);
        block.replace(kivo::dsi::kDA3HeadSize + k * kivo::dsi::TDA3StationRecord::kSize,
                      kivo::dsi::TDA3StationRecord::kSize, kivo::records::encodeRecord(r));
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(block);
    return path;
}

void BM_ImportDA3(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString source = WriteDA3(dir);
    const QString target = dir.filePath(QStringLiteral("Kivo3.db"));
    // Each iteration imports the same source into the same target path.
    for (auto _ : state) {
        kivo::dsi::TSilentImportProgress progress;
        const kivo::dsi::TImportResult result = kivo::dsi::ImportDA3({source, target}, progress);
        // A run counts only if it completed with every station written.
        if (!result.completed || result.rowsWritten != kivo::dsi::kDA3Current.stations)
            state.SkipWithError(result.error.toLocal8Bit().constData());
    }
    // Items are iterations times stations, so the report reads as rows per second.
    state.SetItemsProcessed(state.iterations() * kivo::dsi::kDA3Current.stations);
}
BENCHMARK(BM_ImportDA3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
