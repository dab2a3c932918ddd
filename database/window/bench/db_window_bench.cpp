// The database window on a 100,000-row generated table: opening it and showing the first page,
// scrolling to the end, sorting by a title click, and reopening it as it was closed.
// (The table: db_bench_window.h.)

#include "database/window/bench/db_bench_window.h"

#include <QScrollBar>

namespace {

using namespace kivo::database::bench;

void BM_OpenAndShowFirstPage(benchmark::State& state)
{
    for (auto _ : state) {
        auto w = openWindow();
        benchmark::DoNotOptimize(w->model()->rowCount());
        state.PauseTiming();
        w->CloseQuery();
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAndShowFirstPage)->Unit(benchmark::kMillisecond);

void BM_ScrollToTheEndAndBack(benchmark::State& state)
{
    auto w = openWindow();
    for (auto _ : state) {
        w->grid()->scrollToBottom();
        paint(*w);
        w->grid()->scrollToTop();
        paint(*w);
    }
    w->CloseQuery();
}
BENCHMARK(BM_ScrollToTheEndAndBack)->Unit(benchmark::kMillisecond);

void BM_SortByTitleClick(benchmark::State& state)
{
    auto w = openWindow();
    const int station = w->model()->columnOfField(QStringLiteral("STATION"));
    const int freq = w->model()->columnOfField(QStringLiteral("FREQ"));
    bool byStation = true;
    for (auto _ : state) {
        w->gridTitleClick(byStation ? station : freq);
        paint(*w);
        byStation = !byStation;
    }
    w->CloseQuery();
}
BENCHMARK(BM_SortByTitleClick)->Unit(benchmark::kMillisecond);

void BM_CloseAndReopenSortedFarDown(benchmark::State& state)
{
    {
        auto w = openWindow();
        w->gridTitleClick(w->model()->columnOfField(QStringLiteral("STATION")));
        const int row = kRows * 3 / 4;
        w->grid()->setCurrentIndex(w->model()->index(row, 2));
        w->CloseQuery();
    }
    for (auto _ : state) {
        auto w = openWindow();
        benchmark::DoNotOptimize(w->grid()->currentIndex().row());
        w->CloseQuery();
    }
}
BENCHMARK(BM_CloseAndReopenSortedFarDown)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
