// Rows per second of the foreign-table readers over a 50,000-row station list (station, frequency,
// power, date), written once per run by shapelib and pxlib.

#include "datawizard/sources/foreign_table.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// pxlib's header declares its functions without C linkage.
extern "C" {
#include <paradox.h>
}
#include <shapefil.h>

namespace {

// This is the number of rows in each table. Each timed pass reads them all, and the items
// processed are multiplied by it.
constexpr int kRows = 50000;

QString WriteDbf(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("bench.dbf"));
    // This creates the dBase file with a language driver string handed to shapelib, then adds four
    // columns: a text, two numbers and a date.
    DBFHandle dbf = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/87");
    DBFAddNativeFieldType(dbf, "STATION", 'C', 30, 0);
    DBFAddNativeFieldType(dbf, "FREQ", 'N', 10, 2);
    DBFAddNativeFieldType(dbf, "POWER", 'N', 6, 0);
    DBFAddNativeFieldType(dbf, "HEARD", 'D', 8, 0);
    for (int r = 0; r < kRows; ++r) {
        DBFWriteStringAttribute(dbf, r, 0, QByteArray("Station " + QByteArray::number(r)).constData());
        // The frequencies repeat every 25000 rows and the power every 500.
        DBFWriteDoubleAttribute(dbf, r, 1, 5000.25 + r % 25000);
        DBFWriteIntegerAttribute(dbf, r, 2, r % 500);
        // The same eight-character date text is written as it is on every row.
        DBFWriteAttributeDirectly(dbf, r, 3, const_cast<char*>("20010203"));
    }
    DBFClose(dbf);
    return path;
}

QString WriteDb(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("bench.db"));
    pxdoc_t* doc = PX_new();
    // The field array is taken from the document's own allocator.
    auto* pxf = static_cast<pxfield_t*>(doc->malloc(doc, sizeof(pxfield_t) * 4, "bench"));
    const struct { const char* name; char type; int len; } fields[] = {
        {"STATION", pxfAlpha, 30}, {"FREQ", pxfNumber, 8}, {"POWER", pxfLong, 4}, {"HEARD", pxfDate, 4}};
    for (int i = 0; i < 4; ++i)
        pxf[i] = {PX_strdup(doc, fields[i].name), fields[i].type, fields[i].len, 0};
    PX_create_file(doc, pxf, 4, QFile::encodeName(path).constData(), pxfFileTypNonIndexDB);
    // Each record is 46 bytes: STATION is 30 bytes at offset 0, FREQ 8 at 30, POWER 4 at 38 and
    // HEARD 4 at 42. The one buffer is reused for every row.
    QByteArray record(46, '\0');
    for (int r = 0; r < kRows; ++r) {
        const QByteArray name = "Station " + QByteArray::number(r);
        PX_put_data_alpha(doc, record.data(), 30, const_cast<char*>(name.constData()));
        PX_put_data_double(doc, record.data() + 30, 8, 5000.25 + r % 25000);
        PX_put_data_long(doc, record.data() + 38, 4, r % 500);
        // Every row gets the same date value.
        PX_put_data_long(doc, record.data() + 42, 4, 730519);
        PX_put_record(doc, record.data());
    }
    PX_close(doc);
    PX_delete(doc);
    return path;
}

void ReadAll(benchmark::State& state, QString (*write)(const QTemporaryDir&))
{
    QTemporaryDir dir;
    const QString path = write(dir);
    // The file is written once, before the timed loop, and each pass opens it afresh and counts
    // every row read.
    for (auto _ : state) {
        auto opening = kivo::dsi::OpenForeignTable(path);
        QVariantList row;
        qint64 rows = 0;
        while (opening.table->readRow(&row))
            ++rows;
        benchmark::DoNotOptimize(rows);
        // A non-empty report from the reader marks the benchmark as failed, with the report's
        // lines joined by line ends.
        if (!opening.table->report().isEmpty()) state.SkipWithError(opening.table->report().join(QLatin1Char(10)).toLocal8Bit().constData());
    }
    // Each pass counts kRows items, so the output shows rows per second.
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ReadDbase(benchmark::State& state) { ReadAll(state, WriteDbf); }
void BM_ReadParadox(benchmark::State& state) { ReadAll(state, WriteDb); }

BENCHMARK(BM_ReadDbase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadParadox)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
