#include "platform/rtl/comma_text.h"

#include <gtest/gtest.h>

using namespace kivo::rtl;

TEST(CommaText, WritesQuotesOnlyWhereNeeded)
{
    EXPECT_EQ(toCommaText({"a", "b c", "", "say \"hi\"", "x,y"}),
              QStringLiteral("a,\"b c\",,\"say \"\"hi\"\"\",\"x,y\""));
    EXPECT_EQ(toCommaText({}), QString());
    // One empty item needs its quotes to be told from an empty list; empty items among others
    // are nothing between commas.
    EXPECT_EQ(toCommaText({""}), QStringLiteral("\"\""));
    EXPECT_EQ(toCommaText({"", "a", ""}), QStringLiteral(",a,"));
}

TEST(CommaText, ReadsWhatItWrites)
{
    const QStringList items{"Radio 1", "", "R8B", "a\"b", "1,2", "  lead"};
    EXPECT_EQ(fromCommaText(toCommaText(items)), items);
    for (const QStringList& list : {QStringList {""}, QStringList {"", ""}, QStringList {"", "x", ""}})
        EXPECT_EQ(fromCommaText(toCommaText(list)), list) << qPrintable(toCommaText(list));
}

TEST(CommaText, BlanksSeparateUnquotedItems)
{
    struct Case {
        const char* text;
        QStringList items;
    };
    const Case cases[] = {
        {"a b", {"a", "b"}},
        {"a, b ,c", {"a", "b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"a, ", {"a"}}, // blanks after the last comma: no empty item
        {"\"\"", {""}},
        {"", {}},
        {"   ", {}},
        {"\"unterminated", {"unterminated"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fromCommaText(QString::fromUtf8(c.text)), c.items) << c.text;
}
