// The steps every import shares: renumbering that never meets a key in use (tables larger than
// the first imported number, keys at the far end of the range, ties, a cancel), the indexes
// named after their first field, the mode table that never runs past its 20 entries, the
// definition built from the fields, and the new table removed when an import does not finish.

#include "database/definition/db_side_files.h"
#include "datawizard/imports/import_steps.h"
#include "datawizard/imports/tests/import_test_tools.h"
#include "platform/kdb/kdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <limits>
#include <random>

#include <gtest/gtest.h>

using namespace kivo::dsi;
using namespace kivo::database;
namespace kdb = kivo::kdb;

namespace {

using kivo::dsi::test::sqliteTool;

// The columns every test here builds its table from, in order; appendRows fills them by position 0
// .. 3, so StepStation and this list must keep the same order.
const QList<TImportField> kFields{
    {"UNIQUE", kdb::FieldType::Integer, 0, true, "UNIQUE"},
    {"FREQ", kdb::FieldType::Float, 0, true, "Frequency"},
    {"START", kdb::FieldType::String, 5, false, "Start"},
    {"STATION", kdb::FieldType::String, 36, false, "Station"},
};

// One row's values, in the column order of kFields.
struct StepStation {
    qint64 key;
    double freq;
    QString start;
    QString station;
};

// Appends every row inside one transaction and commits once at the end; fields are set by index,
// so a change to kFields' order changes what lands where.
void appendRows(kdb::Table& table, const std::vector<StepStation>& rows)
{
    table.startTransaction();
    for (const StepStation& s : rows) {
        table.append();
        table.field(0).setInteger(s.key);
        table.field(1).setFloat(s.freq);
        table.field(2).setString(s.start);
        table.field(3).setString(s.station);
        table.post();
    }
    table.commit();
}

// Rows numbered from `firstKey` in an order unlike the frequency order.
std::vector<StepStation> shuffledStations(int count, qint64 firstKey)
{
    // Frequencies are 3000 + (i * 7919) % count; 7919 shares no factor with the counts used (300,
    // 2000, 60500), so each frequency is distinct. With count 300, i = 1 gives 3000 + 119 = 3119.
    std::vector<StepStation> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({firstKey + i, 3000.0 + (i * 7919) % count, QStringLiteral("%1").arg(i % 24, 2, 10, QChar('0')) + ".00",
                        QStringLiteral("Station %1").arg(i % 97)});
    // A fixed seed gives the same shuffle on every run, so a failure repeats.
    std::mt19937 shuffle(7);
    std::vector<qint64> keys;
    for (const StepStation& s : rows)
        keys.push_back(s.key);
    // Only the keys are shuffled: the set stays firstKey .. firstKey + count - 1, each once, but
    // no longer follows the frequency order.
    std::shuffle(keys.begin(), keys.end(), shuffle);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].key = keys[i];
    return rows;
}

class ImportStepsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("List.db"); }
};

