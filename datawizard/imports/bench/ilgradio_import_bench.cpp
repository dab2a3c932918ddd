// Rows per second of the ILGRadio import over a 50,000-row list (written once per run by
// shapelib with the list's fields): reading, cleaning, copying, renumbering in frequency order,
// eleven indexes and the definition. Also the renumbering alone.

#include "datawizard/imports/ilgradio_import.h"
#include "datawizard/imports/import_steps.h"
#include "platform/kdb/kdb_table.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <shapefil.h>

namespace {

constexpr int kRows = 50000;

// Writes a dBase table through shapelib with the "LDID/87" code page and 16 fields, FREQ numeric
// with one decimal and the rest character fields.
QString WriteList(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("ilgradio.dbf"));
    DBFHandle dbf = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/87");
    const struct {
        const char* name;
        char type;
        int width;
        int decimals;
    } fields[] = {{"FREQ", 'N', 8, 1}, {"STATION", 'C', 40, 0}, {"LOCATION", 'C', 30, 0}, {"ITU", 'C', 3, 0},
                  {"LANGUAGE", 'C', 20, 0}, {"COUNTRY", 'C', 20, 0}, {"DAYS", 'C', 7, 0}, {"UTC", 'C', 9, 0},
                  {"LATI", 'C', 5, 0}, {"LONGI", 'C', 6, 0}, {"POWER", 'C', 6, 0}, {"REMARKS", 'C', 40, 0},
                  {"AZI", 'C', 3, 0}, {"EU", 'C', 2, 0}, {"STATUS", 'C', 1, 0}, {"MOD", 'C', 1, 0}};
    // Fields are added in array order, which is the column number each write call below uses.
    for (const auto& f : fields)
        DBFAddNativeFieldType(dbf, f.name, f.type, f.width, f.decimals);
    for (int r = 0; r < kRows; ++r) {
        // r = 1 gives 9919; the values stay between 2000 and 25999.
        DBFWriteDoubleAttribute(dbf, r, 0, 2000 + (r * 7919) % 24000);
        // Only 3000 distinct station names, so most names repeat.
        DBFWriteStringAttribute(dbf, r, 1, QByteArray("Radio " + QByteArray::number(r % 3000) + ", Intl").constData());
        DBFWriteStringAttribute(dbf, r, 2, "Moosbrunn");
        DBFWriteStringAttribute(dbf, r, 3, "AUT");
        DBFWriteStringAttribute(dbf, r, 4, "German,English");
        DBFWriteStringAttribute(dbf, r, 5, "Austria");
        DBFWriteStringAttribute(dbf, r, 6, "1234567");
        // A UTC span starting on the hour r % 24 in two digits: r = 5 gives "0500-2359".
        DBFWriteStringAttribute(dbf, r, 7, QByteArray::number(r % 24).rightJustified(2, '0') + "00-2359");
        DBFWriteStringAttribute(dbf, r, 8, "4800N");
        DBFWriteStringAttribute(dbf, r, 9, "01627E");
        DBFWriteStringAttribute(dbf, r, 10, "100");
        DBFWriteStringAttribute(dbf, r, 11, "Relay");
        DBFWriteStringAttribute(dbf, r, 12, "315");
        DBFWriteStringAttribute(dbf, r, 13, "EU");
        DBFWriteStringAttribute(dbf, r, 14, "C");
        // MOD is "T" on even rows and "D" on odd rows.
        DBFWriteStringAttribute(dbf, r, 15, r % 2 ? "D" : "T");
    }
    // DBFClose finishes the file, so it has to run before the path is handed to the import.
    DBFClose(dbf);
    return path;
}

void BM_ImportILGRadio(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString source = WriteList(dir);
    const QString target = dir.filePath(QStringLiteral("ILG.db"));
    for (auto _ : state) {
        kivo::dsi::TSilentImportProgress progress;
        const kivo::dsi::TImportResult result = kivo::dsi::ImportILGRadio({source, target}, progress);
        if (!result.completed || result.rowsWritten != kRows)
            state.SkipWithError(result.error.toLocal8Bit().constData());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ImportILGRadio)->Unit(benchmark::kMillisecond);

// The renumbering alone, of a table whose numbers start at 60001.
void BM_RenumberUnique(benchmark::State& state)
{
    using namespace kivo;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("List.db"));
    const QList<dsi::TImportField> fields{{"UNIQUE", kdb::FieldType::Integer, 0, true, "UNIQUE"},
                                          {"FREQ", kdb::FieldType::Float, 0, true, "Frequency"},
                                          {"START", kdb::FieldType::String, 5, false, "Start"},
                                          {"STATION", kdb::FieldType::String, 36, false, "Station"}};
    // One target is reused; a fresh table is created from the schema in every iteration.
    dsi::TImportTarget target(path);
    for (auto _ : state) {
        // Building and filling the table is excluded from timing, so only RenumberUnique is
        // measured.
        state.PauseTiming();
        kdb::Table& table = target.create(dsi::ImportSchema(fields));
        // All 50,000 rows go in one transaction, committed before timing resumes.
        table.startTransaction();
        for (int r = 0; r < kRows; ++r) {
            table.append();
            table.field(0).setInteger(60001 + r);
            table.field(1).setFloat(2000 + (r * 7919) % 24000);
            // START texts such as "05.00" for r = 5.
            table.field(2).setString(QString::number(r % 24).rightJustified(2, u'0') + QStringLiteral(".00"));
            table.field(3).setString(QStringLiteral("Radio %1").arg(r % 3000));
            table.post();
        }
        table.commit();
        state.ResumeTiming();
        dsi::TSilentImportProgress progress;
        // Renumbers by FREQ, then START, then STATION; a run that is not done is reported as an
        // error.
        if (!dsi::RenumberUnique(table, {"FREQ", "START", "STATION"}, progress).done())
            state.SkipWithError("renumbering failed");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RenumberUnique)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
