// Filters on a 100,000-row generated table in a database window: a frequency range (5 to
// 10 MHz), What's on Now alone and within that range, and scrolling to the end of the rows
// What's on Now keeps. Each case applies the filter and shows the first page with the row
// count (the "rows" counter). The range and What's on Now alone also on 1,000,000 rows (the
// last argument: the rows), What's on Now also as the first filter of a window just opened,
// and a range in the grid sorted by station, paged down and back. (The tables:
// db_bench_window.h.)

#include "database/definition/db_filter_build.h"
#include "database/window/bench/db_bench_window.h"

#include <algorithm>

namespace {

using namespace kivo::database;
using namespace kivo::database::bench;

// A window with its background scan ended and no filter.
std::unique_ptr<TDBChild> openFilterWindow(int rows = kRows)
{
    auto w = openWindow(rows);
    w->waitForScan(); // the filters wait for the air times
    w->ApplyFilter(QString());
    if (w->whatsOnNow())
        w->acWhatsOnNowExecute();
    return w;
}

QString rangeText(TDBChild& w, int lowKHz = 5000, int highKHz = 10000)
{
    const TFilterDialogSetup setup = w.filters()->dialogSetup();
    TFilterChoices c = DefaultFilterChoices(setup, QDate::currentDate());
    c.FreqLowOn = c.FreqHighOn = true;
    c.FreqLowKHz = lowKHz;
    c.FreqHighKHz = highKHz;
    return BuildFilterText(setup, c);
}

void BM_FrequencyRange(benchmark::State& state)
{
    auto w = openFilterWindow(int(state.range(0)));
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
BENCHMARK(BM_FrequencyRange)->Arg(kRows)->Arg(kLargeRows)->Unit(benchmark::kMillisecond);

// Argument 0: What's on Now alone; 1: within the frequency range.
void BM_WhatsOnNow(benchmark::State& state)
{
    auto w = openFilterWindow(int(state.range(1)));
    if (state.range(0) == 1)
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
BENCHMARK(BM_WhatsOnNow)->Args({0, kRows})->Args({1, kRows})->Args({0, kLargeRows})->Unit(benchmark::kMillisecond);

// What's on Now as the first filter of a window just opened (its background scan ended).
void BM_WhatsOnNowFirstAfterOpening(benchmark::State& state)
{
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = openFilterWindow(int(state.range(0)));
        state.ResumeTiming();
        w->acWhatsOnNowExecute();
        paint(*w);
        rows = w->table().recordCount();
        state.PauseTiming();
        w->acWhatsOnNowExecute();
        w->CloseQuery();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_WhatsOnNowFirstAfterOpening)->Arg(kRows)->Arg(kLargeRows)->Iterations(4)->Unit(benchmark::kMillisecond);

// A frequency range in the grid sorted by station: the range applied (5-10 and 10-15 MHz in
// turn, so that nothing of the last one is kept), the first page shown, then ten pages down
// and back up.
constexpr int kPage = 25;

void BM_FrequencyRangeSortedByStation(benchmark::State& state)
{
    auto w = openFilterWindow(int(state.range(0)));
    w->gridTitleClick(w->model()->columnOfField(QStringLiteral("STATION")));
    const QString ranges[2] = {rangeText(*w, 5000, 10000), rangeText(*w, 10000, 15000)};
    int turn = 0;
    int rows = 0;
    for (auto _ : state) {
        w->ApplyFilter(ranges[turn++ % 2]);
        paint(*w);
        rows = w->table().recordCount();
        for (int page = 1; page <= 10; ++page) {
            w->grid()->setCurrentIndex(w->model()->index(std::min(rows - 1, page * kPage), 2));
            paint(*w);
        }
        for (int page = 9; page >= 0; --page) {
            w->grid()->setCurrentIndex(w->model()->index(std::min(rows - 1, page * kPage), 2));
            paint(*w);
        }
    }
    state.counters["rows"] = double(rows);
    w->CloseQuery();
}
BENCHMARK(BM_FrequencyRangeSortedByStation)->Arg(kRows)->Arg(kLargeRows)->Unit(benchmark::kMillisecond);

void BM_WhatsOnNowScrollToTheEndAndBack(benchmark::State& state)
{
    auto w = openFilterWindow();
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
    return runBenchmarks(argc, argv);
}
