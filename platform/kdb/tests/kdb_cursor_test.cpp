// The ordered cursor: index order with ties and nulls, moving across windows, record numbers,
// seeking and bookmarks.

#include "platform/kdb/tests/kdb_test_tables.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace kivo::kdb;
using kivo::kdb::test::keysForward;
using kivo::kdb::test::TableFolder;

namespace {

QStringList stationsForward(Table& table)
{
    QStringList stations;
    for (table.first(); !table.eof(); table.next())
        stations << table.fieldByName("STATION").asString();
    return stations;
}

class KdbOrder : public testing::Test {
protected:
    void SetUp() override
    {
        // Keys 1..7; ties on FREQ and START, a blank country, letter cases mixed.
        table.open(folder.make({
            {9410, "bbc", "UK", "18.00"},   // 1
            {6000, "Zeta", "", "12.00"},    // 2
            {9410, "Alpha", "UK", "06.00"}, // 3
            {6000, "Beta", "Cuba", "12.00"},// 4
            {7325, "BBC", "uk", "18.00"},   // 5
            {9410, "Alpha", "Spain", "06.00"}, // 6
            {6000, "Beta", "Cuba", "12.00"},// 7
        }));
    }

    TableFolder folder;
    Table table;
};

TEST_F(KdbOrder, IndexesOrderByTheirFieldsThenByUnique)
{
    EXPECT_EQ(keysForward(table), (QList<qint64>{1, 2, 3, 4, 5, 6, 7}));
    table.setIndexName("FREQ"); // FREQ;START;STATION, ties by UNIQUE
    EXPECT_EQ(keysForward(table), (QList<qint64>{4, 7, 2, 5, 3, 6, 1}));
    table.setIndexName("station"); // names ignore letter case; so do texts
    EXPECT_EQ(table.indexName(), "STATION");
    EXPECT_EQ(keysForward(table), (QList<qint64>{3, 6, 5, 1, 4, 7, 2}));
    table.setIndexName("COUNTRY"); // the blank (null) country first
    EXPECT_EQ(keysForward(table), (QList<qint64>{2, 4, 7, 6, 1, 3, 5}));
    table.setIndexName("");
    EXPECT_EQ(table.indexFields(), QStringList{"UNIQUE"});
    EXPECT_THROW(table.setIndexName("NOSUCH"), DatabaseError);
}

TEST_F(KdbOrder, BackwardsIsTheSameOrderReversed)
{
    for (const QString index : {"", "FREQ", "STATION", "COUNTRY"}) {
        table.setIndexName(index);
        const QList<qint64> forward = keysForward(table);
        QList<qint64> backward;
        for (table.last(); !table.bof(); table.prior())
            backward.prepend(table.bookmark());
        EXPECT_EQ(backward, forward) << index.toStdString();
    }
}

TEST_F(KdbOrder, ChangingTheIndexKeepsTheCurrentRow)
{
    table.setIndexName("FREQ");
    ASSERT_TRUE(table.gotoBookmark(5));
    table.setIndexName("STATION");
    EXPECT_EQ(table.bookmark(), 5);
    EXPECT_EQ(table.recNo(), 3);
    table.next();
    EXPECT_EQ(table.bookmark(), 1);
}

TEST_F(KdbOrder, FindKeyIsExactOnTheCurrentIndex)
{
    table.setIndexName("FREQ");
    EXPECT_TRUE(table.findKey({9410}));
    EXPECT_EQ(table.bookmark(), 3); // the first of the equal rows
    EXPECT_TRUE(table.findKey({6000, "12.00", "beta"}));
    EXPECT_EQ(table.bookmark(), 4);
    table.first();
    EXPECT_FALSE(table.findKey({9411}));
    EXPECT_EQ(table.bookmark(), 4); // stays
    table.setIndexName("");
    EXPECT_TRUE(table.findKey({6}));
    EXPECT_EQ(table.fieldByName("STATION").asString(), "Alpha");
}

TEST_F(KdbOrder, FindNearestGoesToTheFirstRowAtLeastTheValue)
{
    table.setIndexName("FREQ");
    table.findNearest({7000});
    EXPECT_EQ(table.bookmark(), 5);
    table.findNearest({"9410"}); // a text for a float field is read as a number
    EXPECT_EQ(table.bookmark(), 3);
    table.findNearest({9410, "07.00"});
    EXPECT_EQ(table.bookmark(), 1);
    table.findNearest({20000}); // beyond every row: the last row
    EXPECT_EQ(table.bookmark(), 1);
    EXPECT_EQ(table.recNo(), 7);
    table.setIndexName("STATION");
    table.findNearest({"b"});
    EXPECT_EQ(table.bookmark(), 5); // "BBC", letter case ignored
    table.setIndexName("COUNTRY");
    table.findNearest({""});
    EXPECT_EQ(table.bookmark(), 2); // the blank sorts first
    table.findNearest({"u"});
    EXPECT_EQ(table.bookmark(), 1);
    table.findNearest({}); // no key: the first row
    EXPECT_EQ(table.recNo(), 1);
}

// The record number of every row, blanks in the index's later fields around it or not.
TEST(KdbRecordNumbers, EveryRowCountsTheRowsBeforeItWhateverIsBlank)
{
    TableFolder folder;
    Table table;
    table.open(folder.make({
        {9410, "bbc", "UK", "18.00"}, {6000, "Zeta", "", ""}, {9410, "Alpha", "UK", ""}, {6000, "Beta", "Cuba", "12.00"},
        {7325, "BBC", "", "18.00"}, {9410, "Alpha", "Spain", "06.00"}, {6000, "Beta", "Cuba", ""}, {9500, "Gamma", "", ""},
        {5000, "Delta", "Peru", "01.00"},
    }));
    for (const QString index : {"", "FREQ", "STATION", "COUNTRY"}) {
        table.setIndexName(index);
        const QList<qint64> forward = keysForward(table);
        for (int at = 0; at < forward.size(); ++at) {
            ASSERT_TRUE(table.gotoBookmark(forward[at]));
            EXPECT_EQ(table.recNo(), at + 1) << index.toStdString() << " key " << forward[at];
        }
    }
}

TEST_F(KdbOrder, BookmarksSurviveMovesAndDieWithTheirRow)
{
    table.setIndexName("STATION");
    table.setRecNo(4);
    const Bookmark mark = table.bookmark();
    EXPECT_EQ(mark, 1);
    table.last();
    EXPECT_TRUE(table.bookmarkValid(mark));
    EXPECT_TRUE(table.gotoBookmark(mark));
    EXPECT_EQ(table.recNo(), 4);
    table.deleteRecord();
    EXPECT_FALSE(table.bookmarkValid(mark));
    EXPECT_FALSE(table.gotoBookmark(mark));
    EXPECT_FALSE(table.gotoBookmark(kNoBookmark));
    // A row the filter hides is no valid bookmark either.
    table.setFilter({{"COUNTRY", CompareOp::Equal, "Cuba"}});
    table.setFiltered(true);
    EXPECT_FALSE(table.bookmarkValid(3));
    EXPECT_TRUE(table.bookmarkValid(7));
}

// A table of many rows, walked across many windows.
class KdbLargeTable : public testing::Test {
protected:
    static constexpr int kRows = 1234;

