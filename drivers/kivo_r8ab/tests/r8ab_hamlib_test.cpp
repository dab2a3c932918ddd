// Hamlib's Drake backend as an independent check of the command bytes: rigctl drives the
// emulator's pseudo-terminal and the emulator records what it wrote. Only commands whose bytes
// agree between Hamlib and this driver are compared (frequency, AGC decoding and the line
// handshake differ).

#include "drivers/kivo_r8ab/r8ab_support.h"

#include "tests/support/kivo_test_support.h"

#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using namespace kivo::drivers::r8ab;

namespace {

struct RigctlRun {
    bool ran = false;
    bool crashed = false;
    QString output;
};

// Runs rigctl with one command against a fresh emulator; `recorded` gets what rigctl wrote.
RigctlRun runRigctl(const QString& rigctl, int hamlibModel, const QStringList& command, QByteArray* recorded)
{
    const QString record = kivo::test::homeFolder() + "/emu.bytes";
    QFile::remove(record);
    kivo::rxemu::testing::EmulatorProcess emu("rxemu_r8", {"--model", hamlibModel == 9002 ? "r8a" : "r8b", "--record", record});
    RigctlRun run;
    const QString device = emu.device();
    if (device.isEmpty())
        return run;

    QProcess rig;
    rig.setProcessChannelMode(QProcess::MergedChannels);
    rig.start(rigctl, QStringList {"-m", QString::number(hamlibModel), "-r", device, "-s", "9600"} + command);
    run.ran = rig.waitForStarted(5000);
    if (!rig.waitForFinished(15000)) {
        rig.kill();
        rig.waitForFinished(3000);
        run.crashed = true;
    }
    run.output = QString::fromLocal8Bit(rig.readAll());
    run.crashed = run.crashed || rig.exitStatus() == QProcess::CrashExit || run.output.contains("stack smashing");
    emu.stop();
    QFile rf(record);
    if (rf.open(QIODevice::ReadOnly))
        *recorded = rf.readAll();
    return run;
}

} // namespace

TEST(R8abHamlib, CommandBytesAgreeWithHamlibsDrakeBackend)
{
    const QString rigctl = QStandardPaths::findExecutable("rigctl");
    if (rigctl.isEmpty())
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
        QByteArray bytes;
        const RigctlRun run = runRigctl(rigctl, c.hamlibModel, c.command, &bytes);
        ASSERT_TRUE(run.ran) << "rigctl did not start";
        if (run.crashed)
            GTEST_SKIP() << "rigctl " << c.hamlibModel << " aborts when it opens the Drake models here ("
                         << qPrintable(run.output.trimmed().left(200)) << "); the Hamlib check is skipped";
        const QList<QByteArray> lines = bytes.split('\r');
        EXPECT_TRUE(lines.contains(c.expected.toLatin1()))
            << c.command.join(' ').toStdString() << ": rigctl wrote " << bytes.toStdString();
    }
}
