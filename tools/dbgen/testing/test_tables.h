#pragma once

// Tables for the database tests: a generated frequency table in the test's own HOME, and the
// sqlite3 command run on a table file as a reader and writer independent of the table layer.

#include "tests/support/kivo_test_support.h"
#include "tools/dbgen/db_generator.h"

#include <QProcess>
#include <QString>

#include <cstdint>

#include <gtest/gtest.h>

namespace kivo::tools::testing {

// A generated table of `rows` rows named `name` in the test's HOME; its path.
inline QString GenerateTestTable(const QString& name, int rows, std::uint32_t seed)
{
    const QString path = kivo::test::homeFolder() + u'/' + name;
    TGeneratorOptions options;
    options.rows = rows;
    options.seed = seed;
    GenerateFrequencyDatabase(path, options);
    return path;
}

// Runs one SQL text on the table file with the sqlite3 command; the test fails when it does.
inline void RunSqlite(const QString& path, const QString& sql)
{
    QProcess p;
    p.start("sqlite3", {path, sql});
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

} // namespace kivo::tools::testing
