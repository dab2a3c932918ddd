// Hamlib's EK895/EK896 backend as an independent check of the command bytes that the EK890
// shares with it: rigctl drives the emulator's pseudo-terminal and the emulator records what
// it wrote. Only what both agree on is compared: the blocks, the frequency, its query, the
// level query and the bandwidth command (Hamlib numbers the modes and the line's parity
// otherwise, and reads "FIB?" as the current bandwidth).

#include "drivers/kivo_EK890/kivo_EK890_support.h"

#include "tools/rxemu/testing/rigctl_run.h"

#include <gtest/gtest.h>

using namespace kivo::drivers::ek890;
using namespace kivo::rxemu::testing;

namespace {

constexpr int kHamlibEk89x = 27004;

} // namespace

TEST(Ek890Hamlib, CommandBytesAgreeWithHamlibsEk89xBackend)
{
    if (rigctlProgram().isEmpty())
        GTEST_SKIP() << "rigctl (libhamlib-utils) is not installed";
    struct Case {
        QStringList command;
        QByteArray expected; // the driver's block for the same request
    };
    const Case cases[] = {
        {{"F", "14250000"}, block(frequencyCommand(14250000))},
        {{"F", "5955000"}, block(frequencyCommand(5955000))},
        {{"f"}, block(FrequencyQuery)},
        {{"l", "STRENGTH"}, block(LevelQuery)},
        {{"M", "USB", "3100"}, block(bandwidthCommand("31"))},
        {{"M", "LSB", "8000"}, block(bandwidthCommand("80"))},
    };
    for (const Case& c : cases) {
        const RigctlRun run = runRigctl("rxemu_ek890", {}, kHamlibEk89x, 9600, c.command);
        ASSERT_TRUE(run.started) << "rigctl did not start";
        const QByteArray& bytes = run.written;
        ASSERT_FALSE(bytes.isEmpty()) << c.command.join(' ').toStdString() << ": rigctl wrote nothing: "
                                      << run.output.trimmed().left(300).toStdString();
        EXPECT_TRUE(bytes.contains(c.expected)) << c.command.join(' ').toStdString() << ": rigctl wrote "
                                                << bytes.toPercentEncoding().toStdString();
    }
}
