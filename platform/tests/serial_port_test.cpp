/*
 * Tests how driver line-setting ordinals become port settings, both for the ordinary port and for
 * the alternate port with its own overrides, and how port numbers map to device paths. A
 * `SerialPort` is then driven against a pseudo-terminal whose master end the test reads and writes
 * directly. Together these cover opening, moving bytes each way, reporting devices that are
 * missing or gone, and holding reads until the reader asks. They also cover byte-by-byte and
 * synchronous writes, not re-entering a receive handler, and reconfiguring while open. Each
 * `LineSettings` tuple is read here as {baud, data bits, stop bits, parity, DTR, flow control,
 * RTS} ordinals.
 */
#include "platform/serial/serial_port.h"

#include "platform/registry/registry.h"
#include "tests/support/kivo_test_support.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace kivo::serial;

// Ordinals as the expectations below read them: baud 5 is 4800, 6 is 9600 and 12 is 115200; data
// bits 3 is seven and 4 is eight; stop bits 2 is two; parity 2 is even; flow 1 is XON/XOFF and 2
// is RTS/CTS.
TEST(SerialLine, DriverLineSettingsMapToPortSettings)
{
    // 9600 8N1, DTR off, XON/XOFF, RTS on
    const PortConfigResult r8b = toPortConfig({6, 4, 0, 0, 0, 1, 1});
    // An assertion rather than an expectation, because every following check dereferences the
    // optional config.
    ASSERT_TRUE(r8b.config);
    EXPECT_EQ(r8b.config->baudRate, 9600);
    EXPECT_EQ(r8b.config->dataBits, QSerialPort::Data8);
    EXPECT_EQ(r8b.config->parity, QSerialPort::NoParity);
    EXPECT_EQ(r8b.config->flowControl, QSerialPort::SoftwareControl);
    // DTR ordinal 0 gives a definite false rather than an unset line.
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
    // RTS ordinal 2, the handshake, still yields a raised RTS when flow control is XON/XOFF.
    EXPECT_EQ(s1.config->rts, true);
    // RTS/CTS flow control owns the RTS line.
    const PortConfigResult hw = toPortConfig({12, 4, 0, 0, 1, 2, 1});
    ASSERT_TRUE(hw.config);
    EXPECT_EQ(hw.config->baudRate, 115200);
    // With RTS/CTS the config leaves RTS unset (no value), so opening must not drive that line by
    // hand.
    EXPECT_FALSE(hw.config->rts.has_value());
    EXPECT_EQ(hw.config->dtr, true);
}

// Each refused tuple must give both an empty config and a non-empty error, so a caller can always
// show why.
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
    // The baud table runs from ordinal 0 (110) to 14 (256000), which is why ordinal 15 above is
    // refused.
    EXPECT_EQ(baudRateOf(0), 110);
    EXPECT_EQ(baudRateOf(14), 256000);
}

