#include "tools/rxemu/yaesu_ftdx_model.h"

#include <gtest/gtest.h>

using kivo::rxemu::YaesuFtdxModel;

namespace {

// Sends one command with its ";" and returns the answer without its ";".
QByteArray ask(YaesuFtdxModel& r, const QByteArray& command)
{
    QByteArray a = r.receive(command + ';');
    if (a.endsWith(';'))
        a.chop(1);
    return a;
}

} // namespace

TEST(YaesuFtdxModel, IdentifiesEachModel)
{
    struct Case {
        YaesuFtdxModel::Model model;
        const char* id;
        const char* name;
    };
    const Case cases[] = {
        {YaesuFtdxModel::Model::FT950, "ID0310", "Yaesu FT-950"},
        {YaesuFtdxModel::Model::FT2000, "ID0251", "Yaesu FT-2000"},
        {YaesuFtdxModel::Model::FTDX3000, "ID0460", "Yaesu FTDX3000"},
        {YaesuFtdxModel::Model::FTDX5000, "ID0362", "Yaesu FTDX5000"},
        {YaesuFtdxModel::Model::FTDX9000, "ID0101", "Yaesu FTDX9000"},
    };
    for (const Case& c : cases) {
        YaesuFtdxModel r(c.model);
        EXPECT_EQ(ask(r, "ID"), c.id);
        EXPECT_EQ(r.description(), c.name);
    }
}

TEST(YaesuFtdxModel, SettingsAreSetSilentlyAndReadBack)
{
    struct Case {
        const char* set;
        const char* read;
        const char* answer;
    };
    const Case cases[] = {
        {"FA07100000", "FA", "FA07100000"}, {"FB14000000", "FB", "FB14000000"}, {"MD0C", "MD0", "MD0C"},
        {"AG0128", "AG0", "AG0128"},        {"RG0200", "RG0", "RG0200"},        {"SQ0051", "SQ0", "SQ0051"},
        {"NL0040", "NL0", "NL0040"},        {"RL007", "RL0", "RL007"},          {"IS0-0100", "IS0", "IS0-0100"},
        {"IS0+0250", "IS0", "IS0+0250"},    {"GT01", "GT0", "GT01"},            {"NA01", "NA0", "NA01"},
        {"PA02", "PA0", "PA02"},            {"RA03", "RA0", "RA03"},            {"BC01", "BC0", "BC01"},
        {"NR01", "NR0", "NR01"},            {"NB02", "NB0", "NB02"},            {"AN02", "AN0", "AN02"},
        {"LK1", "LK", "LK1"},               {"AI1", "AI", "AI1"},
    };
    YaesuFtdxModel r(YaesuFtdxModel::Model::FT950);
    for (const Case& c : cases) {
        EXPECT_EQ(r.receive(QByteArray(c.set) + ';'), "") << c.set;
        EXPECT_EQ(ask(r, c.read), c.answer) << c.set;
    }
    // The automatic AGC may be answered as one of its three speeds.
    r.receive("GT04;");
    r.state().agcAnswerAuto = 6;
    EXPECT_EQ(ask(r, "GT0"), "GT06");
    EXPECT_EQ(ask(r, "SM0"), "SM0100");
    EXPECT_EQ(ask(r, "PS"), "PS1");
    EXPECT_EQ(ask(r, "TX"), "TX0");
    EXPECT_EQ(ask(r, "IF"), "IF00107100000+000000C00000");
}

TEST(YaesuFtdxModel, RefusesWhatTheRadioDoesNotKnow)
{
    YaesuFtdxModel r(YaesuFtdxModel::Model::FT950);
    // The width is read with its receiver number; values out of range, wrong widths, unknown
    // commands.
    for (const char* bad : {"NA", "AG0256", "AG012", "IS00100", "IS0+1001", "RA04", "AN03", "MD0D", "FA1234",
                            "GT05", "XX", "LK8", "RL016"})
        EXPECT_EQ(ask(r, bad), "?") << bad;
    // Antennas per model.
    YaesuFtdxModel big(YaesuFtdxModel::Model::FTDX5000);
    EXPECT_EQ(big.receive("AN04;"), "");
    EXPECT_EQ(ask(big, "AN0"), "AN04");
}

TEST(YaesuFtdxModel, PowerAndAutoInformation)
{
    YaesuFtdxModel r(YaesuFtdxModel::Model::FTDX5000);
    r.state().powered = false;
    // Asleep: only the power command reaches it.
    EXPECT_EQ(r.receive("ID;FA;"), "");
    EXPECT_EQ(ask(r, "PS"), "PS0");
    EXPECT_EQ(r.receive("PS1;"), "");
    EXPECT_EQ(ask(r, "ID"), "ID0362");
    // The operator's changes are reported only with auto information on.
    EXPECT_EQ(r.turnDial(7000000), "");
    r.receive("AI1;");
    EXPECT_EQ(r.turnDial(7050000), "FA07050000;");
    EXPECT_EQ(r.pressMode('3'), "MD03;");
    EXPECT_EQ(ask(r, "MD0"), "MD03");
    // A transmit command is remembered (a receiver driver never sends one).
    r.receive("TX1;");
    EXPECT_TRUE(r.state().transmitted);
}

TEST(YaesuFtdxModel, CommandsSplitAcrossReadsAndBoundedHistory)
{
    YaesuFtdxModel r(YaesuFtdxModel::Model::FTDX5000);
    EXPECT_EQ(r.receive("I"), "");
    EXPECT_EQ(r.receive("D;FA0"), "ID0362;");
    EXPECT_EQ(r.receive("7000000;FA;"), "FA07000000;");
    EXPECT_EQ(r.commands().first(), "ID");
    r.receive(QByteArray(100000, 'A'));
    EXPECT_EQ(ask(r, ""), "?");
    QByteArray burst;
    for (int i = 0; i < 3 * YaesuFtdxModel::kHistorySize; ++i)
        burst += "SM0;";
    r.receive(burst);
    EXPECT_EQ(r.commands().size(), YaesuFtdxModel::kHistorySize);
    EXPECT_EQ(r.commandCount(), 3 * YaesuFtdxModel::kHistorySize + 4);
}
