#pragma once

// The host's part of a driver test on a real serial port (an emulator's pseudo-terminal): the
// fake host's writes go to the port, what the port reads goes to the driver as text or bytes,
// whichever the driver asked for in AttachSerial, and HostSession runs the host's call order
// with real pauses.

#include "drivers/common/K4Receiver90LIB_TLB.h"
#include "drivers/common/testkit/fake_host.h"
#include "platform/serial/serial_port.h"

namespace kivo::drivers::testkit {

class PortSession {
public:
    explicit PortSession(IK4Receiver90* driver);
    ~PortSession();
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;

    // Opens `device` with `settings` (the line settings of the driver's table), then runs the
    // call order up to Command(0, 12, 0). False, with the reason in errorString() or
    // session.failedStep(), when a step fails.
    bool open(const QString& device, const serial::LineSettings& settings, const QString& instance);
    // The closing calls (Command(0, 1, 0) and Run(0) only after a connect), then the port.
    bool close(bool connected);
    QString errorString() const { return error_; }

    // Handles messages for `ms` milliseconds.
    static void pause(int ms);

    com::ComPtr<FakeHost> host = FakeHost::create();
    com::ComPtr<IK4Receiver90> driver;
    com::ComPtr<IK4Serial90> serial;
    serial::SerialPort port;
    HostSession session;

private:
    QString error_;
};

} // namespace kivo::drivers::testkit
