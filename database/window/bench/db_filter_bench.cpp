// Filters on a 100,000-row generated table in a database window: a frequency range (5 to
// 10 MHz), What's on Now, both together, and scrolling to the end of the rows What's on Now
// keeps. Each case applies the filter and shows the first page with the row count.
//
// Set KIVO_BENCH_DB to a table made by kivo_dbgen to use it; otherwise one is made first (in a
// temporary folder, which takes a while).

#include "database/definition/db_filter_build.h"
#include "database/window/db_child.h"
#include "tools/dbgen/db_generator.h"

#include <QApplication>
#include <QFileInfo>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace kivo::database;

namespace {

constexpr int kRows = 100000;

QString& tablePath()
{
    static QString path;
    return path;
}

std::unique_ptr<TDBChild> openWindow()
{
    auto w = std::make_unique<TDBChild>();
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    const QFileInfo info(tablePath());
    w->OpenData(info.absolutePath() + u'/', info.fileName());
    w->resize(1000, 600);
    w->show();
    w->waitForScan(); // the filters wait for the air times
    w->ApplyFilter(QString());
    if (w->whatsOnNow())
        w->acWhatsOnNowExecute();
    QApplication::processEvents();
    return w;
}

void paint(TDBChild& w)
{
    w.grid()->viewport()->repaint();
    QApplication::processEvents();
}

QString rangeText(TDBChild& w)
{
    const TFilterDialogSetup setup = w.filters()->dialogSetup();
    TFilterChoices c = DefaultFilterChoices(setup, QDate::currentDate());
    c.FreqLowOn = c.FreqHighOn = true;
    c.FreqLowKHz = 5000;
    c.FreqHighKHz = 10000;
    return BuildFilterText(setup, c);
}

void BM_FrequencyRange(benchmark::State& state)
{
    auto w = openWindow();
    const QString text = rangeText(*w);
    int rows = 0;
    for (auto _ : state) {
        w->ApplyFilter(text);
        paint(*w);
        rows = w->table().recordCount();
        state.PauseTiming();
        w->ApplyFilter(QString());
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    w->CloseQuery();
}
BENCHMARK(BM_FrequencyRange)->Unit(benchmark::kMillisecond);

void BM_WhatsOnNow(benchmark::State& state)
{
    auto w = openWindow();
    int rows = 0;
    for (auto _ : state) {
        w->acWhatsOnNowExecute();
        paint(*w);
        rows = w->table().recordCount();
        state.PauseTiming();
        w->acWhatsOnNowExecute();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    w->CloseQuery();
}
BENCHMARK(BM_WhatsOnNow)->Unit(benchmark::kMillisecond);

void BM_WhatsOnNowInAFrequencyRange(benchmark::State& state)
{
    auto w = openWindow();
    w->ApplyFilter(rangeText(*w));
    int rows = 0;
    for (auto _ : state) {
        w->acWhatsOnNowExecute();
        paint(*w);
        rows = w->table().recordCount();
        state.PauseTiming();
        w->acWhatsOnNowExecute();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    w->CloseQuery();
}
BENCHMARK(BM_WhatsOnNowInAFrequencyRange)->Unit(benchmark::kMillisecond);

void BM_WhatsOnNowScrollToTheEndAndBack(benchmark::State& state)
{
    auto w = openWindow();
    w->acWhatsOnNowExecute();
    paint(*w);
    for (auto _ : state) {
        w->grid()->scrollToBottom();
        paint(*w);
        w->grid()->scrollToTop();
        paint(*w);
    }
    w->CloseQuery();
}
BENCHMARK(BM_WhatsOnNowScrollToTheEndAndBack)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    tablePath() = qEnvironmentVariable("KIVO_BENCH_DB");
    if (tablePath().isEmpty()) {
        tablePath() = dir.filePath(QStringLiteral("Broadcast.db"));
        kivo::tools::TGeneratorOptions options;
        options.rows = kRows;
        kivo::tools::GenerateFrequencyDatabase(tablePath(), options);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
