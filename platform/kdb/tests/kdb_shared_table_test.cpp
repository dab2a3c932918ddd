// Two connections on one table, as two database windows have them: a post never undoes the
// other's post, and each learns that the other wrote.

#include "platform/kdb/tests/kdb_test_tables.h"

#include <QDate>

#include <functional>
#include <iterator>

#include <gtest/gtest.h>

using namespace kivo::kdb;
using kivo::kdb::test::TableFolder;

TEST(KdbSharedTable, APostThatWouldUndoAnotherConnectionsPostIsRefusedNamingTheFields)
{
    struct Case {
        const char* what;
        std::function<void(Table&)> other; // what window A does to row 2 while B edits it
        const char* named;                 // in B's refusal
        QString storedStation;             // what B shows after the refusal ("" the row is gone)
    };
    const Case cases[] = {
        {"another field changed",
         [](Table& a) {
             a.edit();
             a.fieldByName("FREQ").setFloat(7005);
             a.post();
         },
         "(FREQ)", "B"},
        {"two fields changed, one of them B's own",
         [](Table& a) {
             a.edit();
             a.fieldByName("STATION").setString("B by A");
             a.fieldByName("COUNTRY").setString("Peru");
             a.post();
         },
         "(STATION, COUNTRY)", "B by A"},
        {"the row deleted", [](Table& a) { a.deleteRecord(); }, "deleted", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableFolder folder;
        const QString file = folder.make({{6000, "A", "", ""}, {7000, "B", "", ""}, {8000, "C", "", ""}});
        Table a, b;
        a.open(file);
        b.open(file);
        ASSERT_TRUE(a.gotoBookmark(2));
        ASSERT_TRUE(b.gotoBookmark(2));
        b.edit();
        b.fieldByName("STATION").setString("B by B");
        c.other(a);

        try {
            b.post();
            ADD_FAILURE() << "the post went through";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.kind(), DatabaseError::Kind::RowChanged);
            EXPECT_TRUE(e.message().contains(c.named)) << e.message().toStdString();
        }
        EXPECT_EQ(b.state(), DataSetState::Browse);
        EXPECT_FALSE(b.inTransaction());
        if (c.storedStation.isEmpty()) {
            EXPECT_FALSE(b.bookmarkValid(2));
            EXPECT_EQ(b.recordCount(), 2);
            continue;
        }
        // B shows the row as stored and may make its change again: both changes are kept.
        EXPECT_EQ(b.bookmark(), 2);
        EXPECT_EQ(b.fieldByName("STATION").asString(), c.storedStation);
        b.edit();
        b.fieldByName("LEVEL").setInteger(3);
        b.post();
        Table check;
        check.open(file);
        ASSERT_TRUE(check.gotoBookmark(2));
        EXPECT_EQ(check.fieldByName("STATION").asString(), c.storedStation);
        EXPECT_EQ(check.fieldByName("LEVEL").asInteger(), 3);
        a.refresh();
        EXPECT_EQ(a.fieldByName("LEVEL").asInteger(), 3);
    }
}

TEST(KdbSharedTable, AChangeElsewhereToAnyFieldOfTheRowIsSeenTheLastOneToo)
{
    // Every field of the table but "UNIQUE", each of every type, in table order: the last
    // field of the row is checked as the first one is.
    struct Case {
        const char* field;
        QVariant value; // what window A stores there while B edits the row
    };
    const Case cases[] = {
        {"FREQ", 7005.5},
        {"STATION", QStringLiteral("B by A")},
        {"COUNTRY", QStringLiteral("Peru")},
        {"START", QStringLiteral("12:00")},
        {"DATE", QDate(2024, 2, 29)},
        {"POWER", qlonglong(250)},
        {"LEVEL", qlonglong(3)},
    };
    TableFolder tables;
    const QString file = tables.make({{6000, "A", "", ""}, {7000, "B", "", ""}});
    {
        Table check;
        check.open(file);
        ASSERT_EQ(check.fieldCount(), int(std::size(cases)) + 1);
        EXPECT_EQ(check.field(check.fieldCount() - 1).name(), cases[std::size(cases) - 1].field);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        Table a, b;
        a.open(file);
        b.open(file);
        ASSERT_TRUE(a.gotoBookmark(2));
        ASSERT_TRUE(b.gotoBookmark(2));
        b.edit();
        b.fieldByName("STATION").setString("B by B");
        a.edit();
        a.fieldByName(c.field).setValue(c.value);
        a.post();
        try {
            b.post();
            ADD_FAILURE() << "the post went through and undid A's " << c.field;
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.kind(), DatabaseError::Kind::RowChanged);
            EXPECT_TRUE(e.message().contains(QStringLiteral("(%1)").arg(QLatin1String(c.field)))) << e.message().toStdString();
        }
        Table stored;
        stored.open(file);
        ASSERT_TRUE(stored.gotoBookmark(2));
        EXPECT_EQ(stored.fieldByName(c.field).value(), a.fieldByName(c.field).value());
    }
}

TEST(KdbSharedTable, APostOfARowNobodyElseChangedGoesThrough)
{
    TableFolder folder;
    const QString file = folder.make({{6000, "A", "", ""}, {7000, "B", "", ""}});
    Table a, b;
    a.open(file);
    b.open(file);
    ASSERT_TRUE(b.gotoBookmark(2));
    b.edit();
    // Another row changed meanwhile does not matter.
    ASSERT_TRUE(a.gotoBookmark(1));
    a.edit();
    a.fieldByName("STATION").setString("A2");
    a.post();
    b.fieldByName("STATION").setString("B2");
    EXPECT_NO_THROW(b.post());
    b.edit();
    b.fieldByName("STATION").setString("B3");
    EXPECT_NO_THROW(b.post()); // its own post is no other's
    a.refresh();
    ASSERT_TRUE(a.gotoBookmark(2));
    EXPECT_EQ(a.fieldByName("STATION").asString(), "B3");
}

TEST(KdbSharedTable, EachConnectionLearnsThatAnotherWrote)
{
    TableFolder folder;
    const QString file = folder.make({{6000, "A", "", ""}});
    Table a, b;
    a.open(file);
    b.open(file);
    EXPECT_FALSE(a.changedElsewhere());
    EXPECT_FALSE(b.changedElsewhere());
    TableFolder::add(a, {7000, "B", "", ""});
    EXPECT_FALSE(a.changedElsewhere()) << "its own post";
    EXPECT_TRUE(b.changedElsewhere());
    EXPECT_FALSE(b.changedElsewhere()) << "told once";
    a.first();
    a.deleteRecord();
    EXPECT_TRUE(b.changedElsewhere());
}
