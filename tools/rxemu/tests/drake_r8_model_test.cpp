#include "tools/rxemu/drake_r8_model.h"
#include "tools/rxemu/emulator_loop.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

using kivo::rxemu::AnswerFilter;
using kivo::rxemu::Behaviour;
using kivo::rxemu::DrakeR8Model;

namespace {

// Sends one command with its CR and returns the answer without its CR LF.
QByteArray ask(DrakeR8Model& r, const QByteArray& command)
{
    QByteArray a = r.receive(command + '\r');
    if (a.endsWith("\r\n"))
        a.chop(2);
    return a;
}

} // namespace

TEST(DrakeR8Model, IdentifiesEachModel)
{
    DrakeR8Model a(DrakeR8Model::Model::R8A), b(DrakeR8Model::Model::R8B), r8(DrakeR8Model::Model::R8);
    EXPECT_EQ(ask(a, "ID"), "R8A.1");
    EXPECT_EQ(ask(b, "ID"), "R8B.13");
    EXPECT_EQ(ask(r8, "ID"), "R8");
    DrakeR8Model custom(DrakeR8Model::Model::R8B, false, "R8B.10");
    EXPECT_EQ(ask(custom, "ID"), "R8B.10");
}

TEST(DrakeR8Model, RepliesHaveTheLengthsTheHostSortsBy)
{
    DrakeR8Model r(DrakeR8Model::Model::R8B);
    EXPECT_EQ(ask(r, "RSS").size(), 3);
    EXPECT_EQ(ask(r, "RM").size(), 6);
    EXPECT_EQ(ask(r, "RF").size(), 13);
    EXPECT_EQ(ask(r, "RA").size(), 35);
    EXPECT_EQ(ask(r, "T1O").size(), 7);
    EXPECT_EQ(ask(r, "AF"), ""); // set commands: a bare CR LF
    EXPECT_EQ(r.receive("AF\r"), "\r\n");
    SCOPED_TRACE("frequency text in kHz");
    ask(r, "SK");
    EXPECT_EQ(ask(r, "RF"), "F10000.00 kHz");
    EXPECT_EQ(ask(r, "RA").size(), 35);
}

TEST(DrakeR8Model, FrequencyCommandTunesAndReadsBack)
{
    DrakeR8Model r(DrakeR8Model::Model::R8B);
    // The host ends its frequency command with two CRs; the empty second line is ignored.
    EXPECT_EQ(r.receive("F05955000\r\r"), "\r\n");
    EXPECT_EQ(r.state().frequencyHz, 5955000);
    EXPECT_EQ(ask(r, "RF"), "F 5.95500 MHz");
    const QByteArray all = ask(r, "RA");
    EXPECT_EQ(all.mid(10, 14), "   5.95500 MHz");
}

struct StatusCase {
    const char* commands; // CR-separated
    const char* status;   // expected five status characters
};

class DrakeR8Status : public testing::TestWithParam<StatusCase> {};

TEST_P(DrakeR8Status, EncodesTheSettings)
{
    DrakeR8Model r(DrakeR8Model::Model::R8B, true);
    r.receive(QByteArray(GetParam().commands) + '\r');
    EXPECT_EQ(ask(r, "RM"), QByteArray("M") + GetParam().status);
}

// Defaults: AGC slow, NB off, gain normal, notch off, antenna 1, AM, filter 6.0, VFO A,
// no sync, display MHz.
INSTANTIATE_TEST_SUITE_P(Commands, DrakeR8Status,
    testing::Values(
        StatusCase {"", "202<9"},
        StatusCase {"AF\rBW", "=02<9"},
        StatusCase {"AO\rBN", "402<9"},
        StatusCase {"G+\rNO", "2:2<9"},
        StatusCase {"G-", "242<9"},
        StatusCase {"A2\rM2\rW0", "20809"},
        StatusCase {"AC\rM1\rW1", "20499"},
        StatusCase {"M3\rW2", "20129"},
        StatusCase {"M4\rW4", "201;9"},
        StatusCase {"M5\rSO\rVB\rSK", "20244"},
        StatusCase {"LO", "202<;"}),
    [](const testing::TestParamInfo<StatusCase>& info) { return kivo::test::caseName(info.index, info.param.commands); });

