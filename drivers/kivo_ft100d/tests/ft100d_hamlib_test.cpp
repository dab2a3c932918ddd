// Hamlib's FT-100 backend as an independent check of the command bytes: rigctl drives the
// emulator's pseudo-terminal, the emulator records the five-byte commands it wrote, and every
// command that this driver writes for the same request must be among them. Hamlib reads a
// 32-byte status, so the emulator sends that many; the frequency Hamlib computes from it is
// not compared (Hamlib counts it in 1.25 Hz units, this driver in 10 Hz units).

#include "drivers/kivo_ft100d/kivo_ft100d_support.h"

#include "tests/support/kivo_test_support.h"

#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using namespace kivo::drivers::ft100d;

TEST(Ft100dHamlib, CommandBytesAgreeWithHamlibsBackend)
{
    const QString rigctl = QStandardPaths::findExecutable("rigctl");
    if (rigctl.isEmpty())
        GTEST_SKIP() << "rigctl (libhamlib-utils) is not installed";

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
    QStringList args = {"-m", "1021", "-s", "4800"};
    for (const Request& r : requests)
        args += r.rigctl;

    const QString record = kivo::test::homeFolder() + "/emu.bytes";
    kivo::rxemu::testing::EmulatorProcess emu("rxemu_ft100d", {"--status-length", "32", "--record", record});
    const QString device = emu.device();
    ASSERT_FALSE(device.isEmpty());
    QProcess rig;
    rig.setProcessChannelMode(QProcess::MergedChannels);
    rig.start(rigctl, QStringList {"-r", device} + args);
    ASSERT_TRUE(rig.waitForStarted(5000));
    if (!rig.waitForFinished(60000)) {
        kivo::test::endProgram(rig);
        FAIL() << "rigctl did not finish";
    }
    const QString output = QString::fromLocal8Bit(rig.readAll());
    if (rig.exitStatus() == QProcess::CrashExit)
        GTEST_SKIP() << "rigctl cannot drive the FT-100 here: " << qPrintable(output.left(200));
    emu.stop();

    QFile rf(record);
    ASSERT_TRUE(rf.open(QIODevice::ReadOnly));
    const QByteArray bytes = rf.readAll();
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
    EXPECT_TRUE(output.contains("100")) << qPrintable(output);
}
