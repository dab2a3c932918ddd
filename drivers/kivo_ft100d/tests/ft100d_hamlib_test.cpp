// Hamlib's FT-100 backend as an independent check of the command bytes: rigctl drives the
// emulator's pseudo-terminal, the emulator records the five-byte commands it wrote, and every
// command that this driver writes for the same request must be among them. Hamlib reads a
// 32-byte status, so the emulator sends that many; the frequency Hamlib computes from it is
// not compared (Hamlib counts it in 1.25 Hz units, this driver in 10 Hz units). The mode and the
// S-meter that both read back from the radio are.

#include "drivers/common/testkit/model_session.h"
#include "drivers/kivo_ft100d/kivo_ft100d_class.h"
#include "drivers/kivo_ft100d/kivo_ft100d_support.h"
#include "tools/rxemu/testing/rigctl_run.h"
#include "tools/rxemu/yaesu_ft100d_model.h"

#include <gtest/gtest.h>

using namespace kivo::drivers::ft100d;
using kivo::drivers::testkit::EmulatedSession;
using kivo::rxemu::YaesuFt100dModel;
using kivo::rxemu::testing::RigctlRun;
using kivo::rxemu::testing::rigctlAnswers;
using kivo::rxemu::testing::rigctlFailure;
using kivo::rxemu::testing::runRigctl;

TEST(Ft100dHamlib, CommandBytesAgreeWithHamlibsBackend)
{
    struct Request {
        QStringList rigctl;
        QList<Command> expected; // what this driver writes for it
    };
    const QList<Request> requests = {
        {{"F", "14250000"}, {*frequencyCommand(14250000)}},
        {{"F", "7050000"}, {*frequencyCommand(7050000)}},
        // A mode with the normal width: the mode, then the filter (2.4 kHz for SSB and CW,
        // 6.0 kHz for AM).
        {{"M", "USB", "0"}, {*modeCommand(2), *filterCommand(1)}},
        {{"M", "LSB", "0"}, {*modeCommand(3)}},
        {{"M", "CW", "0"}, {*modeCommand(4)}},
        {{"M", "CWR", "0"}, {*modeCommand(5)}},
        {{"M", "AM", "0"}, {*modeCommand(1), *filterCommand(2)}},
        {{"M", "PKTUSB", "0"}, {*modeCommand(6)}},
        {{"M", "FM", "0"}, {*modeCommand(7)}},
        {{"M", "WFM", "0"}, {*modeCommand(8)}},
        {{"M", "CW", "500"}, {*filterCommand(3)}},
        {{"M", "CW", "300"}, {*filterCommand(4)}},
        {{"V", "VFOB"}, {*vfoCommand(2)}},
        {{"V", "VFOA"}, {*vfoCommand(1)}},
        {{"l", "RAWSTR"}, {readMeter()}},
        {{"v"}, {readFlags()}},
        {{"f"}, {readStatus()}},
    };
    QStringList commands;
    for (const Request& r : requests)
        commands += r.rigctl;
    const RigctlRun run = runRigctl("rxemu_ft100d", {"--status-length", "32"}, 1021, 4800, commands);
    ASSERT_EQ(rigctlFailure(run), "");

    const QByteArray& bytes = run.written;
    ASSERT_EQ(bytes.size() % 5, 0) << bytes.toHex(' ').toStdString();
    QList<QByteArray> written;
    for (int i = 0; i < bytes.size(); i += 5)
        written << bytes.mid(i, 5);
    for (const Request& r : requests)
        for (const Command& c : r.expected)
            EXPECT_TRUE(written.contains(c.data()))
                << r.rigctl.join(' ').toStdString() << ": this driver writes " << c.data().toHex(' ').toStdString()
                << "; rigctl wrote " << bytes.toHex(' ').toStdString();
    // What rigctl read of the emulator's meter reply.
    EXPECT_TRUE(run.output.contains("100")) << qPrintable(run.output);
}

// The other direction: the radio in AM with a reading of its own is read by rigctl's "get"
// commands and by this driver; both read the same mode and S-meter (rigctl's raw reading is what
// this driver turns into its level).
TEST(Ft100dHamlib, ValuesReadBackAgreeWithHamlibsBackend)
{
    constexpr int raw = 77;
    const RigctlRun run = runRigctl("rxemu_ft100d", {"--status-length", "32", "--signal", QString::number(raw)}, 1021, 4800,
                                    {"M", "AM", "0", "m", "l", "RAWSTR"});
    ASSERT_EQ(rigctlFailure(run), "");
    // The answers to the "get" commands come last, after whatever a set command said.
    const QStringList answers = rigctlAnswers(run).mid(rigctlAnswers(run).size() - 3);
    ASSERT_EQ(answers.size(), 3) << qPrintable(run.output);

    EmulatedSession<TKIVOFT100D, YaesuFt100dModel> s;
    s.emu.current().mode = 4; // AM
    s.emu.state().smeter = raw;
    ASSERT_TRUE(s.open(QStringLiteral("ReadBack"), QString(), 1000));
    s.answerFirstContact(true, 2000);

    EXPECT_EQ(answers[0], "AM");
    EXPECT_TRUE(s.host->notified(1, ctlMode, 1)) << "the driver read another mode";
    EXPECT_EQ(s.state().control(ctlMode).itemLabel(1), answers[0]);
    EXPECT_EQ(answers[2].toInt(), raw);
    ASSERT_FALSE(s.host->levels().isEmpty()) << "the driver read no S-meter";
    EXPECT_EQ(s.host->levels().last(), LevelFromReading(answers[2].toInt()));
}