TEST(DrakeR8Model, TimersAreSetAndReadBack)
{
    DrakeR8Model r(DrakeR8Model::Model::R8A);
    EXPECT_EQ(r.receive("T1O0730\r"), "\r\n");
    r.receive("TE1\rT2F2359\r");
    EXPECT_EQ(ask(r, "T1O"), "07:30 E");
    EXPECT_EQ(ask(r, "T1F"), "00:00 E");
    EXPECT_EQ(ask(r, "T2F"), "23:59 D");
    EXPECT_EQ(ask(r, "T1O2460"), "?");
}

TEST(DrakeR8Model, ModelDifferences)
{
    DrakeR8Model r8(DrakeR8Model::Model::R8);
    EXPECT_EQ(ask(r8, "RSS"), "?"); // the R8 gives no signal readings
    EXPECT_EQ(ask(r8, "RA").right(2), "00");
    DrakeR8Model noVhf(DrakeR8Model::Model::R8B, false);
    EXPECT_EQ(ask(noVhf, "AC"), "?");
}

TEST(DrakeR8Model, CommandsSplitAcrossReadsAndUnknownCommands)
{
    DrakeR8Model r(DrakeR8Model::Model::R8B);
    EXPECT_EQ(r.receive("I"), "");
    EXPECT_EQ(r.receive("D\rTU12"), "R8B.13\r\n");
    EXPECT_EQ(r.receive("3456\rTL010203\r"), "\r\n\r\n");
    EXPECT_EQ(r.state().utcClock, "123456");
    EXPECT_EQ(r.state().localClock, "010203");
    EXPECT_EQ(ask(r, "XYZ"), "?");
    EXPECT_EQ(r.commands().first(), "ID");
    // An endless line never grows the receiver's buffer without bound.
    r.receive(QByteArray(100000, 'A'));
    EXPECT_EQ(ask(r, ""), "?");
}

TEST(DrakeR8Model, KeepsOnlyTheLatestCommands)
{
    // An emulator that runs for hours keeps a bounded history, the newest commands last.
    DrakeR8Model r(DrakeR8Model::Model::R8B);
    r.receive("ID\r");
    QByteArray burst;
    for (int i = 0; i < 3 * DrakeR8Model::kHistorySize; ++i)
        burst += "F" + QByteArray::number(1000000 + i) + "\r";
    r.receive(burst);
    r.receive("RA\r");
    EXPECT_EQ(r.commands().size(), DrakeR8Model::kHistorySize);
    EXPECT_EQ(r.commands().last(), "RA");
    EXPECT_EQ(r.commands().first(), "F" + QByteArray::number(1000000 + 2 * DrakeR8Model::kHistorySize + 1));
    EXPECT_EQ(r.commandCount(), 3 * DrakeR8Model::kHistorySize + 2);
    EXPECT_EQ(r.state().frequencyHz, 1000000 + 3 * DrakeR8Model::kHistorySize - 1);
}

TEST(AnswerFilter, SilentAndGarbage)
{
    AnswerFilter silent(Behaviour::Silent);
    EXPECT_TRUE(silent.apply("R8B.13\r\n").isEmpty());
    AnswerFilter garbage(Behaviour::Garbage, 7);
    bool differs = false;
    for (int i = 0; i < 20; ++i) {
        const QByteArray g = garbage.apply("R8B.13\r\n");
        EXPECT_LE(g.size(), 82);
        differs |= g != "R8B.13\r\n";
    }
    EXPECT_TRUE(differs);
    AnswerFilter normal(Behaviour::Normal);
    EXPECT_EQ(normal.apply("x\r\n"), "x\r\n");
}

