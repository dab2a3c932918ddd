// Field values: conversions between the stored forms and what the program reads and writes,
// and what post refuses.

#include "platform/kdb/field_value.h"
#include "platform/kdb/tests/kdb_test_tables.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace kivo::kdb;
using kivo::kdb::test::TableFolder;

namespace {

const FieldDef kFloat{QStringLiteral("LAT"), FieldType::Float, 0, false};
const FieldDef kInteger{QStringLiteral("POWER"), FieldType::Integer, 0, false};
const FieldDef kSmall{QStringLiteral("LEVEL"), FieldType::SmallInt, 0, false};
const FieldDef kText{QStringLiteral("STATION"), FieldType::String, 36, false};
const FieldDef kDate{QStringLiteral("DATE"), FieldType::Date, 0, false};
const FieldDef kDateTime{QStringLiteral("LOGGED"), FieldType::DateTime, 0, false};
const FieldDef kBoolean{QStringLiteral("QSL"), FieldType::Boolean, 0, false};

TEST(KdbFieldValue, FloatsReadAsTheirShortestText)
{
    EXPECT_EQ(field_value::toText(kFloat, 100.0), "100");
    EXPECT_EQ(field_value::toText(kFloat, 51.5), "51.5");
    EXPECT_EQ(field_value::toText(kFloat, 0.1 + 0.2), "0.3");
    EXPECT_EQ(field_value::toText(kFloat, -0.25), "-0.25");
    EXPECT_EQ(field_value::toText(kFloat, QVariant()), "");
}

// The text of a float is Qt's 'g' form with 15 digits for every kind of number: whole, signed
// zero, fractions, tiny and huge (exponents), the edges of the exact integers, halves that round
// up at the fifteenth digit, and not numbers.
TEST(KdbFieldValue, FloatTextsAreQtsFifteenDigitForm)
{
    const double cases[] = {0.0, -0.0, 1.0, -1.0, 9500.0, 9500.5, 21450.125, 0.1, 0.3, 1.0 / 3, 2.0 / 3, 0.0001,
        0.00012345678901234, 0.00001, 1e-300, 5e-324, 123456789012345.0, 999999999999999.0, 1e15, 1e15 + 2,
        1234567890123456.0, 100000000000000.5, 43306401850498.25, 1e20, -1e20, 1.7976931348623157e308, 51.4769, -0.125, 99999.99999999999,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN()};
    for (double value : cases)
        EXPECT_EQ(field_value::floatText(value), QString::number(value, 'g', 15)) << value;
    // Numbers as tables hold them: kHz with a fraction, coordinates, and numbers of any size.
    std::mt19937_64 random(52);
    std::uniform_real_distribution<double> kHz(0, 30000);
    std::uniform_int_distribution<int> exponent(-40, 40);
    for (int i = 0; i < 20000; ++i) {
        const double frequency = std::round(kHz(random) * 1000) / 1000;
        const double scaled = kHz(random) * std::pow(10.0, exponent(random));
        for (double value : {frequency, -frequency, scaled})
            ASSERT_EQ(field_value::floatText(value), QString::number(value, 'g', 15)) << value;
    }
}

TEST(KdbFieldValue, NumbersConvertAsTheDelphiFieldsDid)
{
    // A float read as an integer rounds; a text written to a number field must be a number.
    EXPECT_EQ(field_value::toInteger(kFloat, 2.5), 3);
    EXPECT_EQ(field_value::toInteger(kFloat, -2.5), -3);
    EXPECT_EQ(field_value::toInteger(kFloat, 2.4), 2);
    EXPECT_EQ(field_value::fromText(kFloat, QStringLiteral(" 9.5 ")), QVariant(9.5));
    EXPECT_EQ(field_value::fromText(kInteger, QStringLiteral("5000")), QVariant(qlonglong(5000)));
    EXPECT_EQ(field_value::fromFloat(kInteger, 99.6), QVariant(qlonglong(100)));
    EXPECT_EQ(field_value::fromFloat(kText, 6.0), QVariant(QStringLiteral("6")));
    EXPECT_EQ(field_value::fromInteger(kFloat, 7), QVariant(7.0));
    EXPECT_FALSE(field_value::fromText(kFloat, QStringLiteral("")).isValid());
    EXPECT_THROW(field_value::fromText(kFloat, QStringLiteral("51N00")), kivo::ConvertError);
    EXPECT_THROW(field_value::fromText(kInteger, QStringLiteral("12.5")), kivo::ConvertError);
    EXPECT_THROW(field_value::toFloat(kFloat, QStringLiteral("abc")), kivo::ConvertError);
    try {
        field_value::fromText(kFloat, QStringLiteral("abc"));
    } catch (const kivo::ConvertError& e) {
        EXPECT_EQ(e.message(), "'abc' is not a valid floating point value");
    }
}

TEST(KdbFieldValue, IntegersOutsideTheirFieldAreRefused)
{
    EXPECT_EQ(field_value::fromInteger(kSmall, 32767), QVariant(qlonglong(32767)));
    for (qint64 value : {qint64(32768), qint64(-32769)}) {
        try {
            field_value::fromInteger(kSmall, value);
            ADD_FAILURE() << value;
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.kind(), DatabaseError::Kind::OutOfRange);
            EXPECT_TRUE(e.message().contains("LEVEL"));
        }
    }
    EXPECT_THROW(field_value::fromInteger(kInteger, qint64(1) << 31), DatabaseError);
}

