// Reading a few fields of every row: the texts and numbers are those a Row gives for every
// type and stored form (written here and by the sqlite3 tool), a string used again for texts
// of every length and script keeps nothing of the one before, the rows are those of the keys
// asked for, and a position the table lacks is refused.

#include "platform/kdb/kdb_field_reader.h"
#include "platform/kdb/tests/kdb_test_tables.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace kivo::kdb;

namespace {

TableSchema everyType()
{
    return TableSchema{{
        {kUniqueField, FieldType::Counter, 0, false},
        {QStringLiteral("STATION"), FieldType::String, 40, false},
        {QStringLiteral("FREQ"), FieldType::Float, 0, false},
        {QStringLiteral("POWER"), FieldType::Integer, 0, false},
        {QStringLiteral("QSL"), FieldType::Boolean, 0, false},
        {QStringLiteral("DATE"), FieldType::Date, 0, false},
        {QStringLiteral("REMARKS"), FieldType::Memo, 0, false},
    }, {}};
}

void runSqlite(const QString& path, const QString& sql)
{
    QProcess p;
    p.start("sqlite3", {path, sql});
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// A number as Row reads it, or nothing when it raises the conversion error.
std::optional<double> rowFloat(const Row& row, int field)
{
    try {
        return row.asFloat(field);
    } catch (const kivo::ConvertError&) {
        return std::nullopt;
    }
}

} // namespace

TEST(KdbFieldReader, ReadsEveryTypeAsARowDoes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Types.db");
    Table::create(path, everyType());
    {
        Table t;
        t.open(path);
        struct Values {
            const char* station;
            double freq;
            qint64 power;
            bool qsl;
            QDate date;
            QString remarks;
        };
        const Values rows[] = {
            {"A long station name of many letters", 9410, 500, true, QDate(2024, 5, 1), "Target: Europe"},
            {"BBC", 15.575, -3, false, QDate(1999, 12, 31), ""},
            {"", 0.1, 0, false, QDate(), QString()},
            {"Radio Exterior de Espa\u00f1a", 6055.5, 100, true, QDate(2001, 1, 2), QString::fromUtf8("\u0420\u0443\u0441\u044c")},
            {"RNZ", 1e-7, 2147483647, true, QDate(2020, 2, 29), "x"},
        };
        for (const Values& v : rows) {
            t.append();
            t.fieldByName("STATION").setString(QString::fromUtf8(v.station));
            t.fieldByName("FREQ").setFloat(v.freq);
            t.fieldByName("POWER").setInteger(v.power);
            t.fieldByName("QSL").setBoolean(v.qsl);
            t.fieldByName("DATE").setDate(v.date);
            t.fieldByName("REMARKS").setString(v.remarks);
            t.post();
        }
    }
    // Stored forms that only another program writes: a number in a text field, a text in a
    // number field (no number, and one that is), a null frequency.
    runSqlite(path, "INSERT INTO data (STATION, FREQ, POWER, QSL) VALUES (1234, 'abc', '77', 'T');"
                    "INSERT INTO data (STATION, FREQ, REMARKS) VALUES ('Plain', ' 7200.5 ', 3.25);"
                    "INSERT INTO data (STATION) VALUES (NULL)");

    Table t;
    t.open(path, OpenMode::ReadOnly);
    // Filtered to one row: the reader reads every row in key order all the same.
    t.setFilter({{QStringLiteral("POWER"), CompareOp::Equal, 500}});
    t.setFiltered(true);
    ASSERT_EQ(t.recordCount(), 1);
    Table whole;
    whole.open(path, OpenMode::ReadOnly);
    const std::vector<Row> expected = whole.rows(1, whole.recordCount());
    ASSERT_EQ(expected.size(), 8u);

    const QList<int> fields{6, 1, 2, 3, 4, 5}; // in another order than the table's
    FieldReader reader(t, fields);
    QString text; // used again for every value
    std::size_t at = 0;
    while (reader.next()) {
        ASSERT_LT(at, expected.size());
        const Row& row = expected[at];
        SCOPED_TRACE(testing::Message() << "key " << row.key());
        EXPECT_EQ(reader.key(), row.key());
        for (int i = 0; i < fields.size(); ++i) {
            SCOPED_TRACE(t.fieldDefs().at(fields[i]).name.toStdString());
            reader.text(i, text);
            EXPECT_EQ(text, row.asString(fields[i]));
            const std::optional<double> number = rowFloat(row, fields[i]);
            if (number)
                EXPECT_EQ(reader.asFloat(i), *number);
            else
                EXPECT_THROW(reader.asFloat(i), kivo::ConvertError);
        }
        ++at;
    }
    EXPECT_EQ(at, expected.size());
    EXPECT_FALSE(reader.next());
}

TEST(KdbFieldReader, ReadsTheKeysAskedForAndRefusesAFieldTheTableLacks)
{
    kivo::kdb::test::TableFolder folder;
    const QString path = folder.make({{6000, "A", "", "01.00"}, {7000, "B", "", "02.00"}, {8000, "C", "", "03.00"},
                                      {9000, "D", "", "04.00"}});
    Table t;
    t.open(path);
    t.gotoBookmark(3);
    t.edit(); // an edit of the table's own stays as it is
    t.fieldByName("START").setString("09.00");
    {
        FieldReader reader(t, {t.fieldIndex("START")}, 2, 3);
        QList<qint64> keys;
        QStringList starts;
        QString text;
        while (reader.next()) {
            keys << reader.key();
            reader.text(0, text);
            starts << text;
        }
        EXPECT_EQ(keys, (QList<qint64>{2, 3}));
        EXPECT_EQ(starts, (QStringList{"02.00", "03.00"}));
    }
    EXPECT_EQ(t.state(), DataSetState::Edit);
    EXPECT_EQ(t.fieldByName("START").asString(), "09.00");
    t.cancel();
    {
        // Only the keys, from a key on.
        FieldReader reader(t, {}, 2);
        int rows = 0;
        while (reader.next())
            ++rows;
        EXPECT_EQ(rows, 3);
    }
    try {
        FieldReader reader(t, {t.fieldCount()});
        FAIL() << "a field the table lacks";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), DatabaseError::Kind::FieldNotFound);
    }
}

