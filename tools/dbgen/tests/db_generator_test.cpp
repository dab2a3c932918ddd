// The generated tables, as sqlite3 reads them, and their definitions as the window reads them.

#include "database/definition/db_side_files.h"
#include "tests/support/kivo_test_support.h"
#include "tools/dbgen/db_generator.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace kivo::database;

namespace {

QString sqlite3(const QString& table, const QString& query)
{
    return kivo::test::sqliteTool(table, query, kivo::test::SqliteOpen::ReadOnly);
}

QString make(const QString& name, int rows, std::uint32_t seed)
{
    const QString path = kivo::test::homeFolder() + u'/' + name;
    kivo::tools::TGeneratorOptions options;
    options.rows = rows;
    options.seed = seed;
    kivo::tools::GenerateFrequencyDatabase(path, options);
    return path;
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(DatabaseGenerator, TheDefinitionIsSoundAndMatchesTheTable)
{
    const TDBDefinition d = kivo::tools::GeneratedDefinition();
    TDBDefinition checked = d;
    EXPECT_TRUE(CheckDefinition(checked).isEmpty()) << CheckDefinition(checked).join('\n').toStdString();
    EXPECT_EQ(d.roleFieldName(frFrequency), "FREQ");
    EXPECT_EQ(d.roleFormat(frFrequency), 1); // kHz
    EXPECT_EQ(d.roleFieldName(frStop), "STOP");
    const kivo::kdb::TableSchema schema = kivo::tools::SchemaOf(d);
    EXPECT_EQ(schema.fields.first().name, "UNIQUE");
    EXPECT_EQ(schema.fields.size(), d.SelectedCount + 1);
}

TEST(DatabaseGenerator, RowsAreRealisticAndTheSameForTheSameSeed)
{
    const QString a = make("A.db", 400, 3);
    const QString b = make("B.db", 400, 3);
    const QString c = make("C.db", 400, 4);
    TDBDefinition d;
    ASSERT_TRUE(ReadDefinition(SideFileName(a, kDefinitionExt), d));
    EXPECT_EQ(EncodeDefinition(d), EncodeDefinition(kivo::tools::GeneratedDefinition()));

    EXPECT_EQ(sqlite3(a, "select count(*) from data"), "400");
    const QString rowsOf = "select FREQ, MODE, STATION, START, STOP, DAYSOFWEEK, LANGUAGE from data order by \"UNIQUE\"";
    EXPECT_EQ(sqlite3(a, rowsOf), sqlite3(b, rowsOf));
    EXPECT_NE(sqlite3(a, rowsOf), sqlite3(c, rowsOf));
    // Broadcast frequencies in kHz on 5 kHz steps, times "HH.MM", day digits 1 .. 7.
    EXPECT_EQ(sqlite3(a, "select count(*) from data where FREQ < 2300 or FREQ > 26100 or cast(FREQ as integer) % 5 <> 0"), "0");
    EXPECT_EQ(sqlite3(a, "select count(*) from data where START not glob '[0-2][0-9].[0-5][0-9]' "
                         "or STOP not glob '[0-2][0-9].[0-5][0-9]'"), "0");
    EXPECT_EQ(sqlite3(a, "select count(*) from data where DAYSOFWEEK glob '*[^1-7]*'"), "0");
    EXPECT_GT(sqlite3(a, "select count(distinct STATION) from data").toInt(), 15);
    EXPECT_GT(sqlite3(a, "select count(distinct LANGUAGE) from data").toInt(), 10);
    // Several stations share a frequency, as real schedules do.
    EXPECT_LT(sqlite3(a, "select count(distinct FREQ) from data").toInt(), 400);
}
