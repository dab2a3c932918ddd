// Filters: the text form read strictly, and conditions that reach SQL only as checked, quoted
// names and bound values, whatever a row or a file holds.

#include "platform/kdb/kdb_field_reader.h"
#include "platform/kdb/tests/kdb_test_tables.h"
#include "platform/rtl/kivo_exceptions.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// A record filter given as keys shows what the same keys show through a function: the rows
// both ways, the count, record numbers, seeks and jumps, in either order and with conditions.
struct RecordKeysCase {
    const char* name;
    std::vector<Bookmark> keys;
    const char* index;
    const char* conditions;
    QList<qint64> forward; // the rows shown, in order
};

class KdbRecordKeys : public testing::TestWithParam<RecordKeysCase> {};

// What a table shows, walked every way a window moves.
struct Shown {
    QList<qint64> forward;
    QList<qint64> backward;
    int count = 0;
    QList<qint64> byRecNo;   // setRecNo(n), each n
    QList<int> recNos;       // recNo() after a move to each shown row by its bookmark
    QList<qint64> fromRows;  // rows(1, count)
    QList<qint64> skipping;  // moveBy(3) from the first row, on to the end
    QList<qint64> skippingBack; // moveBy(-3) from the last row, back to the first
    qint64 nearest = kNoBookmark;
    qint64 nearestBetween = kNoBookmark; // a value no row holds

    bool operator==(const Shown&) const = default;
};

Shown shown(Table& table)
{
    Shown s;
    s.forward = keysForward(table);
    for (table.last(); !table.bof(); table.prior())
        s.backward << table.bookmark();
    s.count = table.recordCount();
    for (int n = 1; n <= s.count; ++n) {
        table.setRecNo(n);
        s.byRecNo << table.bookmark();
    }
    for (qint64 key : s.forward) {
        table.first();
        table.gotoBookmark(key);
        s.recNos << table.recNo();
    }
    for (const Row& row : table.rows(1, s.count))
        s.fromRows << row.key();
    table.first();
    while (!table.eof() && table.moveBy(3) == 3)
        s.skipping << table.bookmark();
    table.last();
    while (!table.bof() && table.moveBy(-3) == -3)
        s.skippingBack << table.bookmark();
    table.findNearest({table.indexName().isEmpty() ? QVariant(5) : QVariant("bbc")});
    s.nearest = table.bookmark();
    table.findNearest({table.indexName().isEmpty() ? QVariant(4) : QVariant("Bz")});
    s.nearestBetween = table.bookmark();
    return s;
}

void expectAlike(const Shown& got, const Shown& expected)
{
    EXPECT_EQ(got.forward, expected.forward);
    EXPECT_EQ(got.backward, expected.backward);
    EXPECT_EQ(got.count, expected.count);
    EXPECT_EQ(got.byRecNo, expected.byRecNo);
    EXPECT_EQ(got.recNos, expected.recNos);
    EXPECT_EQ(got.fromRows, expected.fromRows);
    EXPECT_EQ(got.skipping, expected.skipping);
    EXPECT_EQ(got.skippingBack, expected.skippingBack);
    EXPECT_EQ(got.nearest, expected.nearest);
    EXPECT_EQ(got.nearestBetween, expected.nearestBetween);
}

