#include "tools/rxemu/command_text.h"

#include <gtest/gtest.h>

using kivo::rxemu::allDigits;
using kivo::rxemu::CommandCutter;
using kivo::rxemu::digits;

TEST(CommandCutter, CutsAtTheTerminatorDropsSkippedAndKeepsTheStartOfALongCommand)
{
    struct Case {
        const char* name;
        QList<QByteArray> pieces;
        QList<QByteArray> commands;
    };
    const Case cases[] = {
        {"whole", {"FA;MD;"}, {"FA", "MD"}},
        {"in pieces", {"F", "A1", ";M", "D;"}, {"FA1", "MD"}},
        {"skipped anywhere", {"\r\nF\nA;\r"}, {"FA"}},
        {"empty command", {";;"}, {"", ""}},
        {"too long", {"ABCDEFGH;X;"}, {"ABCD", "X"}},
        {"unterminated", {"FA"}, {}},
    };
    for (const Case& c : cases) {
        CommandCutter cutter(';', "\r\n", 4);
        QList<QByteArray> got;
        for (const QByteArray& piece : c.pieces)
            got += cutter.feed(piece);
        EXPECT_EQ(got, c.commands) << c.name;
    }
}

TEST(CommandText, Digits)
{
    EXPECT_TRUE(allDigits("0123456789"));
    for (const char* text : {"", "12a", "-1", "+1", " 1"})
        EXPECT_FALSE(allDigits(text)) << text;
    EXPECT_EQ(digits(14250000, 11), "00014250000");
    EXPECT_EQ(digits(123, 2), "123");
}
