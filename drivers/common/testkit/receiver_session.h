#pragma once

// A radio window's view of one driver in a unit test: the fake clock (made current), the
// fake host with its call order, and a receiver, any function from the bytes the driver wrote
// to the bytes it answers (usually an emulator's receiver model). The answers reach the
// driver when it next handles messages (in its waits, or as the test lets time pass), as text
// or as bytes, whichever its AttachSerial mode asked for.

#include "drivers/common/control_table.h"
#include "drivers/common/testkit/fake_clock.h"
#include "drivers/common/testkit/fake_host.h"

#include <functional>
#include <memory>

namespace kivo::drivers::testkit {

class ReceiverSession {
public:
    using Receiver = std::function<QByteArray(const QByteArray&)>;

    explicit ReceiverSession(Receiver receiver);
    virtual ~ReceiverSession();
    ReceiverSession(const ReceiverSession&) = delete;
    ReceiverSession& operator=(const ReceiverSession&) = delete;

    // The driver under test (made with this session's clock).
    void attach(IK4Receiver90* driver);

    // Hands what the receiver answered to the driver, as the host's port would.
    void pump();
    // Hands bytes to the driver at once, as the port would (ReceiveText or ReceiveBytes).
    void fromReceiver(const QByteArray& bytes);
    // Lets time pass in 10 ms steps, answers delivered on the way.
    void run(int ms);
    // The host's whole opening order (HostSession::open, its pauses spent in run()), then
    // `settleMs` more for the connect's replies.
    bool open(const QString& name, const QString& options = {}, int settleMs = 3000);

    // The host's answer to the first contact, when it came: the echo, and signal reports on
    // when asked; then `settleMs` for what they start.
    void answerFirstContact(bool signalReports, int settleMs = 500);

    HRESULT command(int kind, int id, int value) { return driver->Command(kind, id, value); }
    // The driver's table as GetState gives it.
    TControlTable state();

    // A receiver that hears everything and answers nothing.
    bool silent = false;

    FakeClock clock;
    com::ComPtr<FakeHost> host;
    com::ComPtr<IK4Receiver90> driver;
    std::unique_ptr<HostSession> session;

private:
    Receiver receiver_;
    QByteArray pending_;
};

} // namespace kivo::drivers::testkit