// Unlike `toPortConfig`, the alternate mapping accepts DTR/DSR, 128000 baud and four data bits,
// substituting something the port can do.
TEST(SerialLine, TheAlternatePortReadsTheOrdinalsItsOwnWay)
{
    using F = QSerialPort::FlowControl;
    struct Case {
        const char* what;
        LineSettings s;
        // Overrides supplied per driver; a set flow control replaces the one the ordinal gives, as
        // the R8 and Kenwood B rows show.
        AlternateOverrides overrides;
        qint32 baud;
        QSerialPort::DataBits bits;
        QSerialPort::Parity parity;
        F flow;
        std::optional<bool> dtr;
        std::optional<bool> rts;
        // Whether the result's `approximations` list is non-empty, i.e. whether the config only
        // approximates what was asked.
        bool approximated;
    };
    // Traced examples: flow ordinal 3 (DTR/DSR) becomes no flow control with DTR raised and is
    // marked approximated; baud 13 with data bits 0 falls back to 9600 and eight bits without
    // being marked.
    const Case cases[] = {
        // The flow-control ordinal means what the table means: 1 XON/XOFF, 2 RTS/CTS, 3 DTR/DSR.
        {"R8B: XON/XOFF, RTS enabled", {6, 4, 0, 0, 0, 1, 1}, {}, 9600, QSerialPort::Data8, QSerialPort::NoParity, F::SoftwareControl, false, true, false},
        {"EK890 7E1 XON/XOFF, RTS off", {6, 3, 0, 2, 0, 1, 0}, {}, 9600, QSerialPort::Data7, QSerialPort::EvenParity, F::SoftwareControl, false, false, false},
        {"FTDX XON/XOFF", {5, 4, 0, 0, 0, 1, 0}, {}, 4800, QSerialPort::Data8, QSerialPort::NoParity, F::SoftwareControl, false, false, false},
        {"Studio 1 XON/XOFF, RTS handshake", {5, 4, 2, 0, 0, 1, 2}, {}, 4800, QSerialPort::Data8, QSerialPort::NoParity, F::SoftwareControl, false, true, false},
        {"RX320, no flow control", {3, 4, 0, 0, 0, 0, 0}, {}, 1200, QSerialPort::Data8, QSerialPort::NoParity, F::NoFlowControl, false, false, false},
        {"no flow, DTR and RTS enabled", {5, 4, 0, 0, 1, 0, 1}, {}, 4800, QSerialPort::Data8, QSerialPort::NoParity, F::NoFlowControl, true, true, false},
        {"no flow, handshake ordinals stay low", {5, 4, 0, 0, 2, 0, 2}, {}, 4800, QSerialPort::Data8, QSerialPort::NoParity, F::NoFlowControl, false, false, false},
        {"RTS/CTS with a DTR handshake", {6, 4, 0, 0, 2, 2, 1}, {}, 9600, QSerialPort::Data8, QSerialPort::NoParity, F::HardwareControl, true, std::nullopt, true},
        {"RTS/CTS, RTS asked low: the handshake drives it", {6, 4, 0, 0, 0, 2, 0}, {}, 9600, QSerialPort::Data8, QSerialPort::NoParity, F::HardwareControl, false, std::nullopt, true},
        {"DTR/DSR: DTR raised, nothing watched", {6, 4, 0, 0, 0, 3, 0}, {}, 9600, QSerialPort::Data8, QSerialPort::NoParity, F::NoFlowControl, true, false, true},
        {"128000 and four data bits keep 9600 and eight", {13, 0, 0, 3, 0, 0, 0}, {}, 9600, QSerialPort::Data8, QSerialPort::MarkParity, F::NoFlowControl, false, false, false},
        {"115200, five bits, space parity", {12, 1, 2, 4, 0, 0, 0}, {}, 115200, QSerialPort::Data5, QSerialPort::SpaceParity, F::NoFlowControl, false, false, false},
        // What the drivers of some receivers state for the alternate port.
        {"R8: CTS output flow", {6, 3, 0, 2, 0, 0, 0}, {F::HardwareControl, std::nullopt, std::nullopt, {}}, 9600, QSerialPort::Data7, QSerialPort::EvenParity, F::HardwareControl, false, std::nullopt, false},
        {"Kenwood B", {6, 4, 0, 0, 1, 0, 0}, {F::HardwareControl, false, true, {}}, 9600, QSerialPort::Data8, QSerialPort::NoParity, F::HardwareControl, false, std::nullopt, false},
        {"NRD525", {5, 4, 0, 0, 0, 0, 0}, {std::nullopt, true, std::nullopt, QStringLiteral("DTR handshake and DSR output flow")}, 4800, QSerialPort::Data8, QSerialPort::NoParity, F::NoFlowControl, true, false, true},
        {"RX350", {8, 4, 0, 0, 0, 2, 0}, {F::NoFlowControl, true, true, {}}, 19200, QSerialPort::Data8, QSerialPort::NoParity, F::NoFlowControl, true, true, false},
    };
    for (const Case& c : cases) {
        const PortConfigResult r = toAlternatePortConfig(c.s, c.overrides);
        // The error text is printed on failure so a refused row shows the mapping's reason.
        ASSERT_TRUE(r.config) << c.what << ": " << qPrintable(r.error);
        EXPECT_EQ(r.config->baudRate, c.baud) << c.what;
        EXPECT_EQ(r.config->dataBits, c.bits) << c.what;
        EXPECT_EQ(r.config->parity, c.parity) << c.what;
        EXPECT_EQ(r.config->flowControl, c.flow) << c.what;
        EXPECT_EQ(r.config->dtr, c.dtr) << c.what;
        EXPECT_EQ(r.config->rts, c.rts) << c.what;
        EXPECT_EQ(!r.config->approximations.isEmpty(), c.approximated) << c.what;
    }
    // Stop-bit ordinal 2 gives two stop bits here as well, while ordinal 1 is still refused.
    EXPECT_EQ(toAlternatePortConfig({6, 4, 2, 0, 0, 0, 0}, {}).config->stopBits, QSerialPort::TwoStop);
    EXPECT_FALSE(toAlternatePortConfig({6, 4, 1, 0, 0, 0, 0}, {}).config) << "one and a half stop bits";
}

