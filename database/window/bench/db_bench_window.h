#pragma once

// What the database window benchmarks share: the 100,000-row table they run on and the window
// opened on it as the program shows it.
//
// Set KIVO_BENCH_DB to a table made by kivo_dbgen to use it; otherwise one is made first (in a
// temporary folder, which takes a while).

#include "database/window/db_child.h"
#include "tools/dbgen/testing/bench_table.h"

#include <QApplication>
#include <QFileInfo>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace kivo::database::bench {

constexpr int kRows = 100000;

inline QString& tablePath()
{
    static QString path;
    return path;
}

// A window on the table, laid out and painted (the first page is read).
inline std::unique_ptr<TDBChild> openWindow()
{
    auto w = std::make_unique<TDBChild>();
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    const QFileInfo info(tablePath());
    w->OpenData(info.absolutePath() + u'/', info.fileName());
    w->resize(1000, 600);
    w->show();
    QApplication::processEvents();
    return w;
}

// Draws the grid's visible rows now.
inline void paint(TDBChild& w)
{
    w.grid()->viewport()->repaint();
    QApplication::processEvents();
}

// The benchmark program: offscreen, with the table made first when none is given.
inline int runBenchmarks(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    tablePath() = kivo::tools::testing::BenchTable(dir.path(), kRows);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace kivo::database::bench