TEST_P(KdbRecordKeys, ShowTheSameAsAFunctionOfTheSameKeys)
{
    const RecordKeysCase& c = GetParam();
    TableFolder folder;
    const QString file = folder.make({
        {5000, "BBC", "UK", "06.00"},  // 1
        {6000, "Abc", "", "12.00"},    // 2
        {7000, "bbc", "UK", "18.00"},  // 3
        {7000, "BBC", "uk", "18.30"},  // 4
        {9410, "Zed", "USA", "01.00"}, // 5
        {5000, "bbc", "", "02.00"},    // 6
        {6000, "Abc", "UK", "03.00"},  // 7
        {9410, "BBC", "USA", "04.00"}, // 8
        {3000, "Mid", "UK", "05.00"},  // 9
    });
    const std::vector<Bookmark> keys = c.keys;
    Table byKeys;
    Table byFunction;
    for (Table* table : {&byKeys, &byFunction}) {
        table->open(file);
        table->setIndexName(QString::fromUtf8(c.index));
        table->setFilter(parseFilter(QString::fromUtf8(c.conditions)));
        table->setFiltered(true);
    }
    byKeys.setRecordKeys(keys);
    byFunction.setRecordFilter([keys](Bookmark key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); });
    byKeys.refilter();
    byFunction.refilter();
    const Shown expected = shown(byFunction);
    const Shown got = shown(byKeys);
    EXPECT_EQ(expected.forward, c.forward);
    expectAlike(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, KdbRecordKeys,
    testing::Values(
        RecordKeysCase{"some", {3, 1, 8, 6, 4}, "", "", {1, 3, 4, 6, 8}},
        RecordKeysCase{"some by station with ties", {3, 1, 8, 6, 4}, "STATION", "", {1, 6, 3, 4, 8}},
        RecordKeysCase{"some under conditions", {3, 1, 8, 6, 4, 9}, "", "FREQ>=5000 AND FREQ<9000", {1, 3, 4, 6}},
        RecordKeysCase{"some under conditions by station", {3, 1, 8, 6, 4, 9}, "STATION", "FREQ>=5000", {1, 6, 3, 4, 8}},
        RecordKeysCase{"every row by station", {1, 2, 3, 4, 5, 6, 7, 8, 9}, "STATION", "", {2, 7, 1, 6, 3, 4, 8, 9, 5}},
        RecordKeysCase{"first and last rows", {9, 1}, "", "", {1, 9}},
        RecordKeysCase{"first and last rows by station", {2, 5}, "STATION", "", {2, 5}},
        RecordKeysCase{"no keys", {}, "", "", {}},
        RecordKeysCase{"keys of no row", {0, 10, 11, -4}, "", "", {}},
        RecordKeysCase{"conditions meeting none of them", {1, 3}, "", "FREQ>9000", {}},
        RecordKeysCase{"keys far apart", {2, 7, 1LL << 40, -(1LL << 40)}, "", "", {2, 7}},
        RecordKeysCase{"keys far apart by station", {7, 5, 1LL << 40}, "STATION", "", {7, 5}},
        RecordKeysCase{"keys given twice", {5, 5, 2, 2}, "", "", {2, 5}}),
    [](const testing::TestParamInfo<RecordKeysCase>& info) { return kivo::test::caseName(info.index, info.param.name); });

// The count under keys is kept between filters, but not over a change of the rows: a post, a
// delete, a rolled-back import and another connection's post each count again.
TEST(KdbRecordKeysCount, FollowsEveryChangeOfTheRows)
{
    TableFolder folder;
    const QString file = folder.make({{5000, "A", "", ""}, {6000, "B", "", ""}, {7000, "C", "", ""}});
    Table table;
    table.open(file);
    table.setFiltered(true);
    const std::vector<Bookmark> keys{1, 3, 4, 5, 6};
    auto count = [&] {
        table.setRecordKeys(keys); // as What's on Now turned on again
        table.refilter();
        return table.recordCount();
    };
    EXPECT_EQ(count(), 2);
    TableFolder::add(table, {8000, "D", "", ""}); // key 4
    EXPECT_EQ(count(), 3);
    table.startTransaction();
    TableFolder::add(table, {9000, "E", "", ""}); // key 5
    EXPECT_EQ(count(), 4);
    table.rollback();
    EXPECT_EQ(count(), 3);
    table.gotoBookmark(1);
    table.deleteRecord();
    EXPECT_EQ(count(), 2);
    Bookmark added = kNoBookmark;
    {
        Table other;
        other.open(file);
        TableFolder::add(other, {9500, "F", "", ""}); // key 5 or 6, both among the keys
        added = other.bookmark();
    }
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(keysForward(table), (QList<qint64>{3, 4, added}));
}

// Conditions in a secondary order (a frequency range sorted by station) keep their rows' keys
// in that order: they show what the same conditions show read by SQL alone (a record filter
// that accepts every row takes that road), walked every way a window moves. Filler rows make
// the conditions' rows few against the table, which reads them another way.
struct OrderedCase {
    const char* name;
    const char* index;
    const char* conditions;
    int filler; // rows of 20,000 kHz added after the nine
    QList<qint64> forward;
};