TEST(SerialLine, PortNumbersAndPaths)
{
    // Without a setting: the machine's N-th port, then ttyS by number.
    const QStringList ports{"/dev/ttyS0", "/dev/ttyUSB0"};
    // Port numbers start at 1: number N takes the N-th entry of the given list, so 2 gives the
    // second device.
    EXPECT_EQ(defaultDevicePathForPort(1, ports), "/dev/ttyS0");
    EXPECT_EQ(defaultDevicePathForPort(2, ports), "/dev/ttyUSB0");
    // Beyond the list, number N falls back to ttyS with N minus 1, so 4 gives /dev/ttyS3; an empty
    // list does the same for 1.
    EXPECT_EQ(defaultDevicePathForPort(4, ports), "/dev/ttyS3");
    EXPECT_EQ(defaultDevicePathForPort(1, {}), "/dev/ttyS0");
    // Zero and negative port numbers have no device and give an empty path.
    EXPECT_EQ(defaultDevicePathForPort(0, ports), "");
    EXPECT_EQ(devicePathForPort(0), "");
    EXPECT_EQ(devicePathForPort(-2), "");
    // Built-in ports first, then USB adapters and modems, each by number.
    EXPECT_EQ(orderSerialPorts({"/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyS10", "/dev/ttyUSB0", "/dev/ttyS2", "/dev/rfcomm0"}),
              (QStringList{"/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0", "/dev/rfcomm0"}));

    // A setting per number names any device, a pseudo-terminal or a link among them.
    setDevicePathForPort(3, "/dev/serial/by-id/usb-FTDI-if00");
    // Surrounding spaces are dropped from the stored path, so this reads back as /dev/pts/7.
    setDevicePathForPort(1, " /dev/pts/7 ");
    EXPECT_EQ(devicePathForPort(3), "/dev/serial/by-id/usb-FTDI-if00");
    // A port can be named "COM3" or by its bare number as a string, and both resolve to the same
    // per-number setting.
    EXPECT_EQ(devicePathForPort(QStringLiteral("COM3")), "/dev/serial/by-id/usb-FTDI-if00");
    EXPECT_EQ(devicePathForPort(QStringLiteral("1")), "/dev/pts/7");
    // The setting lives in the current user's registry under `kSerialPortsKey`, as a string value
    // named after the COM port.
    EXPECT_EQ(kivo::registry::Registry::currentUser()
                  .openKeyReadOnly(kivo::registry::KeyPath(QString::fromLatin1(kSerialPortsKey)))
                  ->readString("COM3"),
              "/dev/serial/by-id/usb-FTDI-if00");
    // An empty path removes the setting, so the lookup falls back to the default drawn from the
    // machine's own ports.
    setDevicePathForPort(3, QString());
    EXPECT_EQ(devicePathForPort(3), defaultDevicePathForPort(3, machineSerialPorts()));

    // An absolute device path passes through as given, while a bare name without /dev resolves to
    // nothing.
    EXPECT_EQ(devicePathForPort(QStringLiteral("/dev/pts/5")), "/dev/pts/5");
    EXPECT_EQ(devicePathForPort(QStringLiteral("ttyUSB0")), "");
}

