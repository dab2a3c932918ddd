#include "comma_text.h"

#include <gtest/gtest.h>

using namespace kivo::rtl;

TEST(CommaText, WritesQuotesOnlyWhereNeeded)
{
    EXPECT_EQ(toCommaText({"a", "b c", "", "say \"hi\"", "x,y"}),
              QStringLiteral("a,\"b c\",\"\",\"say \"\"hi\"\"\",\"x,y\""));
    EXPECT_EQ(toCommaText({}), QString());
}

TEST(CommaText, ReadsWhatItWrites)
{
    const QStringList items{"Radio 1", "", "R8B", "a\"b", "1,2", "  lead"};
    EXPECT_EQ(fromCommaText(toCommaText(items)), items);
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
        {"", {}},
        {"   ", {}},
        {"\"unterminated", {"unterminated"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fromCommaText(QString::fromUtf8(c.text)), c.items) << c.text;
}
