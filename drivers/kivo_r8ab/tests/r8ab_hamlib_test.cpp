// Hamlib's Drake backend as an independent check of the command bytes: rigctl drives the
// emulator's pseudo-terminal and the emulator records what it wrote. Only commands whose bytes
// agree between Hamlib and this driver are compared (frequency, AGC decoding and the line
// handshake differ).

#include "drivers/kivo_r8ab/r8ab_support.h"

#include "tools/rxemu/testing/rigctl_run.h"

#include <gtest/gtest.h>

using namespace kivo::drivers::r8ab;
using kivo::rxemu::testing::rigctlProgram;
using kivo::rxemu::testing::RigctlRun;

TEST(R8abHamlib, CommandBytesAgreeWithHamlibsDrakeBackend)
{
    if (rigctlProgram().isEmpty())
        GTEST_SKIP() << "rigctl (libhamlib-utils) is not installed";

    struct Case {
        int hamlibModel;
        QStringList command;
        QString expected; // the driver's text for the same request
    };
    const auto mode = [](int item, Model m) { return QString::fromLatin1(modelTable(m).modeTexts[item]); };
    const Case cases[] = {
        {9003, {"M", "USB", "0"}, mode(5, Model::R8B)},
        {9003, {"M", "LSB", "0"}, mode(6, Model::R8B)},
        {9003, {"M", "CW", "0"}, mode(8, Model::R8B)},
        {9002, {"M", "AM", "0"}, mode(1, Model::R8A)},
        {9003, {"L", "AGC", "2"}, controlCommand(ctlAgc, 1, false)->texts.first()}, // fast
        {9003, {"U", "NB", "0"}, controlCommand(ctlNb, 1, false)->texts.first()},
        {9003, {"U", "MN", "1"}, controlCommand(ctlNotch, 2, false)->texts.first()},
        {9003, {"L", "PREAMP", "10"}, controlCommand(ctlGain, 1, false)->texts.first()},
        {9003, {"L", "ATT", "10"}, controlCommand(ctlGain, 3, false)->texts.first()},
        {9003, {"V", "VFOB"}, controlCommand(ctlVfo, 2, false)->texts.first()},
    };
    for (const Case& c : cases) {
        const RigctlRun run = kivo::rxemu::testing::runRigctl(
            "rxemu_r8", {"--model", c.hamlibModel == 9002 ? "r8a" : "r8b"}, c.hamlibModel, 9600, c.command);
        const QByteArray& bytes = run.written;
        ASSERT_TRUE(run.started) << "rigctl did not start";
        if (run.crashed)
            GTEST_SKIP() << "rigctl " << c.hamlibModel << " aborts when it opens the Drake models here ("
                         << qPrintable(run.output.trimmed().left(200)) << "); the Hamlib check is skipped";
        const QList<QByteArray> lines = bytes.split('\r');
        EXPECT_TRUE(lines.contains(c.expected.toLatin1()))
            << c.command.join(' ').toStdString() << ": rigctl wrote " << bytes.toStdString();
    }
}