TEST(KdbFieldValue, DatesAreStoredAsIsoTextAndReadBack)
{
    EXPECT_EQ(field_value::fromDate(kDate, QDate(2024, 5, 1)), QVariant(QStringLiteral("2024-05-01")));
    EXPECT_EQ(field_value::fromDateTime(kDateTime, QDateTime(QDate(2024, 5, 1), QTime(18, 30))),
        QVariant(QStringLiteral("2024-05-01 18:30:00")));
    EXPECT_EQ(field_value::toDate(kDate, QStringLiteral("2024-05-01")), QDate(2024, 5, 1));
    EXPECT_EQ(field_value::toDateTime(kDateTime, QStringLiteral("2024-05-01 18:30:00")),
        QDateTime(QDate(2024, 5, 1), QTime(18, 30)));
    // As a number, a date is its day count from 30 December 1899.
    EXPECT_DOUBLE_EQ(field_value::toFloat(kDate, QStringLiteral("1900-01-01")), 2.0);
    EXPECT_EQ(field_value::fromFloat(kDateTime, 45413.75), QVariant(QStringLiteral("2024-05-01 18:00:00")));
    EXPECT_FALSE(field_value::fromDate(kDate, QDate()).isValid());
    EXPECT_THROW(field_value::fromText(kDate, QStringLiteral("not a date")), kivo::ConvertError);
}

TEST(KdbFieldValue, TextsBooleansAndNulls)
{
    EXPECT_FALSE(field_value::fromText(kText, QString()).isValid()); // an empty text is null
    EXPECT_EQ(field_value::fromText(kText, QStringLiteral(" a ")), QVariant(QStringLiteral(" a ")));
    EXPECT_EQ(field_value::toText(kBoolean, qlonglong(1)), "True");
    EXPECT_EQ(field_value::fromText(kBoolean, QStringLiteral("false")), QVariant(qlonglong(0)));
    EXPECT_EQ(field_value::toNatural(kBoolean, qlonglong(1)), QVariant(true));
    EXPECT_EQ(field_value::toNatural(kDate, QStringLiteral("2024-05-01")), QVariant(QDate(2024, 5, 1)));
    EXPECT_EQ(field_value::toInteger(kInteger, QVariant()), 0);
}

class KdbPost : public testing::Test {
protected:
    void SetUp() override
    {
        file = folder.make({{6000, "Radio One", "", ""}});
        table.open(file);
    }

    DatabaseError::Kind postFailure()
    {
        try {
            table.post();
        } catch (const DatabaseError& e) {
            message = e.message();
            return e.kind();
        }
        return DatabaseError::Kind::Failed;
    }

    TableFolder folder;
    QString file;
    Table table;
    QString message;
};

TEST_F(KdbPost, RequiredFieldsAndEmptyTextsAreRefused)
{
    table.insert();
    table.fieldByName("FREQ").setFloat(7000);
    table.fieldByName("STATION").setString("");
    EXPECT_EQ(postFailure(), DatabaseError::Kind::RequiredField);
    EXPECT_EQ(message, "Field 'STATION' must have a value");
    EXPECT_EQ(table.state(), DataSetState::Insert); // nothing lost: the row can be mended
    table.fieldByName("STATION").setString("Radio Two");
    table.post();
    EXPECT_EQ(table.recordCount(), 2);
    EXPECT_EQ(table.fieldByName("STATION").asString(), "Radio Two");
    EXPECT_TRUE(table.fieldByName("COUNTRY").isNull());
}

TEST_F(KdbPost, TooLongTextIsRefusedNeverCut)
{
    table.edit();
    table.fieldByName("STATION").setString("Thirteen char");
    EXPECT_EQ(postFailure(), DatabaseError::Kind::ValueTooLong);
    EXPECT_EQ(message, "Field 'STATION' holds at most 12 characters; the text has 13");
    table.cancel();
    EXPECT_EQ(table.fieldByName("STATION").asString(), "Radio One");

    // The size counts characters, not bytes.
    table.edit();
    table.fieldByName("STATION").setString(QString::fromUtf8("Ünïcödé Räd\U0001F4FB"));
    table.post();
    EXPECT_EQ(table.fieldByName("STATION").asString(), QString::fromUtf8("Ünïcödé Räd\U0001F4FB"));
}