// A table larger than the first imported number (as ILGRadio's rows start at 60001) and tables
// whose keys sit at either end of the range all end numbered 1 .. n in the order asked for.
TEST(Sqlite3Tool, RenumberingGivesOneToNInTheOrderOfTheFields)
{
    // A name for the trace, how many rows, and the first key before shuffling.
    struct Case {
        const char* name;
        int rows;
        qint64 firstKey;
    };
    // 60500 rows from 60001 hold keys 60001 .. 120500, so the new numbers 60001 .. 60500 are
    // already in use when renumbering starts; the last case ends exactly at the qint32 maximum
    // (max - 299 + 299).
    for (const Case c : {Case{"more rows than the first number", 60500, 60001}, Case{"keys already 1 .. n", 300, 1},
                         Case{"negative keys", 300, -150},
                         Case{"keys up to the top of the range", 300, std::numeric_limits<qint32>::max() - 299}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // The table an import builds, under its working name until the import completes.
        const QString path = ImportWorkingPath(dir.filePath("List.db"));
        TImportTarget target(dir.filePath("List.db"));
        kdb::Table& table = target.create(ImportSchema(kFields));
        appendRows(table, shuffledStations(c.rows, c.firstKey));

        TSilentImportProgress progress;
        const TStepEnd end = RenumberUnique(table, {"FREQ", "START", "STATION"}, progress);
        ASSERT_TRUE(end.done()) << end.error.toStdString();
        // Renumbering leaves no Temp index behind and no index selected.
        EXPECT_FALSE(table.hasIndex("Temp"));
        EXPECT_EQ(table.indexName(), QString());
        // Closed before the sqlite3 tool reads the file.
        table.close();

        // Every key 1 .. n once, and the key order is the order of the three fields.
        EXPECT_EQ(sqliteTool(path, "SELECT COUNT(*), MIN(\"UNIQUE\"), MAX(\"UNIQUE\"), COUNT(DISTINCT \"UNIQUE\") FROM data"),
                  QStringLiteral("%1|1|%1|%1").arg(c.rows));
        // Ranks rows by the order fields, with the key as the last tie-break, and counts rows
        // whose key differs from their rank; zero means the keys follow that order.
        EXPECT_EQ(sqliteTool(path, "SELECT COUNT(*) FROM (SELECT \"UNIQUE\" AS u, ROW_NUMBER() OVER (ORDER BY FREQ, START "
                                   "COLLATE NOCASE, STATION COLLATE NOCASE, \"UNIQUE\") AS r FROM data) WHERE u <> r"),
                  "0");
        // The table layer's index list holds no Temp entry either.
        EXPECT_EQ(sqliteTool(path, "SELECT COUNT(*) FROM kdb_indexes WHERE name = 'Temp'"), "0");
        // Removes the working table so the next case starts empty.
        target.discard();
    }
}

TEST_F(ImportStepsTest, RowsThatTieKeepTheirOrder)
{
    TImportTarget target(path());
    kdb::Table& table = target.create(ImportSchema(kFields));
    // Appended in key order 9, 4, 7, 2; three rows share frequency 6000 and start 10.00, and two
    // of those also share station A.
    appendRows(table, {{9, 6000, "10.00", "B"}, {4, 6000, "10.00", "A"}, {7, 5000, "10.00", "A"}, {2, 6000, "10.00", "A"}});
    TSilentImportProgress progress;
    ASSERT_TRUE(RenumberUnique(table, {"FREQ", "START", "STATION"}, progress).done());
    // 7 first by frequency, then the two ties in their old order (2 before 4), then B.
    QStringList rows;
    // Walks the table in its current order and records key, frequency and station.
    for (table.first(); !table.eof(); table.next())
        rows << table.field(0).asString() + ":" + table.field(1).asString() + table.field(3).asString();
    EXPECT_EQ(rows, (QStringList{"1:5000A", "2:6000A", "3:6000A", "4:6000B"}));
}

TEST_F(ImportStepsTest, KeysAtBothEndsOfTheRangeAreRenumbered)
{
    TImportTarget target(path());
    kdb::Table& table = target.create(ImportSchema(kFields));
    // The keys sit at INT32_MAX and INT32_MIN; ordering by FREQ puts A (6000) before B (7000), so
    // the maximum key becomes 1 and the minimum becomes 2.
    appendRows(table, {{std::numeric_limits<qint32>::max(), 6000, "", "A"}, {std::numeric_limits<qint32>::min(), 7000, "", "B"}});
    TSilentImportProgress progress;
    ASSERT_TRUE(RenumberUnique(table, {"FREQ"}, progress).done());
    // The table stays open after renumbering.
    ASSERT_TRUE(table.isOpen());
    QStringList rows;
    for (table.first(); !table.eof(); table.next())
        rows << table.field(0).asString() + ":" + table.field(3).asString();
    EXPECT_EQ(rows, (QStringList{"1:A", "2:B"}));
}

TEST_F(ImportStepsTest, CancelledRenumberingKeepsTheOldNumbers)
{
    TImportTarget target(path());
    kdb::Table& table = target.create(ImportSchema(kFields));
    appendRows(table, shuffledStations(2000, 60001));
    TSilentImportProgress progress;
    // The cancel is already asked for before renumbering starts.
    progress.cancel = true;
    const TStepEnd end = RenumberUnique(table, {"FREQ", "START", "STATION"}, progress);
    EXPECT_TRUE(end.cancelled);
    EXPECT_FALSE(table.hasIndex("Temp"));
    // No file with "renumbering" in its name is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList({"*renumbering*"}, QDir::Files), QStringList());
    table.first();
    // 2000 keys from 60001 end at 62000; the first and last rows still hold these old ends.
    EXPECT_EQ(table.field(0).asInteger(), 60001);
    table.last();
    EXPECT_EQ(table.field(0).asInteger(), 62000);
}

TEST_F(ImportStepsTest, UnknownOrderFieldIsReportedAndChangesNothing)
{
    TImportTarget target(path());
    kdb::Table& table = target.create(ImportSchema(kFields));
    appendRows(table, {{5, 6000, "", "A"}});
    TSilentImportProgress progress;
    // NOSUCH is not a column, so the step reports an error instead of renumbering.
    const TStepEnd end = RenumberUnique(table, {"FREQ", "NOSUCH"}, progress);
    EXPECT_FALSE(end.error.isEmpty());
    EXPECT_FALSE(table.hasIndex("Temp"));
    table.first();
    // The only row keeps key 5.
    EXPECT_EQ(table.field(0).asInteger(), 5);
}

TEST_F(ImportStepsTest, IndexesAreNamedAfterTheirFirstField)
{
    TImportTarget target(path());
    kdb::Table& table = target.create(ImportSchema(kFields));
    TSilentImportProgress progress;
    // The third list has spaces around its names; the checks below show they are trimmed both in
    // the index name and in its fields.
    ASSERT_TRUE(BuildIndices(table, {"FREQ;START;STATION", "STATION;START;FREQ", " START ; STATION ; FREQ "}, progress));
    EXPECT_EQ(table.indexNames(), (QStringList{"FREQ", "STATION", "START"}));
    EXPECT_EQ(table.indexDef("START").fields, (QStringList{"START", "STATION", "FREQ"}));

    // A field the table does not have, or an empty list, is an error of the table layer.
    for (const QString& bad : {QStringLiteral("NOSUCH;FREQ"), QStringLiteral(" ; ")})
        EXPECT_THROW(BuildIndices(table, {bad}, progress), kdb::DatabaseError) << bad.toStdString();

    // With a cancel asked for, BuildIndices returns false instead of building.
    progress.cancel = true;
    EXPECT_FALSE(BuildIndices(table, {"FREQ;STATION"}, progress));
}

TEST(ModeEntries, TwentyAtMostAndTheRestGivenBack)
{
    struct Case {
        int names;
        int written;
    };
    // Each case gives the names offered and how many are written; 25 names write 20 and give the
    // other 5 back.
    for (const Case c : {Case{0, 0}, Case{3, 3}, Case{20, 20}, Case{25, 20}}) {
        TDBDefinition definition;
        // Entry 19 starts filled, so the checks below show that entries past the written names end
        // empty.
        definition.Modes[19].Name = "Old";
        QStringList names;
        for (int i = 0; i < c.names; ++i)
            names << QStringLiteral("M%1").arg(i, 2, 10, QChar('0'));
        // Names ending in '1' (M01, M11, ...) get mode code 5 and the others 1, so the codes show
        // that each entry took its own name's code.
        const QStringList left = FillModeEntries(definition, names, [](const QString& n) { return std::uint8_t(n.endsWith('1') ? 5 : 1); });
        EXPECT_EQ(left, names.mid(c.written)) << c.names;
        for (int m = 0; m < kDBModeCount; ++m) {
            EXPECT_EQ(definition.Modes[m].Name, m < c.written ? names[m] : QString()) << c.names << " " << m;
            EXPECT_EQ(definition.Modes[m].ModeCode, m < c.written ? (names[m].endsWith('1') ? 5 : 1) : 0);
        }
    }
}

TEST_F(ImportStepsTest, DefinitionFromFieldsKeepsItsRolesWhenWritten)
{
    // STATION is passed in the second list; the checks below find it as field 3 with a pick list
    // and a fixed name, while FREQ has none.
    TDBDefinition definition = DefinitionFromFields(kFields, {"STATION"});
    SetRole(definition, "FREQ", frFrequency, 1);
    SetRole(definition, "START", frStart, 0);
    // NOSUCH is no field, so the stop role stays at -1 in the definition read back.
    SetRole(definition, "NOSUCH", frStop, 0);

    TImportTarget target(path());
    target.create(ImportSchema(kFields));
    // Finishing writes the definition side file and puts the table at the target path.
    target.finish(definition);

    TDBDefinition read;
    ASSERT_TRUE(ReadDefinition(FindSideFile(path(), kDefinitionExt), read));
    EXPECT_EQ(read.SelectedCount, 4);
    EXPECT_EQ(read.Fields[1].DisplayName, "Frequency");
    EXPECT_EQ(read.Fields[2].Width, 5);
    EXPECT_EQ(read.Fields[0].Required, 1);
    EXPECT_EQ(read.Fields[3].PickList, 1);
    EXPECT_EQ(read.Fields[1].PickList, 0);
    EXPECT_EQ(read.Fields[3].FixedName, 1);
    EXPECT_EQ(read.RoleField[frFrequency], 1);
    EXPECT_EQ(read.RoleFormat[frFrequency], 1);
    EXPECT_EQ(read.RoleField[frStart], 2);
    EXPECT_EQ(read.RoleField[frStop], -1);
    EXPECT_TRUE(QFile::exists(path()));
}

TEST_F(ImportStepsTest, UnfinishedTargetLeavesTheDatabaseThereAsItWas)
{
    // A database of that name with its side files.
    const QStringList old{QFileInfo(path()).fileName(), QFileInfo(SideFileName(path(), kDefinitionExt)).fileName(),
                          QFileInfo(SideFileName(path(), kViewStateExt)).fileName(),
                          QFileInfo(SideFileName(path(), kColumnsExt)).fileName()};
    for (const QString& name : old) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    {
        TImportTarget target(path());
        kdb::Table& table = target.create(ImportSchema(kFields));
        appendRows(table, {{1, 6000, "", "A"}});
    }
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    QStringList expected = old;
    expected.sort();
    // Only the four old files remain, and each still holds its old bytes.
    EXPECT_EQ(left, expected);
    for (const QString& name : old) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "old") << name.toStdString();
    }
}