    void SetUp() override
    {
        const QString file = folder.path();
        Table::create(file, test::stationSchema());
        table.open(file);
        QRandomGenerator random(7);
        table.startTransaction();
        for (int i = 0; i < kRows; ++i) {
            table.append();
            table.fieldByName("FREQ").setFloat(double(random.bounded(200)) * 5 + 2300);
            if (random.bounded(10) > 0)
                table.fieldByName("COUNTRY").setString(QString(QChar(u'A' + random.bounded(20))));
            table.fieldByName("STATION").setString(QStringLiteral("S%1").arg(random.bounded(50)));
            table.post();
        }
        table.commit();
    }

    TableFolder folder;
    Table table;
};

TEST_F(KdbLargeTable, RecordNumbersHoldAcrossWindowsBothWays)
{
    for (const QString index : {"", "FREQ", "COUNTRY"}) {
        table.setIndexName(index);
        const QList<qint64> forward = keysForward(table);
        ASSERT_EQ(forward.size(), kRows);
        table.first();
        for (int r = 1; r <= kRows; r += 97) {
            table.setRecNo(r);
            EXPECT_EQ(table.bookmark(), forward[r - 1]) << index.toStdString() << " " << r;
            EXPECT_EQ(table.recNo(), r);
        }
        // Moving by more than a window, forwards and back, from a row found by its key.
        ASSERT_TRUE(table.gotoBookmark(forward[600]));
        EXPECT_EQ(table.moveBy(130), 130);
        EXPECT_EQ(table.bookmark(), forward[730]);
        EXPECT_EQ(table.moveBy(-333), -333);
        EXPECT_EQ(table.bookmark(), forward[397]);
        EXPECT_EQ(table.recNo(), 398);
        EXPECT_EQ(table.moveBy(5000), kRows - 398);
        EXPECT_TRUE(table.eof());
        EXPECT_EQ(table.bookmark(), forward.last());
        EXPECT_EQ(table.moveBy(-5000), -(kRows - 1));
        EXPECT_TRUE(table.bof());
        EXPECT_EQ(table.recNo(), 1);
    }
}

// A row found by its key knows its number whichever end it is nearer (counted from that end),
// in every order, under conditions or none, with keys missing (deleted rows) and blanks in
// the index's later fields.
TEST_F(KdbLargeTable, ARowFoundByItsKeyKnowsItsNumberFromEitherEnd)
{
    // Gaps in the keys, the first and the last row among them.
    for (const Bookmark gone : {Bookmark(1), Bookmark(2), Bookmark(500), Bookmark(501), Bookmark(kRows)}) {
        ASSERT_TRUE(table.gotoBookmark(gone));
        table.deleteRecord();
    }
    struct Case {
        QString index;
        Filter filter;
    } cases[] = {
        {"", {}},
        {"FREQ", {}},
        {"STATION", {}},
        {"COUNTRY", {}},
        {"STATION", {{"FREQ", CompareOp::GreaterOrEqual, 2600}}},
        {"COUNTRY", {{"STATION", CompareOp::Less, "S3"}}},
        {"FREQ", {{"FREQ", CompareOp::Less, 2500}}},
    };
    for (const Case& c : cases) {
        table.setFilter(c.filter);
        table.setFiltered(!c.filter.isEmpty());
        table.setIndexName(c.index);
        const QList<qint64> forward = keysForward(table);
        ASSERT_EQ(table.recordCount(), forward.size());
        for (int at = 0; at < forward.size(); at += at < 5 || at > forward.size() - 6 ? 1 : 37) {
            ASSERT_TRUE(table.gotoBookmark(forward[at]));
            ASSERT_EQ(table.recNo(), at + 1) << c.index.toStdString() << " " << c.filter.size() << " key " << forward[at];
        }
    }
}

// A row of an order whose later field is blank in some rows of the same first value (blanks
// come first) knows its number from either end: the blank rows lie before it.
TEST_F(KdbLargeTable, ARowAfterBlanksInALaterFieldKnowsItsNumber)
{
    table.startTransaction();
    table.first();
    for (int i = 0; !table.eof(); ++i) {
        if (i % 2 != 0) {
            table.edit();
            table.fieldByName("START").setString(QStringLiteral("%1.00").arg(i % 24, 2, 10, QChar(u'0')));
            table.post();
        }
        table.next();
    }
    table.commit();
    table.setIndexName("FREQ");
    const QList<qint64> forward = keysForward(table);
    ASSERT_EQ(forward.size(), kRows);
    for (int at = 0; at < forward.size(); at += 7) {
        ASSERT_TRUE(table.gotoBookmark(forward[at]));
        ASSERT_EQ(table.recNo(), at + 1) << "key " << forward[at];
    }
}

TEST_F(KdbLargeTable, RowsForDisplayMatchTheCursor)
{
    table.setIndexName("COUNTRY");
    const QList<qint64> forward = keysForward(table);
    table.setRecNo(500);
    const Bookmark current = table.bookmark();
    // Pages as a grid asks for them: on, back, a jump, a jump near the end.
    for (int first : {1, 41, 81, 61, 700, 1201, 1230, 1300}) {
        const std::vector<Row> rows = table.rows(first, 40);
        const int expected = std::max(0, std::min(40, kRows - first + 1));
        ASSERT_EQ(int(rows.size()), expected) << first;
        for (int i = 0; i < expected; ++i)
            EXPECT_EQ(rows[i].key(), forward[first - 1 + i]) << first << "+" << i;
    }
    EXPECT_EQ(table.bookmark(), current);
    EXPECT_EQ(table.rows(3, 1).front().asString(2), table.rows(3, 1).front().asString(2));
}

// A grid opened or sorted on a row far down reads the rows around the cursor from the cursor's
// own rows: they are the rows of the order, before, over and after it, in every order, with a
// record filter, and after another connection changed the rows.
TEST_F(KdbLargeTable, RowsAroundTheCursorFarDownMatchTheOrder)
{
    const auto everyThird = [](Bookmark key) { return key % 3 != 0; };
    struct Case {
        const char* index;
        bool recordFilter;
        bool writtenElsewhere;
    };
    for (const Case c : {Case{"", false, false}, Case{"FREQ", false, false}, Case{"STATION", false, false},
             Case{"COUNTRY", false, false}, Case{"FREQ", true, false}, Case{"STATION", false, true}}) {
        SCOPED_TRACE(std::string(c.index) + (c.recordFilter ? " filtered" : "") + (c.writtenElsewhere ? " written" : ""));
        // The order as a table opened now walks it.
        const auto keysNow = [&] {
            Table fresh;
            fresh.open(table.path());
            fresh.setIndexName(c.index);
            if (c.recordFilter) {
                fresh.setRecordFilter(everyThird);
                fresh.setFiltered(true);
            }
            return keysForward(fresh);
        };
        Table reader;
        reader.open(table.path());
        reader.setIndexName(c.index);
        if (c.recordFilter) {
            reader.setRecordFilter(everyThird);
            reader.setFiltered(true);
        }
        QList<qint64> forward = keysNow();
        for (int at : {700, 300}) {
            ASSERT_TRUE(reader.gotoBookmark(forward[at - 1]));
            ASSERT_EQ(reader.recNo(), at);
            if (c.writtenElsewhere) {
                // Another window adds rows before the cursor: the rows read after that are the
                // rows as they are now.
                Table other;
                other.open(table.path());
                TableFolder::add(other, {1, "A", "", ""});
                TableFolder::add(other, {1, "A", "", ""});
                ASSERT_TRUE(reader.gotoBookmark(keysNow()[at - 1]));
                ASSERT_EQ(reader.recNo(), at);
                TableFolder::add(other, {1, "A", "", ""});
                forward = keysNow();
            }
            for (int offset : {-199, -60, -10, 0, 20, 49, 120, 260}) {
                const int first = at + offset;
                const std::vector<Row> rows = reader.rows(first, 40);
                const int expected = std::clamp(int(forward.size()) - first + 1, 0, 40);
                ASSERT_EQ(int(rows.size()), expected) << first;
                for (int i = 0; i < expected; ++i)
                    EXPECT_EQ(rows[i].key(), forward[first - 1 + i]) << first << "+" << i;
            }
        }
    }
}

TEST_F(KdbLargeTable, TheCountFollowsTheFilterAndTheWrites)
{
    EXPECT_EQ(table.recordCount(), kRows);
    table.setFilter({{"FREQ", CompareOp::GreaterOrEqual, 2500}, {"FREQ", CompareOp::Less, 2600}});
    table.setFiltered(true);
    const int inRange = table.recordCount();
    EXPECT_GT(inRange, 0);
    EXPECT_LT(inRange, kRows);
    int walked = 0;
    for (table.first(); !table.eof(); table.next()) {
        const double freq = table.fieldByName("FREQ").asFloat();
        EXPECT_TRUE(freq >= 2500 && freq < 2600) << freq;
        ++walked;
    }
    EXPECT_EQ(walked, inRange);
    TableFolder::add(table, {2550, "New", "", ""});
    EXPECT_EQ(table.recordCount(), inRange + 1);
    // Another connection's write counts too.
    Table other;
    other.open(table.path());
    TableFolder::add(other, {2560, "Other", "", ""});
    EXPECT_EQ(table.recordCount(), inRange + 2);
}

} // namespace