TEST(DrakeR8Model, MemoryChannelsAreReadSteppedStoredAndErased)
{
    DrakeR8Model r(DrakeR8Model::Model::R8A);
    ASSERT_EQ(r.channels().size(), 440);
    r.fillChannels(3);
    // Memory mode, the channel number, the automatic output with the channel's line.
    EXPECT_EQ(ask(r, "C001"), "");
    EXPECT_EQ(ask(r, "RC"), "C001");
    const QByteArray oo = r.receive("OO\r");
    EXPECT_TRUE(oo.startsWith("\r\n*001 ")) << oo.constData();
    EXPECT_EQ(oo.size(), 2 + 35 + 2);
    EXPECT_EQ(oo.mid(2 + 25, 7), "CH1    ");
    // A bare "U" steps to the next channel and sends its line; channel 3 is empty.
    EXPECT_TRUE(r.receive("U").startsWith("*002 "));
    const QByteArray empty = r.receive("U");
    EXPECT_TRUE(empty.startsWith("*003 "));
    EXPECT_EQ(empty.mid(10, 23).trimmed(), "");
    // Store the VFO's settings in channel 3, erase channel 0, then everything.
    EXPECT_EQ(ask(r, "F"), "");
    EXPECT_EQ(ask(r, "F07100000"), "");
    EXPECT_EQ(ask(r, "PR"), "");
    EXPECT_EQ(ask(r, "003"), "");
    ASSERT_TRUE(r.channels()[3].used);
    EXPECT_EQ(r.channels()[3].settings.frequencyHz, 7100000);
    EXPECT_EQ(ask(r, "EC000"), "");
    EXPECT_FALSE(r.channels()[0].used);
    EXPECT_EQ(ask(r, "EAY"), "");
    EXPECT_FALSE(r.channels()[3].used);
    EXPECT_EQ(ask(r, "C440"), "?");
}

TEST(DrakeR8Model, BlockReadSendsTheChannelsItHasAndCanFallSilent)
{
    DrakeR8Model r(DrakeR8Model::Model::R8);
    r.fillChannels(100);
    const QList<QByteArray> lines = r.receive("BR000,999\r").split('\n');
    ASSERT_EQ(lines.size(), 101); // 100 lines, then nothing after the last LF
    EXPECT_TRUE(lines[99].startsWith("*099 "));
    EXPECT_EQ(lines[99].size(), 36); // with its CR

    DrakeR8Model quiet(DrakeR8Model::Model::R8B);
    quiet.channelLinesBeforeSilence = 5;
    EXPECT_EQ(quiet.receive("BR000,999\r").count('\n'), 5);
    EXPECT_EQ(quiet.receive("ID\r"), "");
}

TEST(DrakeR8Model, StationsAreHeardNearTheirFrequencies)
{
    DrakeR8Model r(DrakeR8Model::Model::R8B);
    r.state().signalRaw = 0x10;
    const auto stations = DrakeR8Model::parseCarriers("9505:200,9510.5:100");
    ASSERT_TRUE(stations);
    r.carriers = *stations;
    struct Case {
        const char* tune;
        QByteArray rss; // the reading, and the last two characters of "RA"
    };
    // On a station its reading; 1.5 kHz off it half way down to the noise; 3 kHz off the noise;
    // where two are heard the stronger one counts.
    for (const Case& c : {Case{"F09505000", "C8"}, Case{"F09503500", "6C"}, Case{"F09502000", "10"},
                          Case{"F09500000", "10"}, Case{"F09510500", "64"}, Case{"F09508000", "1E"}}) {
        ask(r, c.tune);
        EXPECT_EQ(ask(r, "RSS"), "S" + c.rss) << c.tune;
        EXPECT_EQ(ask(r, "RA").right(2), c.rss) << c.tune;
    }
    for (const char* bad : {"9505", "9505:256", "x:1", "9505:-1", "1:2:3"})
        EXPECT_FALSE(DrakeR8Model::parseCarriers(bad)) << bad;
    EXPECT_EQ(DrakeR8Model::parseCarriers(""), QList<DrakeR8Model::Carrier>{});
}

TEST(DrakeR8Model, AFadingSignalFallsForThreeReadingsAndComesBack)
{
    DrakeR8Model r(DrakeR8Model::Model::R8B);
    r.fading = 0x10;
    // 0x55 less 0, 16, 32, 48, then again from the full reading; "RA" reads the signal too.
    EXPECT_EQ(ask(r, "RSS"), "S55");
    EXPECT_EQ(ask(r, "RSS"), "S45");
    EXPECT_EQ(ask(r, "RA").right(2), "35");
    EXPECT_EQ(ask(r, "RSS"), "S25");
    EXPECT_EQ(ask(r, "RSS"), "S55");
    DrakeR8Model deep(DrakeR8Model::Model::R8B);
    deep.state().signalRaw = 0x20;
    deep.fading = 0x30;
    for (const char* reading : {"S20", "S00", "S00", "S00"})
        EXPECT_EQ(ask(deep, "RSS"), reading) << "never below 0";
}
