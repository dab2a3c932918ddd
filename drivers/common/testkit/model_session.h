#pragma once

// A radio window's view of one driver under test: the fake host, the fake clock and a receiver
// that answers whatever the driver writes. The answers reach the driver when it next handles
// messages (inside its waits) or while the test lets time pass, as a host's port would hand
// them over: as text or as bytes, whichever the driver asked for in AttachSerial.

#include "drivers/common/driver_object.h"
#include "drivers/common/testkit/fake_clock.h"
#include "drivers/common/testkit/fake_host.h"

#include <functional>
#include <memory>

namespace kivo::drivers::testkit {

class ModelSession {
public:
    // What the receiver sends back for the bytes the driver wrote (an emulator's model).
    using Receiver = std::function<QByteArray(const QByteArray& written)>;

    // `make` creates the driver object on the session's clock.
    ModelSession(const std::function<TDriverObject*(DriverClock&)>& make, Receiver receiver);
    ~ModelSession();
    ModelSession(const ModelSession&) = delete;
    ModelSession& operator=(const ModelSession&) = delete;

    // Hands the receiver's answers to the driver.
    void pump();
    // Lets time pass in 10 ms steps, answers delivered on the way.
    void run(int ms);
    // Bytes as the host's port delivers them (ReceiveText or ReceiveBytes by the driver's mode).
    HRESULT receive(const QByteArray& bytes);
    HRESULT command(int kind, int id, int value) { return driver->Command(kind, id, value); }
    // The driver's table (GetState).
    TControlTable state();

    // While set, the receiver's answers are dropped: a receiver that is off or unplugged.
    bool silent = false;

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
