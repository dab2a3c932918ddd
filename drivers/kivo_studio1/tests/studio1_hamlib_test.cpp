// Hamlib's Kenwood TS-2000 backend as an independent check of the CAT commands that the Studio
// 1 program shares with the TS-2000: rigctl drives the emulator's pseudo-terminal and the
// emulator records what it wrote. Compared are the frequency, the modes, the VFO and the
// signal query; volume and squelch are not (the TS-2000 puts a receiver digit before their
// three digits, the Studio 1 dialect does not).

#include "drivers/kivo_studio1/kivo_studio1_support.h"

#include "tools/rxemu/testing/rigctl_run.h"

#include <gtest/gtest.h>

using namespace kivo::drivers::studio1;
using namespace kivo::rxemu::testing;

namespace {

constexpr int kHamlibTs2000 = 2014;

} // namespace

TEST(Studio1Hamlib, CommandBytesAgreeWithHamlibsTs2000Backend)
{
    if (rigctlProgram().isEmpty())
        GTEST_SKIP() << "rigctl (libhamlib-utils) is not installed";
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
        ASSERT_TRUE(run.started) << "rigctl did not start";
        const QByteArray& bytes = run.written;
        ASSERT_FALSE(bytes.isEmpty()) << c.command.join(' ').toStdString() << ": rigctl wrote nothing: "
                                      << run.output.trimmed().left(300).toStdString();
        const QList<QByteArray> commands = bytes.split(';');
        EXPECT_TRUE(commands.contains(c.expected.toLatin1()))
            << c.command.join(' ').toStdString() << ": rigctl wrote " << bytes.toStdString();
        EXPECT_FALSE(commands.contains("TX"));
    }
}
