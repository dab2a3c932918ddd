// Filters: the text form read strictly, and conditions that reach SQL only as checked, quoted
// names and bound values, whatever a row or a file holds.

#include "platform/kdb/tests/kdb_test_tables.h"
#include "platform/rtl/kivo_exceptions.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

using namespace kivo::kdb;
using kivo::kdb::test::keysForward;
using kivo::kdb::test::TableFolder;

namespace {

TEST(KdbFilterText, ReadsTheLanguageOfTheViewStateFile)
{
    const Filter filter = parseFilter("FREQ>=5000 AND  STATION='Voice of ''Free'' Radio' and START<06.00 AND DATE<='2024-05-01'");
    ASSERT_EQ(filter.size(), 4);
    EXPECT_EQ(filter[0], (Condition{"FREQ", CompareOp::GreaterOrEqual, QStringLiteral("5000")}));
    EXPECT_EQ(filter[1], (Condition{"STATION", CompareOp::Equal, QStringLiteral("Voice of 'Free' Radio")}));
    EXPECT_EQ(filter[2], (Condition{"START", CompareOp::Less, QStringLiteral("06.00")}));
    EXPECT_EQ(filter[3].op, CompareOp::LessOrEqual);
    EXPECT_EQ(parseFilter(filterText(filter)), filter);
    EXPECT_EQ(filterText({{"STATION", CompareOp::Equal, "O'Hara"}, {"FREQ", CompareOp::Greater, 5.5}}),
        "STATION='O''Hara' AND FREQ>5.5");
    EXPECT_TRUE(parseFilter("  ").isEmpty());

    // A quoted text and a number stay apart; a name with a blank is written in double quotes.
    const auto terms = readFilterTerms("\"MY FIELD\"<='5' AND FREQ>-1.5");
    ASSERT_TRUE(terms);
    EXPECT_EQ(*terms, (QList<FilterTerm>{{"MY FIELD", CompareOp::LessOrEqual, "5", true},
                                         {"FREQ", CompareOp::Greater, "-1.5", false}}));
    const Filter named{{"MY FIELD", CompareOp::Equal, "x"}, {"FREQ", CompareOp::Less, 1e20}};
    EXPECT_EQ(filterText(named), "\"MY FIELD\"='x' AND FREQ<100000000000000000000");
    EXPECT_EQ(parseFilter(filterText(named))[0], named[0]);
}

struct RefusedText {
    const char* name;
    const char* text;
};

class KdbFilterRefused : public testing::TestWithParam<RefusedText> {};

TEST_P(KdbFilterRefused, AnythingElseIsAnError)
{
    try {
        parseFilter(QString::fromUtf8(GetParam().text));
        ADD_FAILURE() << "read";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), DatabaseError::Kind::InvalidFilter);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, KdbFilterRefused,
    testing::Values(
        RefusedText{"or", "FREQ=1 OR 1=1"},
        RefusedText{"statement", "FREQ=1; DROP TABLE data"},
        RefusedText{"function", "STATION=lower('a')"},
        RefusedText{"parenthesis", "(FREQ=1)"},
        RefusedText{"unclosed quote", "STATION='BBC"},
        RefusedText{"no value", "FREQ>="},
        RefusedText{"no operator", "FREQ 5000"},
        RefusedText{"like", "STATION LIKE 'B%'"},
        RefusedText{"comment", "FREQ=1 -- x"},
        RefusedText{"trailing and", "FREQ=1 AND"},
        RefusedText{"exponent", "FREQ=1e5"},
        RefusedText{"not equal", "FREQ<>1"},
        RefusedText{"bare word", "MODE=AM"},
        RefusedText{"number glued to a word", "FREQ=5OR 1=1"}),
    [](const testing::TestParamInfo<RefusedText>& info) { return kivo::test::caseName(info.index, info.param.name); });

class KdbFilter : public testing::Test {
protected:
    void SetUp() override
    {
        table.open(folder.make({
            {5000, "Our 'Free'", "USA", "06.00"}, // 1
            {6000, "Bob'); DROP", "", "12.00"},    // 2
            {7000, "BBC", "UK", "18.00"},             // 3
            {9410, "bbc", "uk", "18.30"},             // 4
        }));
        table.setFiltered(true);
    }

    QList<qint64> filtered(const Filter& filter)
    {
        table.setFilter(filter);
        return keysForward(table);
    }