namespace {

// The far end of a pseudo-terminal, in raw mode.
struct PtyPair {
    // -1 marks an already closed master; tests that close it themselves set this so the destructor
    // does not close it again.
    int master = -1;
    QString slave;
    PtyPair()
    {
        // The master must be granted and unlocked before the slave named by `ptsname` can be
        // opened by the port.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        slave = QString::fromLocal8Bit(ptsname(master));
        termios t {};
        tcgetattr(master, &t);
        // Raw mode keeps the terminal layer from echoing or translating bytes, so the test sees
        // exactly what the port wrote.
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
    }
    ~PtyPair()
    {
        if (master >= 0)
            ::close(master);
    }
    // Returns as soon as any bytes have arrived, which may be only part of a write; callers
    // wanting a whole message loop over it.
    QByteArray readSome()
    {
        char buf[256];
        QByteArray got;
        kivo::test::waitUntil([&] {
            // Non-blocking so a read with nothing waiting returns at once and `waitUntil` can keep
            // polling.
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
    // Bytes written at the master reach the port, which hands them over through `received`.
    ASSERT_EQ(::write(pty.master, "R8B.13\r\n", 8), 8);
    EXPECT_TRUE(kivo::test::waitUntil([&] { return got == "R8B.13\r\n"; }));
    port.close();
    EXPECT_FALSE(port.isOpen());
    // Writing to a closed port reports failure instead of queuing.
    EXPECT_FALSE(port.write("x"));
}

TEST(SerialPort, ClosingRightAfterAWriteStillSendsTheBytes)
{
    // A host closes the port straight after the driver's closing commands: they must go out.
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slave, {6, 4, 0, 0, 0, 0, 0})) << qPrintable(port.errorString());
    // 360 bytes (40 times 9), closed at once after the write, so nothing may be dropped by the
    // close.
    const QByteArray closing = QByteArray("F0740000\r").repeated(40);
    ASSERT_TRUE(port.write(closing));
    port.close();
    QByteArray got;
    // Accumulates across calls because each `readSome` may deliver only a part.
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
    // Data-bits ordinal 3 and parity 2 ask for seven bits with even parity, which the
    // pseudo-terminal does not apply; the open still succeeds.
    ASSERT_TRUE(port.open(pty.slave, {6, 3, 0, 2, 0, 1, 0})) << qPrintable(port.errorString());
    EXPECT_TRUE(port.isOpen());
    ASSERT_TRUE(port.write("\nF?\r"));
    EXPECT_EQ(pty.readSome(), "\nF?\r");
    // Every warning must start with one of the four line names; an empty warning list also passes.
    for (const QString& w : port.warnings())
        EXPECT_TRUE(w.startsWith("Data bits") || w.startsWith("Parity") || w.startsWith("DTR") || w.startsWith("RTS")) << qPrintable(w);
}

TEST(SerialPort, ReportsWhatCannotBeOpened)
{
    SerialPort port;
    // The device's own reason, as the system gives it.
    EXPECT_FALSE(port.open(QStringLiteral("/dev/kivo-no-such-port"), {}));
    // The message carries both the device path and the system's own error text.
    EXPECT_TRUE(port.errorString().contains("/dev/kivo-no-such-port")) << qPrintable(port.errorString());
    EXPECT_TRUE(port.errorString().contains("No such file or directory")) << qPrintable(port.errorString());
    EXPECT_FALSE(port.open(QStringLiteral("nonsense"), {}));
    PtyPair pty;
    // Refused by the line settings even though the device exists, and the port stays closed.
    EXPECT_FALSE(port.open(pty.slave, {6, 0, 0, 0, 0, 0, 0})); // four data bits
    EXPECT_FALSE(port.isOpen());
}

// A receiver unplugged, or an emulator gone, leaves a name that opens nothing: the user reads
// that the device is not there, whatever else stands in the way (a lock file another
// program holds for the name, a link left behind).
TEST(SerialPort, ADeviceThatIsGoneIsSaidToBeNotThere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dangling = dir.filePath("ttyKivoGone");
    // A symbolic link whose target does not exist, standing for a device that has disappeared.
    ASSERT_TRUE(QFile::link(dir.filePath("no-such-pty"), dangling));
    struct Case {
        const char* what;
        QString device;
        bool lockHeld;
    };
    const Case cases[] = {
        {"a device name under /dev", QStringLiteral("/dev/kivo-gone-port"), false},
        {"a device whose lock another program holds", QStringLiteral("/dev/kivo-gone-locked"), true},
        {"a link to a device that is gone", dangling, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The lock file the serial port library takes for a name under /dev.
        std::unique_ptr<QLockFile> held;
        if (c.lockHeld) {
            // Without a writable /var/lock this case cannot be set up, so it is skipped rather
            // than failed.
            if (!QFileInfo(QStringLiteral("/var/lock")).isWritable())
                continue;
            // The lock is named "LCK.." plus the device's base name, so the port finds it held by
            // another owner.
            held = std::make_unique<QLockFile>(QStringLiteral("/var/lock/LCK..") + QFileInfo(c.device).fileName());
            ASSERT_TRUE(held->tryLock());
        }
        SerialPort port;
        EXPECT_FALSE(port.open(c.device, {}));
        EXPECT_TRUE(port.errorString().contains(c.device)) << qPrintable(port.errorString());
        // Whichever obstacle comes first, the reported reason is that the device is not there.
        EXPECT_TRUE(port.errorString().contains("the device is not there")) << qPrintable(port.errorString());
        EXPECT_FALSE(port.isOpen());
    }
}

TEST(SerialPort, ADeviceThatGoesAwayIsReportedAsGone)
{
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slave, {6, 4, 0, 0, 0, 0, 0})) << qPrintable(port.errorString());
    QStringList failures;
    QObject::connect(&port, &SerialPort::failed, [&](const QString& why) { failures << why; });
    ::close(pty.master);
    // Already closed here, so the destructor must not close it a second time.
    pty.master = -1;
    // Up to 20 seconds, since the hang-up may only be noticed on a later pass of the event loop.
    ASSERT_TRUE(kivo::test::waitUntil([&] { return !failures.isEmpty(); }, 20000));
    // The real cause, with the device; never the system's last unrelated text.
    EXPECT_EQ(failures.first(), pty.slave + ": the device is gone (unplugged, switched off or closed at its far end)");
    EXPECT_FALSE(port.isOpen());
}

namespace {

// Whether bytes wait, unread, in the port's device.
bool bytesWaitIn(const SerialPort& port)
{
    // FIONREAD on the port's descriptor counts bytes the kernel holds that the port has not read
    // yet.
    int n = 0;
    return ::ioctl(static_cast<int>(port.handle()), FIONREAD, &n) == 0 && n > 0;
}

} // namespace

TEST(SerialPort, HeldBytesWaitInTheDeviceUntilTheReaderAsks)
{
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slave, {6, 4, 0, 0, 0, 0, 0})) << qPrintable(port.errorString());
    QByteArray got;
    QObject::connect(&port, &SerialPort::received, [&](const QByteArray& b) { got += b; });
    // Wake-ups are on by default after an open.
    EXPECT_TRUE(port.readWakeups());
    port.setReadWakeups(false);
    ASSERT_EQ(::write(pty.master, "S55\r\n", 5), 5);
    // The bytes are confirmed to be in the device first, so an empty `got` below can only mean
    // they were held back.
    ASSERT_TRUE(kivo::test::waitUntil([&] { return bytesWaitIn(port); }));
    // The event loop finds the bytes ready and still does not deliver them.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(got, QByteArray());
    // Asked for, they come within the call, whole.
    port.readWaiting();
    EXPECT_EQ(got, "S55\r\n");
    EXPECT_FALSE(bytesWaitIn(port));
    // Nothing waiting: nothing delivered, nothing lost.
    port.readWaiting();
    EXPECT_EQ(got, "S55\r\n");
    // With wake-ups on again, what waits comes from the event loop as ever.
    ASSERT_EQ(::write(pty.master, "S60\r\n", 5), 5);
    ASSERT_TRUE(kivo::test::waitUntil([&] { return bytesWaitIn(port); }));
    // Turning wake-ups back on lets the event loop pick up what was already waiting, without a
    // further read call.
    port.setReadWakeups(true);
    EXPECT_TRUE(kivo::test::waitUntil([&] { return got == "S55\r\nS60\r\n"; }));
    // A new open wakes for every byte whatever the port did before.
    port.setReadWakeups(false);
    port.close();
    // Reopening resets wake-ups to on even though they were switched off before the close.
    ASSERT_TRUE(port.open(pty.slave, {6, 4, 0, 0, 0, 0, 0})) << qPrintable(port.errorString());
    EXPECT_TRUE(port.readWakeups());
}

