#include "tools/rxemu/studio1_model.h"

#include <gtest/gtest.h>

using kivo::rxemu::Studio1Model;

TEST(Studio1Model, AnswersQueriesAndTakesSettings)
{
    Studio1Model r;
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"FA;", "FA00010000000;"}, {"FB;", "FB00007000000;"}, {"FR;", "FR0;"},      {"MD;", "MD5;"},
        {"AG;", "AG128;"},         {"SQ;", "SQ000;"},         {"SM0;", "SM00015;"}, {"SM;", "SM00015;"},
        {"FA00014250000;", ""},    {"FA;", "FA00014250000;"}, {"FR1;", ""},         {"FR;", "FR1;"},
        {"MD9;", ""},              {"MD;", "MD9;"},           {"MD8;", "?;"},       {"AG064;", ""},
        {"AG;", "AG064;"},         {"SQ0127;", ""},           {"SQ0;", "SQ0127;"},  {"SQ;", "SQ127;"},
        {"AG256;", "?;"},          {"ID;", "ID019;"},         {"XX;", "?;"},        {"FA123456789012;", "?;"},
        {"FA;FB;", "FA00014250000;FB00007000000;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.receive(c.in), c.out) << c.in;
    EXPECT_EQ(r.state().vfo, 1);
    EXPECT_EQ(r.state().mode, 9);
    EXPECT_EQ(r.state().volume, 64);
    EXPECT_EQ(r.state().squelch, 127);
}

TEST(Studio1Model, StatusLineHasTheTs2000Layout)
{
    Studio1Model r;
    r.receive("FA00014250000;MD2;");
    const QByteArray line = r.receive("IF;");
    ASSERT_EQ(line.size(), 38);
    EXPECT_EQ(line.mid(2, 11), "00014250000");
    EXPECT_EQ(line[29], '2'); // mode
    EXPECT_EQ(line[30], '0'); // VFO A
}

TEST(Studio1Model, NeverTransmits)
{
    Studio1Model r;
    EXPECT_EQ(r.receive("TX;TX1;"), "");
    EXPECT_EQ(r.transmitRequests(), 2);
    // Commands arrive in pieces; an overlong one is cut at the receiver's buffer.
    EXPECT_EQ(r.receive("F"), "");
    EXPECT_EQ(r.receive("R;"), "FR0;");
    EXPECT_EQ(r.receive(QByteArray(500, 'Z') + ";"), "?;");
    EXPECT_LE(r.commands().last().size(), Studio1Model::kMaxCommand);
}
