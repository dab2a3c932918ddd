// The emulator as a process on a pseudo-terminal, reached through the serial layer.

#include "platform/serial/serial_port.h"

#include "tests/support/kivo_test_support.h"

#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

#include <csignal>

using kivo::rxemu::testing::EmulatorProcess;
using kivo::serial::LineSettings;
using kivo::serial::SerialPort;

namespace {

QByteArray exchange(SerialPort& port, const QByteArray& command, int expectedSize)
{
    QByteArray got;
    auto c = QObject::connect(&port, &SerialPort::received, [&](const QByteArray& b) { got += b; });
    port.write(command);
    kivo::test::waitUntil([&] { return got.size() >= expectedSize; });
    QObject::disconnect(c);
    return got;
}

const LineSettings kR8B {6, 4, 0, 0, 0, 1, 1};

} // namespace

TEST(RxemuPty, AnswersThroughTheSerialLayer)
{
    EmulatorProcess emu("rxemu_r8", {"--model", "r8a"});
    const QString dev = emu.device();
    ASSERT_FALSE(dev.isEmpty());
    SerialPort port;
    ASSERT_TRUE(port.open(dev, kR8B)) << qPrintable(port.errorString());
    EXPECT_EQ(exchange(port, "ID\r", 7), "R8A.1\r\n");
    EXPECT_EQ(exchange(port, "F07100000\r\rRF\r", 17), "\r\nF 7.10000 MHz\r\n");
    // Closing and reopening the port keeps the receiver going.
    port.close();
    ASSERT_TRUE(port.open(dev, kR8B));
    EXPECT_EQ(exchange(port, "RSS\r", 5), "S55\r\n");
}

TEST(RxemuPty, SilentReceiverAnswersNothing)
{
    EmulatorProcess emu("rxemu_r8", {"--silent"});
    SerialPort port;
    ASSERT_TRUE(port.open(emu.device(), kR8B));
    QByteArray got;
    QObject::connect(&port, &SerialPort::received, [&](const QByteArray& b) { got += b; });
    port.write("ID\r");
    // An answering receiver replies within milliseconds.
    EXPECT_FALSE(kivo::test::waitUntil([&] { return !got.isEmpty(); }, 500));
}

TEST(RxemuPty, LinkAndRecordFile)
{
    const QString link = kivo::test::homeFolder() + "/r8-port";
    const QString record = kivo::test::homeFolder() + "/bytes.bin";
    {
        EmulatorProcess emu("rxemu_r8", {"--model", "r8", "--link", link, "--record", record});
        const QString dev = emu.device();
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        SerialPort port;
        ASSERT_TRUE(port.open(link, kR8B)) << qPrintable(port.errorString());
        EXPECT_EQ(exchange(port, "ID\r", 4), "R8\r\n");
        QFile f(record);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "ID\r");
    }
    EXPECT_FALSE(QFileInfo(link).isSymLink()); // removed when the emulator ends
}

TEST(RxemuPty, RejectsUnknownModel)
{
    QProcess p;
    p.start(kivo::test::programFolder() + "/rxemu_r8", {"--model", "r9"});
    ASSERT_TRUE(p.waitForFinished(10000)) << qPrintable(p.errorString() + " " + p.program());
    EXPECT_EQ(p.exitCode(), 2);
}

TEST(RxemuPty, RefusesSwitchesOutOfRange)
{
    struct Case {
        const char* program;
        QStringList args;
        const char* message;
    };
    const Case cases[] = {
        {"rxemu_r8", {"--signal", "256"}, "rxemu_r8: --signal takes 0..255"},
        {"rxemu_rx320", {"--signal", "-1"}, "rxemu_rx320: --signal takes 0..10000"},
        {"rxemu_studio1", {"--signal", "x"}, "rxemu_studio1: --signal takes 0..30"},
        {"rxemu_ek890", {"--level", "1000"}, "rxemu_ek890: --level takes -999..999"},
        {"rxemu_ftdx", {"--signal", ""}, "rxemu_ftdx: --signal takes 0..255"},
        {"rxemu_ft100d", {"--signal", "300"}, "rxemu_ft100d: --signal takes 0..255"},
        {"rxemu_ft100d", {"--silent", "--garbage"}, "rxemu_ft100d: --silent and --garbage exclude each other"},
    };
    for (const Case& c : cases) {
        QProcess p;
        p.start(kivo::test::programFolder() + '/' + c.program, c.args);
        ASSERT_TRUE(p.waitForFinished(10000)) << c.program;
        EXPECT_EQ(p.exitCode(), 2) << c.program;
        EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardError()).trimmed(), c.message);
    }
}

// A program killed with an emulator running (a test that crashed, a benchmark stopped from
// outside) does not leave the emulator behind.
TEST(RxemuPty, TheEmulatorEndsWithTheProgramThatStartedIt)
{
    QProcess parent;
    parent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    parent.start(QStringLiteral(KIVO_EMULATOR_PARENT), {});
    ASSERT_TRUE(parent.waitForStarted());
    ASSERT_TRUE(kivo::test::waitUntil([&] { return parent.state() == QProcess::NotRunning; }));
    EXPECT_EQ(parent.exitStatus(), QProcess::CrashExit);
    const qint64 emulator = parent.readAllStandardOutput().trimmed().toLongLong();
    ASSERT_GT(emulator, 0);
    const bool ended = kivo::test::waitUntil([&] { return ::kill(pid_t(emulator), 0) != 0; });
    if (!ended)
        ::kill(pid_t(emulator), SIGKILL); // it would hold this test's output open
    EXPECT_TRUE(ended) << "emulator " << emulator << " outlived the program that started it";
}
