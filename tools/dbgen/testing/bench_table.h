#pragma once

// The table the database benchmarks run on: the one KIVO_BENCH_DB names (made by kivo_dbgen),
// otherwise `rows` generated rows in `folder` (which takes a while).

#include "tools/dbgen/db_generator.h"

#include <QString>

namespace kivo::tools::testing {

inline QString BenchTable(const QString& folder, int rows)
{
    QString path = qEnvironmentVariable("KIVO_BENCH_DB");
    if (path.isEmpty()) {
        path = folder + QStringLiteral("/Broadcast.db");
        TGeneratorOptions options;
        options.rows = rows;
        GenerateFrequencyDatabase(path, options);
    }
    return path;
}

} // namespace kivo::tools::testing
