#pragma once

// A radio window's view of one driver in a protocol test: the fake clock (made current), the
// fake host with the host's call order (HostSession), and a receiver, any function from the
// bytes the driver wrote to the bytes it answers (usually an emulator's receiver model). The
// answers reach the driver when it next handles messages (in its waits, or as the test lets
// time pass), as the host's port hands them over (HostSession::receive).

#include "drivers/common/control_table.h"
#include "drivers/common/driver_object.h"
#include "drivers/common/testkit/fake_clock.h"
#include "drivers/common/testkit/fake_host.h"

#include <functional>
#include <memory>

namespace kivo::drivers::testkit {

class ModelSession {
public:
    // What the receiver sends back for the bytes the driver wrote.
    using Receiver = std::function<QByteArray(const QByteArray& written)>;
    // Makes the driver object on the session's clock (`&TKivoR8AB::make`).
    using Make = std::function<TDriverObject*(DriverClock&)>;

    ModelSession(const Make& make, Receiver receiver);
    virtual ~ModelSession();
    ModelSession(const ModelSession&) = delete;
    ModelSession& operator=(const ModelSession&) = delete;

    // Hands what the receiver answered to the driver.
    void pump();
    // Hands bytes to the driver at once, as the port would; what the driver returned (a
    // refusal is counted in `refused` too).
    HRESULT receive(const QByteArray& bytes);
    // Lets time pass in 10 ms steps, answers delivered on the way.
    void run(int ms);
    // The host's whole opening order (HostSession::open, its pauses spent in run()), then
    // `settleMs` more for the connect's replies.
    bool open(const QString& name, const QString& options = {}, int settleMs = 3000);
    // The host's answer to the first contact, when it came: the echo, and signal reports on
    // when asked; then `settleMs` for what they start.
    void answerFirstContact(bool signalReports, int settleMs = 500);

    HRESULT command(int kind, int id, int value) { return driver->Command(kind, id, value); }
    // The driver's table as GetState gives it (an empty table when GetState fails).
    TControlTable state();

    // A receiver that hears everything and answers nothing (off or unplugged).
    bool silent = false;
    // Received data the driver refused (a failed ReceiveText or ReceiveBytes).
    int refused = 0;

    FakeClock clock;
    com::ComPtr<FakeHost> host;
    TDriverObject* object = nullptr;
    com::ComPtr<IK4Receiver90> driver;
    std::unique_ptr<HostSession> session;

private:
    Receiver receiver_;
    QByteArray pending_;
};

} // namespace kivo::drivers::testkit
