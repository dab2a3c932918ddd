// Hamlib's Kenwood TS-2000 backend as an independent check of the CAT commands that the Studio
// 1 program shares with the TS-2000: rigctl drives the emulator's pseudo-terminal and the
// emulator records what it wrote. Compared are the frequency, the modes, the VFO and the
// signal query; volume and squelch are not (the TS-2000 puts a receiver digit before their
// three digits, the Studio 1 dialect does not). The frequency and the mode that both read back
// from the program are compared too; the S-meter is not (Hamlib gives the TS-2000's dB scale).

#include "drivers/common/testkit/model_session.h"
#include "drivers/kivo_studio1/kivo_studio1_class.h"
#include "drivers/kivo_studio1/kivo_studio1_support.h"
#include "tools/rxemu/studio1_model.h"
#include "tools/rxemu/testing/rigctl_run.h"

#include <gtest/gtest.h>

using namespace kivo::drivers::studio1;
using namespace kivo::rxemu::testing;

namespace {

constexpr int kHamlibTs2000 = 2014;

} // namespace

TEST(Studio1Hamlib, CommandBytesAgreeWithHamlibsTs2000Backend)
{
    ASSERT_FALSE(rigctlProgram().isEmpty()) << "rigctl is not installed (package libhamlib-utils)";
    struct Case {
        QStringList command;
        QString expected; // the driver's command for the same request
    };
    const Case cases[] = {
        {{"F", "7100000"}, frequencyCommand(VfoA, 7100000)},
        {{"F", "14250000"}, frequencyCommand(VfoA, 14250000)},
        {{"M", "USB", "0"}, modeCommand(2)},
        {{"M", "LSB", "0"}, modeCommand(3)},
        {{"M", "CW", "0"}, modeCommand(4)},
        {{"M", "RTTY", "0"}, modeCommand(5)},
        {{"M", "FM", "0"}, modeCommand(6)},
        {{"M", "CWR", "0"}, modeCommand(7)},
        {{"M", "RTTYR", "0"}, modeCommand(8)},
        {{"V", "VFOB"}, vfoCommand(VfoB)},
        {{"l", "STRENGTH"}, pollQuery(1, VfoA)},
    };
    for (const Case& c : cases) {
        const RigctlRun run = runRigctl("rxemu_studio1", {}, kHamlibTs2000, 4800, c.command);
        ASSERT_EQ(rigctlFailure(run), "") << c.command.join(' ').toStdString();
        const QByteArray& bytes = run.written;
        ASSERT_FALSE(bytes.isEmpty()) << c.command.join(' ').toStdString() << ": rigctl wrote nothing: "
                                      << run.output.trimmed().left(300).toStdString();
        const QList<QByteArray> commands = bytes.split(';');
        EXPECT_TRUE(commands.contains(c.expected.toLatin1()))
            << c.command.join(' ').toStdString() << ": rigctl wrote " << bytes.toStdString();
        EXPECT_FALSE(commands.contains("TX"));
    }
}

// The other direction: the program tuned to LSB on 7123.45 kHz (by rigctl, with requests on
// which both agree) is read by rigctl's "get" commands and by this driver; both read the same.
TEST(Studio1Hamlib, ValuesReadBackAgreeWithHamlibsTs2000Backend)
{
    constexpr std::int64_t hz = 7'123'450;
    const RigctlRun run = runRigctl("rxemu_studio1", {}, kHamlibTs2000, 4800, {"F", QString::number(hz), "M", "LSB", "0", "f", "m"});
    ASSERT_EQ(rigctlFailure(run), "");
    // The answers to the "get" commands come last, after whatever a set command said.
    const QStringList answers = rigctlAnswers(run).mid(rigctlAnswers(run).size() - 3);
    ASSERT_EQ(answers.size(), 3) << qPrintable(run.output);

    kivo::drivers::testkit::EmulatedSession<kivo::drivers::studio1::TKivoStudio1, kivo::rxemu::Studio1Model> s;
    s.emu.state().vfoAHz = hz;
    s.emu.state().mode = 1; // LSB
    ASSERT_TRUE(s.open(QStringLiteral("ReadBack")));
    s.answerFirstContact(true, 3000);

    EXPECT_EQ(answers[0].toLongLong(), hz);
    EXPECT_TRUE(s.host->notified(0, 2, std::int32_t(answers[0].toLongLong()))) << "the driver read another frequency";
    EXPECT_EQ(answers[1], "LSB");
    EXPECT_TRUE(s.host->notified(1, ctlMode, 3)) << "the driver read another mode";
    EXPECT_EQ(s.state().control(ctlMode).itemLabel(3), answers[1]);
}
