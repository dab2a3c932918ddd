#include "tools/rxemu/rs_ek890_model.h"

#include <gtest/gtest.h>

using kivo::rxemu::RsEk890Model;

namespace {

// Sends one block and returns the answer.
QByteArray ask(RsEk890Model& r, const QByteArray& commands)
{
    return r.receive('\n' + commands + '\r');
}

} // namespace

TEST(RsEk890Model, AnswersQueriesInBlocks)
{
    RsEk890Model r;
    r.state().level = 35;
    r.state().firmware = "2.05";
    struct Case {
        const char* query;
        const char* answer;
    };
    const Case cases[] = {
        {"F?", "\nF10000000\r"}, {"I?", "\nI1\r"},     {"W?", "\nW31\r"},  {"FIB?", "\nFIB06,31,60,80\r"},
        {"R?", "\nR0\r"},        {"PB?", "\nPB0\r"},   {"D?", "\nD120\r"}, {"A?", "\nA0\r"},
        {"L?", "\nL35\r"},       {"V?", "\nV2.05\r"},  {"X?", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ask(r, c.query), c.answer) << c.query;
    // Several queries in one block, each answered in a block of its own.
    EXPECT_EQ(ask(r, "F?L?"), "\nF10000000\r\nL35\r");
    RsEk890Model plain;
    EXPECT_EQ(ask(plain, "V?"), ""); // no firmware text
}

TEST(RsEk890Model, TakesSettingsSilently)
{
    RsEk890Model r;
    struct Case {
        const char* command;
        const char* query;
        const char* answer;
    };
    const Case cases[] = {
        {"F14250000", "F?", "\nF14250000\r"}, {"F5000", "F?", "\nF14250000\r"},   // below 10 kHz: refused
        {"F31000000", "F?", "\nF14250000\r"},                                     // above 30 MHz
        {"I5", "I?", "\nI5\r"},               {"I4", "I?", "\nI5\r"},             // no mode 4
        {"W80", "W?", "\nW80\r"},             {"W99", "W?", "\nW80\r"},
        {"R3", "R?", "\nR3\r"},               {"PB400", "PB?", "\nPB400\r"},      // half of 8 kHz
        {"PB401", "PB?", "\nPB400\r"},        {"D45", "D?", "\nD45\r"},
        {"D121", "D?", "\nD45\r"},            {"A-50", "A?", "\nA-50\r"},
        {"Axyz", "A?", "\nA-50\r"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ask(r, c.command), "") << c.command;
        EXPECT_EQ(ask(r, c.query), c.answer) << c.command;
    }
    EXPECT_EQ(r.commands().last(), "A?");
}

TEST(RsEk890Model, BlocksNeedTheirLineFeedAndFitTheReceiver)
{
    RsEk890Model r;
    EXPECT_EQ(r.receive("F?\r"), ""); // no line feed: not a block
    EXPECT_EQ(r.receive("\nF"), "");
    EXPECT_EQ(r.receive("?\r"), "\nF10000000\r"); // a block may arrive in pieces
    EXPECT_EQ(r.receive('\n' + QByteArray(RsEk890Model::kMaxBlock + 10, '1') + "F?\r"), "");
    EXPECT_EQ(r.receive("\nL?\r"), "\nL20\r");
}
