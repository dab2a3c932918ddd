#include "platform/serial/serial_port.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

using namespace kivo::serial;

TEST(SerialLine, DriverLineSettingsMapToPortSettings)
{
    // 9600 8N1, DTR off, XON/XOFF, RTS on
    const PortConfigResult r8b = toPortConfig({6, 4, 0, 0, 0, 1, 1});
    ASSERT_TRUE(r8b.config);
    EXPECT_EQ(r8b.config->baudRate, 9600);
    EXPECT_EQ(r8b.config->dataBits, QSerialPort::Data8);
    EXPECT_EQ(r8b.config->parity, QSerialPort::NoParity);
    EXPECT_EQ(r8b.config->flowControl, QSerialPort::SoftwareControl);
    EXPECT_EQ(r8b.config->dtr, false);
    EXPECT_EQ(r8b.config->rts, true);
    // 9600 7E1
    const PortConfigResult r8 = toPortConfig({6, 3, 0, 2, 0, 1, 1});
    ASSERT_TRUE(r8.config);
    EXPECT_EQ(r8.config->dataBits, QSerialPort::Data7);
    EXPECT_EQ(r8.config->parity, QSerialPort::EvenParity);
    // 4800 8N2, RTS handshake
    const PortConfigResult s1 = toPortConfig({5, 4, 2, 0, 0, 1, 2});
    ASSERT_TRUE(s1.config);
    EXPECT_EQ(s1.config->baudRate, 4800);
    EXPECT_EQ(s1.config->stopBits, QSerialPort::TwoStop);
    EXPECT_EQ(s1.config->rts, true);
    // RTS/CTS flow control owns the RTS line.
    const PortConfigResult hw = toPortConfig({12, 4, 0, 0, 1, 2, 1});
    ASSERT_TRUE(hw.config);
    EXPECT_EQ(hw.config->baudRate, 115200);
    EXPECT_FALSE(hw.config->rts.has_value());
    EXPECT_EQ(hw.config->dtr, true);
}

TEST(SerialLine, OrdinalsNoPortCanDoAreRefused)
{
    struct Case {
        LineSettings s;
        const char* why;
    };
    const Case cases[] = {
        {{15, 4, 0, 0, 0, 0, 0}, "baud ordinal beyond the list"},
        {{6, 0, 0, 0, 0, 0, 0}, "four data bits"},
        {{6, 4, 1, 0, 0, 0, 0}, "one and a half stop bits"},
        {{6, 4, 0, 5, 0, 0, 0}, "parity ordinal beyond the list"},
        {{6, 4, 0, 0, 3, 0, 0}, "DTR ordinal beyond the list"},
        {{6, 4, 0, 0, 0, 3, 0}, "DTR/DSR flow control"},
        {{6, 4, 0, 0, 0, 0, 4}, "RTS ordinal beyond the list"},
    };
    for (const Case& c : cases) {
        const PortConfigResult r = toPortConfig(c.s);
        EXPECT_FALSE(r.config) << c.why;
        EXPECT_FALSE(r.error.isEmpty()) << c.why;
    }
    EXPECT_EQ(baudRateOf(0), 110);
    EXPECT_EQ(baudRateOf(14), 256000);
}

TEST(SerialLine, PortNumbersAndPaths)
{
    EXPECT_EQ(devicePathForPort(1), "/dev/ttyS0");
    EXPECT_EQ(devicePathForPort(4), "/dev/ttyS3");
    EXPECT_EQ(devicePathForPort(0), "");
    EXPECT_EQ(devicePathForPort(-2), "");
    EXPECT_EQ(devicePathForPort(QStringLiteral("/dev/pts/5")), "/dev/pts/5");
    EXPECT_EQ(devicePathForPort(QStringLiteral("COM3")), "/dev/ttyS2");
    EXPECT_EQ(devicePathForPort(QStringLiteral("2")), "/dev/ttyS1");
    EXPECT_EQ(devicePathForPort(QStringLiteral("ttyUSB0")), "");
}

namespace {

// The far end of a pseudo-terminal, in raw mode.
struct PtyPair {
    int master = -1;
    QString slave;
    PtyPair()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        slave = QString::fromLocal8Bit(ptsname(master));
        termios t {};
        tcgetattr(master, &t);
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
    }
    ~PtyPair() { ::close(master); }
    QByteArray readSome()
    {
        char buf[256];
        QByteArray got;
        kivo::test::waitUntil([&] {
            fcntl(master, F_SETFL, O_NONBLOCK);
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0)
                got.append(buf, n);
            return !got.isEmpty();
        });
        return got;
    }
};

} // namespace

TEST(SerialPort, OpensAPseudoTerminalAndMovesBytesBothWays)
{
    PtyPair pty;
    SerialPort port;
    // RTS/DTR on a pseudo-terminal: the ioctls may be refused; the port opens anyway.
    ASSERT_TRUE(port.open(pty.slave, {6, 4, 0, 0, 1, 1, 1})) << qPrintable(port.errorString());
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.devicePath(), pty.slave);
    ASSERT_TRUE(port.write("ID\r"));
    EXPECT_EQ(pty.readSome(), "ID\r");

    QByteArray got;
    QObject::connect(&port, &SerialPort::received, [&](const QByteArray& b) { got += b; });
    ASSERT_EQ(::write(pty.master, "R8B.13\r\n", 8), 8);
    EXPECT_TRUE(kivo::test::waitUntil([&] { return got == "R8B.13\r\n"; }));
    port.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.write("x"));
}

TEST(SerialPort, ClosingRightAfterAWriteStillSendsTheBytes)
{
    // A host closes the port straight after the driver's closing commands: they must go out.
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slave, {6, 4, 0, 0, 0, 0, 0})) << qPrintable(port.errorString());
    const QByteArray closing = QByteArray("F0740000\r").repeated(40);
    ASSERT_TRUE(port.write(closing));
    port.close();
    QByteArray got;
    kivo::test::waitUntil([&] {
        got += pty.readSome();
        return got.size() >= closing.size();
    });
    EXPECT_EQ(got, closing);
}

TEST(SerialPort, PseudoTerminalTakesSevenBitsWithParityAsWarnings)
{
    // 9600 7E1, XON/XOFF: a pseudo-terminal carries eight bits without parity; the port opens
    // and says so, and ASCII passes unchanged.
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slave, {6, 3, 0, 2, 0, 1, 0})) << qPrintable(port.errorString());
    EXPECT_TRUE(port.isOpen());
    ASSERT_TRUE(port.write("\nF?\r"));
    EXPECT_EQ(pty.readSome(), "\nF?\r");
    for (const QString& w : port.warnings())
        EXPECT_TRUE(w.startsWith("Data bits") || w.startsWith("Parity") || w.startsWith("DTR") || w.startsWith("RTS")) << qPrintable(w);
}

TEST(SerialPort, ReportsWhatCannotBeOpened)
{
    SerialPort port;
    EXPECT_FALSE(port.open(QStringLiteral("/dev/kivo-no-such-port"), {}));
    EXPECT_TRUE(port.errorString().contains("no-such-port"));
    EXPECT_FALSE(port.open(QStringLiteral("nonsense"), {}));
    PtyPair pty;
    EXPECT_FALSE(port.open(pty.slave, {6, 0, 0, 0, 0, 0, 0})); // four data bits
    EXPECT_FALSE(port.isOpen());
}
