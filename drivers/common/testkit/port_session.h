#pragma once

// A radio window's part in an end-to-end test: a driver object, a fake host and the host's
// call order (HostSession), with a real serial port between the driver and a receiver (an
// emulator on a pseudo-terminal), in real time. The port is opened with the line settings of
// the driver's table while the host pauses after Attach, what it reads goes to the driver as
// HostSession::receive hands it over, the driver's writes go to the port, and the first
// contact is answered as the radio window answers it (the echo, then signal reports on).

#include "drivers/common/control_table.h"
#include "drivers/common/driver_clock.h"
#include "drivers/common/testkit/fake_host.h"
#include "platform/serial/serial_port.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace kivo::drivers::testkit {

class PortSession {
public:
    // `driver`: the driver object under test, made with the system clock (real timers).
    PortSession(com::ComPtr<IK4Receiver90> driver, const QString& device);
    ~PortSession();
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;

    // HostSession::open, its pauses spent in the event loop; the port opens in the pause
    // before AttachSerial. False when a step failed or the port did not open (failure() says
    // which).
    bool open(const QString& instanceName, const QString& options = {});
    // HostSession::close, then the port closes (after what the driver wrote has left).
    bool close(bool skipRun = false);
    QString failure() const;
    // close() with the ".ctr" at `ctrPath` removed first, then the table the driver saved there
    // at Run(0), read back as a host reads it; nothing (a GoogleTest check says why) when the
    // close failed or the file is no table a host can use.
    std::optional<TControlTable> closeAndReadSavedTable(const QString& ctrPath);

    // Whether the session answers the first contact itself; a test that answers it (and
    // checks the driver's answers) turns this off before open().
    bool answersFirstContact = true;

    IK4Receiver90* driver() const { return driver_.get(); }
    FakeHost& host() const { return *host_; }
    HostSession& session() { return session_; }
    serial::SerialPort& port() { return port_; }

    // Handles messages for `ms` milliseconds, as the host does while it waits.
    static void pause(int ms);

    // After open() on a receiver that answers garbage: whatever the garbage looks like, the
    // connect ends one way or the other (the first contact or the connect failure) within six
    // seconds; once connected, `onConnected` runs and the driver lives through `pollMs` of
    // polling. Returns whether it connected (a GoogleTest check fails when neither came).
    bool outlastGarbage(const std::function<void()>& onConnected = {}, int pollMs = 1000);

private:
    com::ComPtr<IK4Receiver90> driver_;
    com::ComPtr<FakeHost> host_;
    QString device_;
    HostSession session_;
    serial::SerialPort port_;
};

// A test's radio: a PortSession with the driver object of class `Driver` (made with the
// system clock) and short names for its parts.
template <class Driver>
struct PortRadio {
    Driver* object = Driver::make(DriverClock::system());
    PortSession link;
    FakeHost& host = link.host();
    IK4Receiver90* driver = link.driver();
    HostSession& session = link.session();

    explicit PortRadio(const QString& device)
        : link(com::ComPtr<IK4Receiver90>(object), device)
    {
    }

    // The radio window's opening, where the port must open (failure() says why it did not).
    bool openPort(const QString& instance, const QString& options = {})
    {
        const bool ok = link.open(instance, options);
        EXPECT_TRUE(link.port().isOpen()) << qPrintable(link.failure());
        return ok;
    }
    // The window's closing; after a connect failure (`connected` false) it skips Run(0).
    void close(bool connected) { EXPECT_TRUE(link.close(!connected)) << qPrintable(session.failedStep()); }
};

// An emulator program of the build (tools/rxemu) on its pseudo-terminal; `device` is empty
// when it opened none.
struct EmulatorOnPty {
    EmulatorOnPty(const QString& program, const QStringList& args)
        : emu(program, args)
        , device(emu.device())
    {
    }
    rxemu::testing::EmulatorProcess emu;
    QString device;
};

// The set-up every end-to-end test shares: the emulator on its terminal and the test's radio
// on it (the radio goes first at the end). A test asserts that `device` is not empty before it
// opens.
template <class Driver>
struct EmulatedRadio : EmulatorOnPty, PortRadio<Driver> {
    EmulatedRadio(const QString& program, const QStringList& args)
        : EmulatorOnPty(program, args)
        , PortRadio<Driver>(device)
    {
    }
};

} // namespace kivo::drivers::testkit