// Rows tested by their texts in SQLite's own pass: the test sees, row by row in key order, the
// texts a Row gives for every type and stored form; the keys of the rows it passes come back
// in key order, limited to the keys asked for; the table's cursor, filter and edit stay as
// they were; a test that raises ends the read with its own error and the table reads on; and
// a position the table lacks is refused.
TEST(KdbFieldReader, KeysPassingTestsEachRowByTheTextsARowGives)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Types.db");
    Table::create(path, everyType());
    {
        Table t;
        t.open(path);
        EXPECT_FALSE(FieldReader::keyRange(t).has_value());
        EXPECT_TRUE(FieldReader::keysPassing(t, {1}, [](std::span<const QString>) { return true; }).empty());
        for (const char* station : {"BBC", "", "Radio Exterior de Espa\u00f1a"}) {
            t.append();
            t.fieldByName("STATION").setString(QString::fromUtf8(station));
            t.fieldByName("FREQ").setFloat(9410.5);
            t.fieldByName("POWER").setInteger(250);
            t.fieldByName("QSL").setBoolean(true);
            t.fieldByName("DATE").setDate(QDate(2024, 5, 1));
            t.fieldByName("REMARKS").setString(QString::fromUtf8("\u0420\u0443\u0441\u044c"));
            t.post();
        }
    }
    runSqlite(path, "INSERT INTO data (STATION, FREQ, POWER, QSL) VALUES (1234, 'abc', '77', 'T');"
                    "INSERT INTO data (STATION, FREQ, REMARKS) VALUES ('Plain', ' 7200.5 ', 3.25);"
                    "INSERT INTO data (STATION) VALUES (NULL)");

    Table whole;
    whole.open(path, OpenMode::ReadOnly);
    const std::vector<Row> rows = whole.rows(1, whole.recordCount());
    ASSERT_EQ(rows.size(), 6u);

    Table t;
    t.open(path);
    t.setFilter({{QStringLiteral("POWER"), CompareOp::Equal, 250}});
    t.setFiltered(true);
    t.gotoBookmark(2);
    t.edit();
    t.fieldByName("STATION").setString("Edited");
    const QList<int> fields{6, 1, 2, 3, 4, 5};
    std::size_t at = 0;
    const std::vector<Bookmark> keys = FieldReader::keysPassing(t, fields, [&](std::span<const QString> texts) {
        EXPECT_EQ(texts.size(), std::size_t(fields.size()));
        if (at >= rows.size()) {
            ADD_FAILURE() << "more rows than the table holds";
            return false;
        }
        const Row& row = rows[at++];
        for (int i = 0; i < fields.size(); ++i)
            EXPECT_EQ(texts[std::size_t(i)], row.asString(fields[i])) << "key " << row.key() << " field " << fields[i];
        return texts[1].isEmpty() || texts[1] == "Plain"; // STATION
    });
    EXPECT_EQ(at, rows.size());
    EXPECT_EQ(keys, (std::vector<Bookmark>{2, 5, 6}));
    EXPECT_EQ(t.state(), DataSetState::Edit);
    EXPECT_EQ(t.fieldByName("STATION").asString(), "Edited");
    EXPECT_EQ(t.recordCount(), 3);
    t.cancel();
    EXPECT_EQ(t.bookmark(), 2);

    EXPECT_EQ(FieldReader::keyRange(t), (std::pair<Bookmark, Bookmark>(1, 6)));
    const auto every = [](std::span<const QString>) { return true; };
    EXPECT_EQ(FieldReader::keysPassing(t, {}, every, 2, 4), (std::vector<Bookmark>{2, 3, 4}));
    EXPECT_EQ(FieldReader::keysPassing(t, {1}, every, 7), std::vector<Bookmark>{});

    int calls = 0;
    EXPECT_THROW(FieldReader::keysPassing(t, {1}, [&](std::span<const QString>) -> bool {
        if (++calls == 3)
            throw kivo::ConvertError("not a station");
        return true;
    }), kivo::ConvertError);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(t.rows(1, 10).size(), 3u);
    EXPECT_EQ(FieldReader::keysPassing(t, {1}, every).size(), 6u);
    try {
        FieldReader::keysPassing(t, {t.fieldCount()}, every);
        FAIL() << "a field the table lacks";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), DatabaseError::Kind::FieldNotFound);
    }
}