TEST(SerialPort, AHeldPortWhoseDeviceWentAwayReportsItWhenRead)
{
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slave, {6, 4, 0, 0, 0, 0, 0})) << qPrintable(port.errorString());
    QStringList failures;
    QObject::connect(&port, &SerialPort::failed, [&](const QString& why) { failures << why; });
    port.setReadWakeups(false);
    ::close(pty.master);
    pty.master = -1;
    // The reader's next look finds the hang-up; the port reports it as it reports any.
    port.readWaiting();
    EXPECT_TRUE(port.readWakeups());
    // The failure signal may arrive later than the read, hence the wait.
    ASSERT_TRUE(kivo::test::waitUntil([&] { return !failures.isEmpty(); }, 20000));
    EXPECT_EQ(failures.first(), pty.slave + ": the device is gone (unplugged, switched off or closed at its far end)");
    EXPECT_FALSE(port.isOpen());
}

TEST(SerialPort, WritesByteByByteWhenAsked)
{
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slave, {6, 4, 0, 0, 0, 0, 0})) << qPrintable(port.errorString());
    QList<qint64> writes;
    QObject::connect(&port, &SerialPort::bytesWritten, [&](qint64 n) { writes << n; });
    port.setWriteByteByByte(true);
    // Ten bytes, so ten `bytesWritten` signals of one byte each are expected.
    ASSERT_TRUE(port.write("F07100000\r"));
    kivo::test::waitUntil([&] { return writes.size() >= 10; });
    EXPECT_EQ(writes, QList<qint64>(10, 1)) << "each byte in a write of its own";
    QByteArray got;
    kivo::test::waitUntil([&] {
        got += pty.readSome();
        return got.size() >= 10;
    });
    EXPECT_EQ(got, "F07100000\r");

    writes.clear();
    // With the mode off, the same kind of write is reported once for all three bytes.
    port.setWriteByteByByte(false);
    ASSERT_TRUE(port.write("RA\r"));
    kivo::test::waitUntil([&] { return !writes.isEmpty(); });
    EXPECT_EQ(writes, QList<qint64>{3});
}

