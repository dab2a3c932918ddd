// Hamlib's Drake backend as an independent check of the command bytes: rigctl drives the
// emulator's pseudo-terminal and the emulator records what it wrote. Only commands whose bytes
// agree between Hamlib and this driver are compared (frequency, AGC decoding and the line
// handshake differ).
//
// The Drake backend of Hamlib 4.5 (Debian 12) reads the answer to each of its set commands into
// a 16-byte buffer while the reading clears 64 bytes, so rigctl aborts ("stack smashing") at
// its first set command, already while it opens the receiver and selects VFO B to read its
// frequency. What it writes up to there (the read of everything, the frequency query and the
// VFO B selection) is compared always; the set commands of the request table only where
// rigctl lives through them. That abort is the one reason to skip a check; rigctl missing or
// ending any other way fails it.

#include "drivers/kivo_r8ab/r8ab_support.h"

#include "tools/rxemu/testing/rigctl_run.h"

#include <gtest/gtest.h>

using namespace kivo::drivers::r8ab;
using kivo::rxemu::testing::knownDrakeAbort;
using kivo::rxemu::testing::RigctlRun;
using kivo::rxemu::testing::rigctlFailure;
using kivo::rxemu::testing::runRigctl;

namespace {

struct HamlibModel {
    int number;
    const char* emulated; // the emulator's --model
};

class R8abHamlib : public testing::TestWithParam<HamlibModel> {};

QList<QByteArray> commandsOf(const RigctlRun& run)
{
    return run.written.split('\r');
}

} // namespace

// rigctl opens the receiver by reading everything ("RA"), then selects VFO B to read its
// frequency: the driver's VFO B control writes the same two commands.
TEST_P(R8abHamlib, OpeningBytesAgreeWithHamlibsDrakeBackend)
{
    const HamlibModel& m = GetParam();
    const QStringList expected = controlCommand(ctlVfo, 2, false)->texts;
    ASSERT_EQ(expected, (QStringList {"VB", "RA"}));
    // "RA", "RF" and "VB", each with its CR: 9 bytes.
    const RigctlRun run = runRigctl("rxemu_r8", {"--model", m.emulated}, m.number, 9600, {"f"}, 9);
    // It may end in the known abort once it has written these; anything else fails the check.
    if (!knownDrakeAbort(run))
        ASSERT_EQ(rigctlFailure(run), "") << "rigctl " << m.number;
    const QList<QByteArray> written = commandsOf(run);
    for (const QString& text : expected)
        EXPECT_TRUE(written.contains(text.toLatin1())) << text.toStdString() << ": rigctl " << m.number << " wrote "
                                                       << run.written.toStdString();
}

TEST_P(R8abHamlib, CommandBytesAgreeWithHamlibsDrakeBackend)
{
    const HamlibModel& m = GetParam();
    const Model model = m.number == 9002 ? Model::R8A : Model::R8B;
    struct Request {
        QStringList rigctl;
        QString expected; // the driver's text for the same request
    };
    // The mode item of a label counts from 1.
    const auto mode = [&](const char* label) {
        const ModelTable& t = modelTable(model);
        return QString::fromLatin1(t.modeTexts[t.modeLabels.indexOf(QLatin1String(label)) + 1]);
    };
    const Request requests[] = {
        {{"M", "USB", "0"}, mode("USB")},
        {{"M", "LSB", "0"}, mode("LSB")},
        {{"M", "CW", "0"}, mode("CW")},
        {{"M", "AM", "0"}, mode("AM")},
        {{"L", "AGC", "2"}, controlCommand(ctlAgc, 1, false)->texts.first()}, // fast
        {{"U", "NB", "0"}, controlCommand(ctlNb, 1, false)->texts.first()},
        {{"U", "MN", "1"}, controlCommand(ctlNotch, 2, false)->texts.first()},
        {{"L", "PREAMP", "10"}, controlCommand(ctlGain, 1, false)->texts.first()},
        {{"L", "ATT", "10"}, controlCommand(ctlGain, 3, false)->texts.first()},
    };
    for (const Request& r : requests) {
        const RigctlRun run = runRigctl("rxemu_r8", {"--model", m.emulated}, m.number, 9600, r.rigctl);
        // Only the known abort of Hamlib's Drake backend lets the check be skipped; anything else
        // that keeps rigctl from its end fails it.
        if (knownDrakeAbort(run))
            GTEST_SKIP() << "rigctl " << m.number
                         << " aborts at its first set command here (Hamlib's Drake backend clears 64 bytes of a "
                            "16-byte reply buffer: \""
                         << qPrintable(run.output.trimmed().left(120))
                         << "\"), so its set commands cannot be compared; what it writes as it opens the "
                            "receiver is (OpeningBytesAgreeWithHamlibsDrakeBackend)";
        ASSERT_EQ(rigctlFailure(run), "") << r.rigctl.join(' ').toStdString();
        EXPECT_TRUE(commandsOf(run).contains(r.expected.toLatin1()))
            << r.rigctl.join(' ').toStdString() << ": rigctl wrote " << run.written.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Models, R8abHamlib, testing::Values(HamlibModel {9002, "r8a"}, HamlibModel {9003, "r8b"}),
                         [](const testing::TestParamInfo<HamlibModel>& info) {
                             return std::string("Hamlib") + std::to_string(info.param.number);
                         });
