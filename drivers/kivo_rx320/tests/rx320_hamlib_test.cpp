// Hamlib's RX-320 backend (model 16003) as an independent check of the command bytes: rigctl
// drives the emulator's pseudo-terminal and the emulator records what it wrote. Compared are
// the commands on which Hamlib and this driver agree. Not compared:
//   - CW tuning: Hamlib leaves the filter correction and the BFO offset out of the CW coarse
//     and fine factors, this driver takes both below the dial (and into the BFO factor);
//   - factors whose exact value is a half step: Hamlib truncates the fine factor, this driver
//     rounds halves to even;
//   - commands with a zero byte (the 6 kHz filter, W 0): Hamlib writes its commands as C
//     strings and cuts them at the first zero byte.

#include "drivers/common/testkit/model_session.h"
#include "drivers/kivo_rx320/kivo_rx320_class.h"
#include "drivers/kivo_rx320/rx320_support.h"
#include "tools/rxemu/tentec_rx320_model.h"
#include "tools/rxemu/testing/rigctl_run.h"

#include <gtest/gtest.h>

using namespace kivo::drivers::rx320;
using kivo::rxemu::testing::rigctlProgram;
using kivo::rxemu::testing::RigctlRun;
using kivo::rxemu::testing::rigctlFailure;

namespace {

constexpr int kHamlibRx320 = 16003;
constexpr int kSignal = 2345;

// rigctl against a fresh emulated RX320 at 1200 baud.
RigctlRun runRigctl(const QStringList& command, qsizetype expectedBytes)
{
    return kivo::rxemu::testing::runRigctl("rxemu_rx320", {"--signal", QString::number(kSignal)}, kHamlibRx320, 1200,
                                           command, expectedBytes);
}

QByteArray withCr(const QByteArray& command)
{
    return command + '\r';
}

QByteArray tune(std::int64_t hz, int mode, int bandwidth, int shift = 0)
{
    return withCr(tuneCommand(tuningFactors({hz, mode, bandwidth, shift, 0, 0}).value()));
}

} // namespace

TEST(Rx320Hamlib, CommandBytesAgreeWithHamlibsRx320Backend)
{
    ASSERT_FALSE(rigctlProgram().isEmpty()) << "rigctl is not installed (package libhamlib-utils)";
    // Hamlib starts from AM, 6 kHz, no shift, at 10 MHz.
    struct Case {
        QStringList command;
        QList<QByteArray> expected; // the driver's bytes for the same request, in order
    };
    const Case cases[] = {
        {{"F", "10000000"}, {tune(10'000'000, modeAm, 6000)}},
        {{"F", "7100000"}, {tune(7'100'000, modeAm, 6000)}},
        {{"M", "USB", "2400"}, {withCr(filterCommand(14)), tune(10'000'000, modeUsb, 2400), withCr(modeCommand(modeUsb))}},
        {{"M", "LSB", "2400"}, {withCr(filterCommand(14)), tune(10'000'000, modeLsb, 2400), withCr(modeCommand(modeLsb))}},
        {{"M", "AM", "8000"}, {withCr(filterCommand(33)), tune(10'000'000, modeAm, 8000), withCr(modeCommand(modeAm))}},
        {{"L", "IF", "500"}, {tune(10'000'000, modeAm, 6000, 500)}},
        {{"L", "AGC", "3"}, {withCr(agcCommand(1))}}, // Hamlib's slow
        {{"L", "AGC", "5"}, {withCr(agcCommand(2))}}, // medium
        {{"L", "AGC", "2"}, {withCr(agcCommand(3))}}, // fast
        {{"L", "AF", "0.5"}, {withCr(bothVolumesCommand(32))}},
    };
    for (const Case& c : cases) {
        QByteArray want;
        for (const QByteArray& e : c.expected)
            want += e;
        const RigctlRun run = runRigctl(c.command, want.size());
        ASSERT_EQ(rigctlFailure(run), "") << c.command.join(' ').toStdString();
        EXPECT_EQ(run.written, want) << c.command.join(' ').toStdString() << ": rigctl wrote "
                                      << run.written.toHex(' ').toStdString() << "; " << run.output.toStdString();
    }
}

TEST(Rx320Hamlib, RepliesReadTheWayHamlibReadsThem)
{
    ASSERT_FALSE(rigctlProgram().isEmpty()) << "rigctl is not installed (package libhamlib-utils)";
    // The signal reply: "X", high byte, low byte, CR; the same raw value for both.
    RigctlRun run = runRigctl({"l", "RAWSTR"}, 2);
    ASSERT_EQ(rigctlFailure(run), "");
    EXPECT_EQ(run.written, "X\r");
    EXPECT_EQ(run.output.trimmed(), QString::number(kSignal)) << qPrintable(run.output);
    EXPECT_EQ(readingFromBytes(kSignal >> 8, kSignal & 0xFF), 10000 - kSignal);
    // This driver reads the same raw value from the same radio and reports its level.
    kivo::drivers::testkit::EmulatedSession<TKivoRX320, kivo::rxemu::TenTecRX320Model> s;
    s.emu.state().signalRaw = kSignal;
    ASSERT_TRUE(s.open(QStringLiteral("ReadBack")));
    s.answerFirstContact(true, 2000);
    ASSERT_FALSE(s.host->levels().isEmpty()) << "the driver read no signal";
    EXPECT_EQ(s.host->levels().last(), levelFromReading(readingFromBytes(run.output.trimmed().toInt() >> 8,
                                                                         run.output.trimmed().toInt() & 0xFF)));
    // The firmware query.
    run = runRigctl({"_"}, 2);
    EXPECT_EQ(run.written, "?\r");
    EXPECT_TRUE(run.output.contains("VER 1.03")) << qPrintable(run.output);
}