class KdbOrderedKeys : public testing::TestWithParam<OrderedCase> {};

QString orderedTable(TableFolder& folder, int filler)
{
    const QString file = folder.make({
        {5000, "BBC", "UK", "06.00"},  // 1
        {6000, "Abc", "", "12.00"},    // 2
        {7000, "bbc", "UK", "18.00"},  // 3
        {7000, "BBC", "uk", "18.30"},  // 4
        {9410, "Zed", "USA", "01.00"}, // 5
        {5000, "bbc", "", "02.00"},    // 6
        {6000, "Abc", "UK", "03.00"},  // 7
        {9410, "BBC", "USA", "04.00"}, // 8
        {3000, "Mid", "UK", "05.00"},  // 9
    });
    Table table;
    table.open(file);
    table.startTransaction();
    for (int i = 0; i < filler; ++i)
        TableFolder::add(table, {20000, QStringLiteral("Filler %1").arg(i), "", ""});
    table.commit();
    return file;
}

// The table read through SQL alone: every row accepted by a record filter as well.
void readBySqlAlone(Table& table)
{
    table.setRecordFilter([](Bookmark) { return true; });
    table.refilter();
}

TEST_P(KdbOrderedKeys, ShowTheSameAsTheConditionsReadBySqlAlone)
{
    const OrderedCase& c = GetParam();
    TableFolder folder;
    const QString file = orderedTable(folder, c.filler);
    Table ordered;
    Table bySql;
    for (Table* table : {&ordered, &bySql}) {
        table->open(file);
        table->setIndexName(QString::fromUtf8(c.index));
        table->setFilter(parseFilter(QString::fromUtf8(c.conditions)));
        table->setFiltered(true);
    }
    readBySqlAlone(bySql);
    const Shown expected = shown(bySql);
    const Shown got = shown(ordered);
    EXPECT_EQ(expected.forward, c.forward);
    expectAlike(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, KdbOrderedKeys,
    testing::Values(
        OrderedCase{"range by station with ties", "STATION", "FREQ>=5000 AND FREQ<=7000", 0, {2, 7, 1, 6, 3, 4}},
        OrderedCase{"range by station, few rows among many", "STATION", "FREQ>=5000 AND FREQ<=7000", 400, {2, 7, 1, 6, 3, 4}},
        OrderedCase{"one row among many", "STATION", "FREQ=9410 AND COUNTRY='USA' AND STATION='Zed'", 400, {5}},
        OrderedCase{"range by country, blanks first", "COUNTRY", "FREQ<9000", 0, {2, 6, 1, 3, 4, 7, 9}},
        OrderedCase{"on the order's own field", "STATION", "STATION>='bbc'", 0, {1, 6, 3, 4, 8, 9, 5}},
        OrderedCase{"every row", "STATION", "FREQ>0", 0, {2, 7, 1, 6, 3, 4, 8, 9, 5}},
        OrderedCase{"no row", "STATION", "FREQ>30000", 0, {}},
        OrderedCase{"no row among many", "STATION", "FREQ>30000", 400, {}}),
    [](const testing::TestParamInfo<OrderedCase>& info) { return kivo::test::caseName(info.index, info.param.name); });

// The kept keys follow every change of the rows: a post that moves a row into the range and
// one that moves it out, a delete, an import rolled back and another connection's post.
TEST(KdbOrderedKeys, FollowEveryChangeOfTheRows)
{
    TableFolder folder;
    const QString file = orderedTable(folder, 0);
    Table table;
    table.open(file);
    table.setIndexName(QStringLiteral("STATION"));
    table.setFilter(parseFilter(QStringLiteral("FREQ>=5000 AND FREQ<=7000")));
    table.setFiltered(true);
    auto expectAsBySql = [&](const char* step) {
        SCOPED_TRACE(step);
        Table bySql;
        bySql.open(file);
        bySql.setIndexName(QStringLiteral("STATION"));
        bySql.setFilter(table.filter());
        bySql.setFiltered(true);
        readBySqlAlone(bySql);
        const Shown expected = shown(bySql);
        const Shown got = shown(table);
        expectAlike(got, expected);
        return got.forward;
    };
    auto setFreq = [&](Bookmark key, double freq) {
        // The row may be outside the range: edited with the filter off for a moment.
        table.setFiltered(false);
        ASSERT_TRUE(table.gotoBookmark(key));
        table.edit();
        table.fieldByName(QStringLiteral("FREQ")).setFloat(freq);
        table.post();
        table.setFiltered(true);
    };
    EXPECT_EQ(expectAsBySql("at first"), (QList<qint64>{2, 7, 1, 6, 3, 4}));
    table.setFilter(parseFilter(QStringLiteral("FREQ>=3000 AND FREQ<=7000")));
    EXPECT_EQ(expectAsBySql("another range"), (QList<qint64>{2, 7, 1, 6, 3, 4, 9}));
    table.setFilter(parseFilter(QStringLiteral("FREQ>=5000 AND FREQ<=7000")));
    EXPECT_EQ(expectAsBySql("the range again"), (QList<qint64>{2, 7, 1, 6, 3, 4}));
    setFreq(9, 6500); // "Mid" into the range
    EXPECT_EQ(expectAsBySql("a row moved in"), (QList<qint64>{2, 7, 1, 6, 3, 4, 9}));
    setFreq(1, 15000); // out of it
    EXPECT_EQ(expectAsBySql("a row moved out"), (QList<qint64>{2, 7, 6, 3, 4, 9}));
    ASSERT_TRUE(table.gotoBookmark(7));
    table.deleteRecord();
    EXPECT_EQ(expectAsBySql("a row deleted"), (QList<qint64>{2, 6, 3, 4, 9}));
    table.startTransaction();
    TableFolder::add(table, {5500, "Aaa", "", ""}); // key 10
    // (Another connection does not see the import yet: the rows and the count alone.)
    EXPECT_EQ(keysForward(table), (QList<qint64>{10, 2, 6, 3, 4, 9}));
    EXPECT_EQ(table.recordCount(), 6);
    table.gotoBookmark(3);
    EXPECT_EQ(table.recNo(), 4);
    table.rollback();
    EXPECT_EQ(expectAsBySql("the import rolled back"), (QList<qint64>{2, 6, 3, 4, 9}));
    Bookmark added = kNoBookmark;
    {
        Table other;
        other.open(file);
        TableFolder::add(other, {6100, "Bbb", "", ""});
        added = other.bookmark();
    }
    EXPECT_EQ(expectAsBySql("another connection's post"), (QList<qint64>{2, added, 6, 3, 4, 9}));
}

// Every key, read by another connection (a scan on another thread), counts the first record
// filter without a read of its own, but only when nothing wrote the file since the version
// was taken; afterwards the count follows the rows as before.
TEST(KdbEveryKey, IsTakenOnlyWhileTheFileStandsStill)
{
    TableFolder folder;
    const QString file = folder.make({{5000, "A", "", ""}, {6000, "B", "", ""}, {7000, "C", "", ""}});
    auto readEveryKey = [&] {
        Table scan;
        scan.open(file, OpenMode::ReadOnly);
        std::vector<Bookmark> keys;
        for (scan.first(); !scan.eof(); scan.next())
            keys.push_back(scan.bookmark());
        return keys;
    };
    Table table;
    table.open(file);
    table.setFiltered(true);
    const std::vector<Bookmark> onAir{1, 3, 4, 5};
    auto count = [&] {
        table.setRecordKeys(onAir);
        table.refilter();
        return table.recordCount();
    };

    // Another connection wrote after the version was taken: refused.
    FileVersion version = table.fileVersion();
    std::vector<Bookmark> keys = readEveryKey();
    {
        Table other;
        other.open(file);
        TableFolder::add(other, {8000, "D", "", ""}); // key 4
    }
    EXPECT_FALSE(table.takeEveryKey(keys, version));
    EXPECT_EQ(count(), 3);

    // This connection wrote: refused.
    version = table.fileVersion();
    keys = readEveryKey();
    TableFolder::add(table, {9000, "E", "", ""}); // key 5
    EXPECT_FALSE(table.takeEveryKey(keys, version));
    EXPECT_EQ(count(), 4);

    // Nothing wrote: taken, and counted from them.
    version = table.fileVersion();
    keys = readEveryKey();
    EXPECT_TRUE(table.takeEveryKey(keys, version));
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(keysForward(table), (QList<qint64>{1, 3, 4, 5}));

    // Afterwards the rows change: a delete, an import rolled back, another connection's post.
    table.gotoBookmark(3);
    table.deleteRecord();
    EXPECT_EQ(count(), 3);
    version = table.fileVersion();
    EXPECT_TRUE(table.takeEveryKey(readEveryKey(), version));
    table.startTransaction();
    table.gotoBookmark(4);
    table.deleteRecord();
    EXPECT_EQ(count(), 2);
    table.rollback();
    EXPECT_EQ(count(), 3);
    version = table.fileVersion();
    EXPECT_TRUE(table.takeEveryKey(readEveryKey(), version));
    {
        Table other;
        other.open(file);
        other.gotoBookmark(1);
        other.deleteRecord();
    }
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(keysForward(table), (QList<qint64>{4, 5}));
}

// Keys read as the rows of the file at a version (the rows on the air, read by SQLite) show
// what the same keys given alone show, in every order and under conditions, and go on doing
// so as the rows change: another connection's delete and post, this table's own delete, and
// keys read inside a transaction that is then rolled back.
TEST(KdbRecordKeysReadAt, ShowWhatTheSameKeysShowWhileTheRowsChange)
{
    TableFolder folder;
    const QString file = orderedTable(folder, 0);
    Table readAt;
    Table alone;
    for (Table* table : {&readAt, &alone}) {
        table->open(file);
        table->setFiltered(true);
    }
    const int freq = readAt.fieldIndex("FREQ");
    // The rows of 5000 kHz and more: every one but key 9.
    auto read = [&] {
        const FileVersion version = readAt.fileVersion();
        std::vector<Bookmark> keys = FieldReader::keysPassing(readAt, {freq}, [](std::span<const QString> texts) {
            return texts[0].toDouble() >= 5000;
        });
        return std::pair(std::move(keys), version);
    };
    auto compare = [&](const std::vector<Bookmark>& keys, const FileVersion& version, const char* step) {
        SCOPED_TRACE(step);
        for (const char* order : {"", "STATION"}) {
            for (const char* conditions : {"", "FREQ<9000"}) {
                SCOPED_TRACE(std::string(order) + " / " + conditions);
                for (Table* table : {&readAt, &alone}) {
                    table->setIndexName(QString::fromUtf8(order));
                    table->setFilter(parseFilter(QString::fromUtf8(conditions)));
                    table->setFiltered(true);
                }
                readAt.setRecordKeys(keys, version);
                alone.setRecordKeys(keys);
                readAt.refilter();
                alone.refilter();
                expectAlike(shown(readAt), shown(alone));
            }
        }
    };

    auto [keys, version] = read();
    EXPECT_EQ(keys, (std::vector<Bookmark>{1, 2, 3, 4, 5, 6, 7, 8}));
    compare(keys, version, "as read");
    {
        Table other;
        other.open(file);
        other.gotoBookmark(3);
        other.deleteRecord();
        TableFolder::add(other, {6000, "New", "", ""}); // key 10, not among the keys
    }
    compare(keys, version, "another connection deleted and added");
    readAt.setIndexName(QString());
    readAt.setFilter({});
    readAt.setRecordKeys(keys, version);
    readAt.refilter();
    EXPECT_EQ(keysForward(readAt), (QList<qint64>{1, 2, 4, 5, 6, 7, 8}));

    std::tie(keys, version) = read();
    readAt.gotoBookmark(5);
    readAt.deleteRecord();
    compare(keys, version, "this table deleted");

    readAt.startTransaction();
    TableFolder::add(readAt, {7000, "Gone", "", ""}); // key 11, rolled back
    std::tie(keys, version) = read();
    EXPECT_EQ(keys.back(), 11);
    readAt.setRecordKeys(keys, version);
    readAt.refilter();
    readAt.rollback();
    readAt.setIndexName(QString());
    readAt.setFilter({});
    readAt.setFiltered(true);
    EXPECT_EQ(readAt.recordCount(), 7);
    EXPECT_EQ(keysForward(readAt), (QList<qint64>{1, 2, 4, 6, 7, 8, 10}));
    compare(keys, version, "read in a transaction rolled back");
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