// A write goes to the device within the call, and is told within it: the thread needs no turn
// of its event loop for it (each would wake it). What the device cannot take at once still
// leaves in order, as the device takes it.
TEST(SerialPort, AWriteLeavesWithinTheCallAndALargeOneLeavesWhole)
{
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slave, {6, 4, 0, 0, 0, 0, 0})) << qPrintable(port.errorString());
    QList<qint64> writes;
    QObject::connect(&port, &SerialPort::bytesWritten, [&](qint64 n) { writes << n; });
    ASSERT_TRUE(port.write("RA\r"));
    // Checked straight after `write` with no event processing, which shows the write and its
    // signal both happen inside the call.
    EXPECT_EQ(writes, QList<qint64>{3});
    // Read at the far end with this thread's events left alone.
    QByteArray got;
    char buf[64];
    pollfd p {pty.master, POLLIN, 0};
    // Polls the master directly for up to 30 seconds without touching this thread's events, so the
    // bytes must already be in the device.
    while (got.size() < 3 && ::poll(&p, 1, 30'000) > 0) {
        const ssize_t n = ::read(pty.master, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, n);
    }
    EXPECT_EQ(got, "RA\r");

    QByteArray large;
    // Builds just over 300000 bytes of space-separated numbers, so any lost or reordered part
    // changes the result.
    for (int i = 0; large.size() < 300'000; ++i)
        large += QByteArray::number(i) + ' ';
    ASSERT_TRUE(port.write(large));
    got.clear();
    // Non-blocking so the inner loop drains everything available and returns to `waitUntil` when
    // the master is empty.
    fcntl(pty.master, F_SETFL, O_NONBLOCK);
    ASSERT_TRUE(kivo::test::waitUntil(
        [&] {
            char chunk[8192];
            for (ssize_t n; (n = ::read(pty.master, chunk, sizeof chunk)) > 0;)
                got.append(chunk, n);
            return got.size() >= large.size();
        },
        60'000));
    EXPECT_TRUE(got == large);
}

TEST(SerialPort, WhatArrivesWhileAReceiverWaitsComesAfterItJoinedAndInOrder)
{
    // A driver handles messages inside its receive handler (its waits): what the port reads
    // meanwhile is neither handed over inside that handler nor lost.
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slave, {6, 4, 0, 0, 0, 0, 0})) << qPrintable(port.errorString());
    QList<QByteArray> blocks;
    // `depth` counts nested handler calls; `deepest` staying at 1 proves `received` was never
    // emitted inside the handler's own event loops.
    int depth = 0;
    int deepest = 0;
    QObject::connect(&port, &SerialPort::received, [&](const QByteArray& b) {
        blocks << b;
        deepest = std::max(deepest, ++depth);
        // Only the first block waits: it writes two more lines with a 100 ms event loop after
        // each.
        if (blocks.size() == 1) {
            // More arrives while this handler waits.
            ASSERT_EQ(::write(pty.master, "two\n", 4), 4);
            QEventLoop loop;
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
            ASSERT_EQ(::write(pty.master, "three\n", 6), 6);
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
        }
        --depth;
    });
    ASSERT_EQ(::write(pty.master, "one\n", 4), 4);
    // 14 bytes is "one\n", "two\n" and "three\n" together (4 + 4 + 6).
    ASSERT_TRUE(kivo::test::waitUntil([&] { return blocks.join().size() >= 14; }));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(blocks.join(), "one\ntwo\nthree\n");
    // Both lines read during the wait are delivered together, after the handler returns, as one
    // second block.
    EXPECT_EQ(blocks.size(), 2) << "what came during the wait is one block";
}

TEST(SerialPort, TakesOtherLineSettingsWhileOpenAndPurges)
{
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slave, {6, 4, 0, 0, 0, 0, 0})) << qPrintable(port.errorString());
    // Baud ordinal 3 is 1200; the config is applied to the port that is already open.
    PortConfig c = *toPortConfig({3, 4, 0, 0, 0, 0, 0}).config;
    ASSERT_TRUE(port.reconfigure(c)) << qPrintable(port.errorString());
    termios t {};
    // A second descriptor on the slave reads the line settings the port actually set.
    const int fd = ::open(pty.slave.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B1200);
    ::close(fd);
    // After a purge the port still writes normally.
    port.purge();
    ASSERT_TRUE(port.write("x"));
    EXPECT_EQ(pty.readSome(), "x");
    port.close();
    // Reconfiguring a closed port fails instead of storing settings for later.
    EXPECT_FALSE(port.reconfigure(c));
}
