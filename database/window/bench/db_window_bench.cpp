// The database window on a 100,000-row generated table: opening it and showing the first page,
// scrolling to the end, sorting by a title click, reopening it as it was closed, following a
// radio's retune in Track mode, and stepping to the next station on the air with Shift+Down.
// Opening, sorting and reopening also on 1,000,000 rows (the argument: the rows).
// (The tables: db_bench_window.h.)

#include "database/window/bench/db_bench_window.h"

#include <QDateTime>
#include <QScrollBar>

namespace {

using namespace kivo::database::bench;

void BM_OpenAndShowFirstPage(benchmark::State& state)
{
    const int rows = int(state.range(0));
    tablePath(rows);
    for (auto _ : state) {
        auto w = openWindow(rows);
        benchmark::DoNotOptimize(w->model()->rowCount());
        state.PauseTiming();
        w->CloseQuery();
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAndShowFirstPage)->Arg(kRows)->Arg(kLargeRows)->Unit(benchmark::kMillisecond);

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
    auto w = openWindow(int(state.range(0)));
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
BENCHMARK(BM_SortByTitleClick)->Arg(kRows)->Arg(kLargeRows)->Unit(benchmark::kMillisecond);

void BM_CloseAndReopenSortedFarDown(benchmark::State& state)
{
    const int rows = int(state.range(0));
    {
        auto w = openWindow(rows);
        w->gridTitleClick(w->model()->columnOfField(QStringLiteral("STATION")));
        const int row = rows * 3 / 4;
        w->grid()->setCurrentIndex(w->model()->index(row, 2));
        w->CloseQuery();
    }
    for (auto _ : state) {
        auto w = openWindow(rows);
        benchmark::DoNotOptimize(w->grid()->currentIndex().row());
        w->CloseQuery();
    }
}
BENCHMARK(BM_CloseAndReopenSortedFarDown)->Arg(kRows)->Arg(kLargeRows)->Unit(benchmark::kMillisecond);

// The window with its background scan ended and its stations on the air now.
std::unique_ptr<TDBChild> openScannedWindow()
{
    auto w = openWindow();
    w->waitForScan();
    while (w->lookup()->presetRunning())
        QApplication::processEvents();
    w->RefreshOnAir(kivo::records::SystemTime::fromDateTime(QDateTime::currentDateTimeUtc()));
    return w;
}

void BM_TrackFollowsARetune(benchmark::State& state)
{
    auto w = openScannedWindow();
    w->UpdateRadioActions(true, QStringLiteral("R8B"), false, QString());
    w->acTrackExecute();
    // Frequencies of rows spread over the table, in kHz as the table holds them.
    std::vector<int> hz;
    const int freq = w->table().fieldIndex(QStringLiteral("FREQ"));
    for (int recNo = 1; recNo <= kRows; recNo += kRows / 64)
        hz.push_back(qRound(w->table().rows(recNo, 1).front().asFloat(freq) * 1000));
    std::size_t i = 0;
    for (auto _ : state) {
        w->RadioTuned(1, hz[i++ % hz.size()]);
        benchmark::DoNotOptimize(w->table().recNo());
    }
    w->CloseQuery();
}
BENCHMARK(BM_TrackFollowsARetune)->Unit(benchmark::kMillisecond);

void BM_ShiftDownToTheNextStationOnTheAir(benchmark::State& state)
{
    auto w = openScannedWindow();
    w->dbnavClick(kivo::database::TNavButton::First);
    for (auto _ : state) {
        const int before = w->table().recNo();
        w->GridKeyDown(Qt::Key_Down, Qt::ShiftModifier);
        if (w->table().recNo() == before)
            w->dbnavClick(kivo::database::TNavButton::First);
    }
    w->CloseQuery();
}
BENCHMARK(BM_ShiftDownToTheNextStationOnTheAir)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