    TableFolder folder;
    Table table;
};

TEST_F(KdbFilter, ValuesAreBoundNotSpliced)
{
    EXPECT_EQ(filtered({{"STATION", CompareOp::Equal, "Our 'Free'"}}), QList<qint64>{1});
    EXPECT_EQ(filtered(parseFilter("STATION='Bob''); DROP'")), QList<qint64>{2});
    EXPECT_EQ(filtered({{"STATION", CompareOp::Equal, "x' OR '1'='1"}}), QList<qint64>{});
    EXPECT_EQ(filtered({{"STATION", CompareOp::Equal, "bbc"}}), (QList<qint64>{3, 4})); // letter case ignored
    EXPECT_EQ(table.recordCount(), 2);
    table.setFiltered(false);
    EXPECT_EQ(table.recordCount(), 4);
}

TEST_F(KdbFilter, ValuesCompareAsTheirFieldsType)
{
    EXPECT_EQ(filtered(parseFilter("FREQ>=6000 AND FREQ<9410")), (QList<qint64>{2, 3}));
    EXPECT_EQ(filtered(parseFilter("START>=12.00")), (QList<qint64>{2, 3, 4})); // text, as written
    EXPECT_EQ(filtered({{"COUNTRY", CompareOp::Equal, ""}}), QList<qint64>{2}); // the blank
    EXPECT_THROW(table.setFilter({{"FREQ", CompareOp::Equal, "loud"}}), kivo::ConvertError);
}

TEST_F(KdbFilter, FieldsAreCheckedAgainstTheTable)
{
    // "END" is no field of this table (a Standard database calls it STOP).
    try {
        table.setFilter(parseFilter("END<18.00"));
        ADD_FAILURE();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), DatabaseError::Kind::FieldNotFound);
        EXPECT_TRUE(e.message().contains("'END'"));
    }
    EXPECT_THROW(table.setFilter({{"STATION\" OR 1=1 --", CompareOp::Equal, "x"}}), DatabaseError);
    EXPECT_EQ(table.recordCount(), 4); // the old filter (none) stays
}

TEST_F(KdbFilter, TheRecordFilterAndTheConditionsMustBothAccept)
{
    QList<qint64> onAir{1, 3};
    table.setRecordFilter([&](Bookmark key) { return onAir.contains(key); });
    EXPECT_EQ(filtered({}), (QList<qint64>{1, 3}));
    EXPECT_EQ(filtered({{"FREQ", CompareOp::GreaterOrEqual, 6000}}), QList<qint64>{3});
    EXPECT_EQ(table.recordCount(), 1);
    onAir = {1, 2, 3, 4};
    table.refilter();
    EXPECT_EQ(keysForward(table), (QList<qint64>{2, 3, 4}));
    EXPECT_EQ(table.recordCount(), 3);
    table.setRecNo(2);
    EXPECT_EQ(table.bookmark(), 3);
    EXPECT_EQ(table.recNo(), 2);
}

TEST(KdbHostileNames, FieldAndIndexNamesAreQuotedWherever)
{
    // Names are checked and quoted, never trusted: these are just odd names.
    const QString odd = QStringLiteral("x\" TEXT) DROP TABLE data --");
    TableSchema schema{
        {{kUniqueField, FieldType::Counter, 0, false}, {odd, FieldType::String, 20, false}, {"GROUP", FieldType::String, 10, false}},
        {{"Odd ] index", {odd, "GROUP"}}, {"GROUP", {"GROUP"}}},
    };
    TableFolder folder;
    const QString file = folder.path();
    Table::create(file, schema);
    Table table;
    table.open(file);
    for (const char* value : {"b'", "a\"", "c"}) {
        table.append();
        table.fieldByName(odd).setString(QString::fromUtf8(value));
        table.fieldByName("GROUP").setString("g");
        table.post();
    }
    table.setIndexName("Odd ] index");
    table.setFilter({{odd, CompareOp::GreaterOrEqual, "b"}, {"group", CompareOp::Equal, "G"}});
    table.setFiltered(true);
    EXPECT_EQ(keysForward(table), (QList<qint64>{1, 3}));
    table.close();
    table.open(file);
    EXPECT_EQ(table.fieldDefs()[1].name, odd);
    EXPECT_EQ(table.recordCount(), 3);
}

} // namespace
