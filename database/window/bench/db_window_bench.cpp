// The database window on a 100,000-row generated table: opening it and showing the first page,
// scrolling to the end, sorting by a title click, reopening it as it was closed, following a
// radio's retune in Track mode, and stepping to the next station on the air with Shift+Down.
// Opening, sorting and reopening also on 1,000,000 rows (the argument: the rows), and the time
// from opening a window closed with What's on Now on to the first rows on the air it shows.
// The _Sqlite cases do the same reads through sqlite3 directly, as a grid over the file would
// (keyset pages, never OFFSET), for comparison. (The tables: db_bench_window.h.)

#include "database/window/bench/db_bench_window.h"

#include "database/definition/db_view_state.h"

#include <QDateTime>
#include <QScrollBar>

#include <sqlite3.h>

#include <functional>

namespace {

using namespace kivo::database::bench;
using kivo::database::DefaultViewState;
using kivo::database::TDBViewState;
using kivo::database::WriteViewState;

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

// The same through sqlite3: the saved row by its key, the page around it in the order by
// keyset (25 rows before it, 25 from it on), its row number (a covering count of the rows
// before it) and the row count, on a connection opened for it.
void BM_CloseAndReopenSortedFarDown_Sqlite(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const QByteArray path = tablePath(rows).toUtf8();
    const char* order = "STATION, START, LOCATION, \"UNIQUE\"";
    const qint64 saved = [&] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        const QByteArray sql = QByteArray("SELECT \"UNIQUE\" FROM data ORDER BY ") + order + " LIMIT 1 OFFSET " + QByteArray::number(rows * 3 / 4);
        sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
        sqlite3_step(s);
        const qint64 key = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        sqlite3_close(db);
        return key;
    }();
    auto run = [](sqlite3* db, const QByteArray& sql, const std::function<void(sqlite3_stmt*)>& bind, int* counted = nullptr) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
        bind(s);
        int n = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(s, c));
            if (counted)
                *counted = sqlite3_column_int(s, 0);
            ++n;
        }
        sqlite3_finalize(s);
        return n;
    };
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        QByteArray station, start, location;
        {
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(db, "SELECT STATION, START, LOCATION FROM data WHERE \"UNIQUE\" = ?", -1, &s, nullptr);
            sqlite3_bind_int64(s, 1, saved);
            sqlite3_step(s);
            station = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            start = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
            location = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
            sqlite3_finalize(s);
        }
        auto bindKey = [&](sqlite3_stmt* s) {
            sqlite3_bind_text(s, 1, station.constData(), int(station.size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 2, start.constData(), int(start.size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 3, location.constData(), int(location.size()), SQLITE_STATIC);
            sqlite3_bind_int64(s, 4, saved);
        };
        const QByteArray key = QByteArray("(") + order + ")";
        run(db, "SELECT * FROM data WHERE " + key + " >= (?, ?, ?, ?) ORDER BY " + order + " LIMIT 25", bindKey);
        run(db, "SELECT * FROM data WHERE " + key + " < (?, ?, ?, ?) ORDER BY STATION DESC, START DESC, LOCATION DESC, \"UNIQUE\" DESC LIMIT 25", bindKey);
        int before = 0;
        int total = 0;
        run(db, "SELECT count(*) FROM data WHERE " + key + " < (?, ?, ?, ?)", bindKey, &before);
        run(db, "SELECT count(*) FROM data", [](sqlite3_stmt*) {}, &total);
        benchmark::DoNotOptimize(before + total);
        sqlite3_close(db);
    }
}
BENCHMARK(BM_CloseAndReopenSortedFarDown_Sqlite)->Arg(kRows)->Arg(kLargeRows)->Unit(benchmark::kMillisecond);

// Opening a window that was closed with What's on Now on, until it shows the rows on the air
// (the first page drawn, the status panel saying so).
void BM_OpenToFirstWhatsOnNow(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const QFileInfo info(tablePath(rows));
    const QString viewState = info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".K20");
    auto saveWhatsOnNow = [&] {
        TDBViewState s = DefaultViewState({QStringLiteral("UNIQUE")});
        s.WhatsOnNow = 1;
        WriteViewState(viewState, s);
    };
    for (auto _ : state) {
        state.PauseTiming();
        saveWhatsOnNow();
        state.ResumeTiming();
        auto w = openWindow(rows);
        while (!w->whatsOnNow())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        paint(*w);
        benchmark::DoNotOptimize(w->model()->rowCount());
        state.PauseTiming();
        w->CloseQuery();
        w.reset();
        state.ResumeTiming();
    }
    QFile::remove(viewState);
}
BENCHMARK(BM_OpenToFirstWhatsOnNow)->Arg(kRows)->Arg(kLargeRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same through sqlite3: the first page of the rows on the air now (start and stop as
// "hh.mm" texts, passing midnight or not, on this weekday or every day) in key order and their
// count, on a connection opened for it.
void BM_OpenToFirstWhatsOnNow_Sqlite(benchmark::State& state)
{
    const QByteArray path = tablePath(int(state.range(0))).toUtf8();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QByteArray hhmm = now.toString(QStringLiteral("hh.mm")).toUtf8();
    const QByteArray day = QByteArray::number(now.date().dayOfWeek()); // 1 Monday .. 7 Sunday
    const QByteArray onAir = "((START <= :now AND STOP > :now AND START < STOP) OR (START > STOP AND (START <= :now OR STOP > :now)))"
                             " AND (DAYSOFWEEK IS NULL OR DAYSOFWEEK NOT GLOB '*[1-7]*' OR instr(DAYSOFWEEK, :day) > 0)";
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        for (const QByteArray& sql : {"SELECT * FROM data WHERE " + onAir + " ORDER BY \"UNIQUE\" LIMIT 50",
                 "SELECT count(*) FROM data WHERE " + onAir}) {
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
            sqlite3_bind_text(s, sqlite3_bind_parameter_index(s, ":now"), hhmm.constData(), int(hhmm.size()), SQLITE_STATIC);
            sqlite3_bind_text(s, sqlite3_bind_parameter_index(s, ":day"), day.constData(), int(day.size()), SQLITE_STATIC);
            while (sqlite3_step(s) == SQLITE_ROW)
                benchmark::DoNotOptimize(sqlite3_column_text(s, 0));
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
    }
}
BENCHMARK(BM_OpenToFirstWhatsOnNow_Sqlite)->Arg(kRows)->Arg(kLargeRows)->Unit(benchmark::kMillisecond);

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