TEST_F(ImportStepsTest, AnImportNeverReplacesADatabaseOpenInAWindow)
{
    {
        // A first import that finishes, leaving one row with station "Old" at the target.
        TImportTarget first(path());
        appendRows(first.create(ImportSchema(kFields)), {{1, 6000, "", "Old"}});
        TDBDefinition definition = DefinitionFromFields(kFields, {});
        first.finish(definition);
    }
    kivo::kdb::TableUseLock window;
    // A Use lock stands for a database window holding the target open.
    ASSERT_EQ(window.acquire(path(), kivo::kdb::TableUseLock::Kind::Use), kivo::kdb::TableUseLock::Result::Acquired);
    {
        TImportTarget target(path());
        appendRows(target.create(ImportSchema(kFields)), {{1, 7000, "", "New"}});
        TDBDefinition definition = DefinitionFromFields(kFields, {});
        // Finishing while the window holds the target throws OperationError.
        EXPECT_THROW(target.finish(definition), kivo::OperationError);
    }
    // The target still holds the first import's single row.
    kdb::Table table;
    table.open(path());
    ASSERT_EQ(table.recordCount(), 1);
    EXPECT_EQ(table.fieldByName("STATION").asString(), "Old");
    // Nothing of the import is left beside it.
    EXPECT_FALSE(QFileInfo::exists(ImportWorkingPath(path())));
}

} // namespace
