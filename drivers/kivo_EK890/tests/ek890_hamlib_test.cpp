// Hamlib's EK895/EK896 backend as an independent check of the command bytes that the EK890
// shares with it: rigctl drives the emulator's pseudo-terminal and the emulator records what
// it wrote. Only what both agree on is compared: the blocks, the frequency, its query, the
// level query and the bandwidth command (Hamlib numbers the modes and the line's parity
// otherwise, and reads "FIB?" as the current bandwidth). Read back, both agree on the
// frequency only (Hamlib 4.5 reads no usable level from the EK89x).

#include "drivers/common/testkit/model_session.h"
#include "drivers/kivo_EK890/kivo_EK890_class.h"
#include "drivers/kivo_EK890/kivo_EK890_support.h"
#include "tools/rxemu/rs_ek890_model.h"
#include "tools/rxemu/testing/rigctl_run.h"

#include <gtest/gtest.h>

using namespace kivo::drivers::ek890;
using namespace kivo::rxemu::testing;

namespace {

constexpr int kHamlibEk89x = 27004;

} // namespace

TEST(Ek890Hamlib, CommandBytesAgreeWithHamlibsEk89xBackend)
{
    ASSERT_FALSE(rigctlProgram().isEmpty()) << "rigctl is not installed (package libhamlib-utils)";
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
        ASSERT_EQ(rigctlFailure(run), "") << c.command.join(' ').toStdString();
        const QByteArray& bytes = run.written;
        ASSERT_FALSE(bytes.isEmpty()) << c.command.join(' ').toStdString() << ": rigctl wrote nothing: "
                                      << run.output.trimmed().left(300).toStdString();
        EXPECT_TRUE(bytes.contains(c.expected)) << c.command.join(' ').toStdString() << ": rigctl wrote "
                                                << bytes.toPercentEncoding().toStdString();
    }
}

// The other direction: the receiver tuned to 5955 kHz (by rigctl) is read by rigctl's "get" and
// by this driver; both read the same frequency.
TEST(Ek890Hamlib, FrequencyReadBackAgreesWithHamlibsEk89xBackend)
{
    constexpr std::int32_t hz = 5'955'000;
    const RigctlRun run = runRigctl("rxemu_ek890", {}, kHamlibEk89x, 9600, {"F", QString::number(hz), "f"});
    ASSERT_EQ(rigctlFailure(run), "");
    // The answers to the "get" commands come last, after whatever a set command said.
    const QStringList answers = rigctlAnswers(run).mid(rigctlAnswers(run).size() - 1);
    ASSERT_EQ(answers.size(), 1) << qPrintable(run.output);
    EXPECT_EQ(answers[0].toInt(), hz);

    kivo::drivers::testkit::EmulatedSession<TKivoEK890, kivo::rxemu::RsEk890Model> s;
    s.emu.state().frequencyHz = hz;
    ASSERT_TRUE(s.open(QStringLiteral("ReadBack")));
    s.answerFirstContact(false, 2000);
    EXPECT_TRUE(s.host->notified(0, 2, answers[0].toInt())) << "the driver read another frequency";
}