TEST_F(KdbPost, WritingNeedsInsertOrEditAndTheCounterIsTheTables)
{
    try {
        table.fieldByName("STATION").setString("x");
        ADD_FAILURE();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), DatabaseError::Kind::NotEditing);
    }
    table.edit();
    try {
        table.fieldByName("UNIQUE").setInteger(10);
        ADD_FAILURE();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), DatabaseError::Kind::ReadOnly);
    }
    EXPECT_THROW(table.fieldByName("FREQ").setString("fast"), kivo::ConvertError);
    EXPECT_THROW(table.fieldByName("NOSUCH"), DatabaseError);
    EXPECT_EQ(table.fieldIndex("station"), 2);
}

TEST_F(KdbPost, TheCounterNeverGivesANumberTwice)
{
    TableFolder::add(table, {7000, "Two", "", ""});
    TableFolder::add(table, {8000, "Three", "", ""});
    ASSERT_TRUE(table.gotoBookmark(3));
    table.deleteRecord();
    table.close();
    table.open(file);
    TableFolder::add(table, {9000, "Four", "", ""});
    EXPECT_EQ(table.bookmark(), 4);
    EXPECT_EQ(test::keysForward(table), (QList<qint64>{1, 2, 4}));
}

TEST_F(KdbPost, HooksRunAroundTheWrite)
{
    // The database window clears a zero date before post and refreshes its lists after.
    QStringList calls;
    table.setBeforePost([&](Table& t) {
        calls << "before";
        if (t.fieldByName("DATE").asFloat() == 0)
            t.fieldByName("DATE").clear();
    });
    table.setAfterPost([&](Table& t) { calls << "after " + t.fieldByName("STATION").asString(); });
    table.edit();
    table.fieldByName("DATE").setFloat(0);
    EXPECT_EQ(table.fieldByName("DATE").asDate(), QDate(1899, 12, 30));
    table.post();
    EXPECT_EQ(calls, (QStringList{"before", "after Radio One"}));
    EXPECT_TRUE(table.fieldByName("DATE").isNull());
}

TEST_F(KdbPost, CancelDropsTheBufferAndDeleteMovesOn)
{
    TableFolder::add(table, {7000, "Two", "", ""});
    table.first();
    table.edit();
    table.fieldByName("STATION").setString("Changed");
    table.cancel();
    EXPECT_EQ(table.fieldByName("STATION").asString(), "Radio One");
    table.deleteRecord();
    EXPECT_EQ(table.fieldByName("STATION").asString(), "Two");
    EXPECT_EQ(table.recordCount(), 1);
    table.deleteRecord();
    EXPECT_TRUE(table.isEmpty());
    EXPECT_TRUE(table.eof());
    EXPECT_EQ(table.recNo(), 0);
}

TEST_F(KdbPost, MovingOnPostsTheRowBeingEdited)
{
    TableFolder::add(table, {7000, "Two", "", ""});
    table.first();
    table.edit();
    table.fieldByName("COUNTRY").setString("Chile");
    table.next();
    EXPECT_EQ(table.state(), DataSetState::Browse);
    table.first();
    EXPECT_EQ(table.fieldByName("COUNTRY").asString(), "Chile");
    // A row that cannot be posted stops the move, and stays for mending.
    table.insert();
    EXPECT_THROW(table.last(), DatabaseError);
    EXPECT_EQ(table.state(), DataSetState::Insert);
    EXPECT_EQ(table.recNo(), 0);
}

TEST_F(KdbPost, ATransactionPostsTogetherOrNotAtAll)
{
    table.startTransaction();
    TableFolder::add(table, {7000, "Two", "", ""});
    TableFolder::add(table, {8000, "Three", "", ""});
    EXPECT_EQ(table.recordCount(), 3);
    table.rollback();
    EXPECT_EQ(table.recordCount(), 1);
    table.startTransaction();
    TableFolder::add(table, {7000, "Two", "", ""});
    table.commit();
    Table other;
    other.open(file, OpenMode::ReadOnly);
    EXPECT_EQ(other.recordCount(), 2);
}

TEST_F(KdbPost, DisabledControlsHoldTheSignalsBack)
{
    QSignalSpy resets(&table, &Table::dataReset);
    QSignalSpy moves(&table, &Table::currentChanged);
    table.disableControls();
    TableFolder::add(table, {7000, "Two", "", ""});
    table.first();
    table.next();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(moves.count(), 0);
    table.enableControls();
    EXPECT_EQ(resets.count(), 1);
}

} // namespace
