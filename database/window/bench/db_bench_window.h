#pragma once

// What the database window benchmarks share: the 100,000-row table they run on (and a
// 1,000,000-row one for the cases that take the row count as their argument) and the window
// opened on it as the program shows it.
//
// Set KIVO_BENCH_DB (and KIVO_BENCH_DB_LARGE) to tables made by kivo_dbgen to use them;
// otherwise each is made when first needed (in a temporary folder, which takes a while: about a
// minute for the large one).

#include "database/window/db_child.h"
#include "tools/dbgen/testing/bench_table.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace kivo::database::bench {

constexpr int kRows = 100000;
constexpr int kLargeRows = 1000000;

inline QTemporaryDir& tableFolder()
{
    static QTemporaryDir folder;
    return folder;
}

// The table of `rows` rows (kRows or kLargeRows), made on first use.
inline QString tablePath(int rows = kRows)
{
    static std::map<int, QString> paths;
    QString& path = paths[rows];
    if (path.isEmpty()) {
        if (rows == kRows) {
            path = kivo::tools::testing::BenchTable(tableFolder().path(), kRows);
        } else {
            path = qEnvironmentVariable("KIVO_BENCH_DB_LARGE");
            if (path.isEmpty()) {
                const QString folder = tableFolder().filePath(QString::number(rows));
                QDir().mkpath(folder);
                path = folder + QStringLiteral("/Broadcast.db");
                kivo::tools::TGeneratorOptions options;
                options.rows = rows;
                kivo::tools::GenerateFrequencyDatabase(path, options);
            }
        }
    }
    return path;
}

// A window on the table of `rows` rows, laid out and painted (the first page is read).
inline std::unique_ptr<TDBChild> openWindow(int rows = kRows)
{
    auto w = std::make_unique<TDBChild>();
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    const QFileInfo info(tablePath(rows));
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
    tablePath(kRows);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace kivo::database::bench
