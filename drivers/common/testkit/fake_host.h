#pragma once

// A host for driver tests: it implements the host's two sinks, records everything a driver
// sends (SendText / SendBytes, Signal, Notify, Message) and lets a test react to it, for
// example by answering a command like the receiver would.

#include "receiver/K4Receiver90LIB_TLB.h"
#include "platform/com/com_object.h"

#include <QList>
#include <QStringList>

#include <array>
#include <functional>

namespace kivo::drivers::testkit {

struct HostCall {
    enum Type { Signal, Notify, Message, SendText, SendBytes, Hold, DeliverHeld };
    Type type;
    std::int32_t kind = 0; // Notify and Message kind
    std::int32_t id = 0;   // Notify id
    std::int32_t value = 0; // Signal level, Notify value, Hold value
    QString text;          // Message text
    QByteArray bytes;      // what was written to the port
};

using Notification = std::array<std::int32_t, 3>;

class FakeHost final : public com::ComImplements<IK4Receiver90Events, IK4Serial90Events, IK4SerialHold> {
public:
    static com::ComPtr<FakeHost> create();

    // The host's port holds what it receives when asked (IK4SerialHold) only while offersHold
    // is set before AttachSerial; otherwise the driver finds no such interface, as with the
    // radio server's port.
    bool offersHold = false;
    HRESULT QueryInterface(const QUuid& iid, void** object) override;

    // ---- The sinks ----
    HRESULT Signal(std::int32_t Level) override;
    HRESULT Notify(std::int32_t Kind, std::int32_t Id, std::int32_t Value) override;
    HRESULT Message(std::int32_t Kind, const QString& Text) override;
    // Refuses (E_INVALIDARG, nothing written) a count larger than the text or the array; else
    // records the write and returns writeResult (a failure when the port is gone).
    HRESULT SendText(const QString& Text, std::int32_t Count) override;
    HRESULT SendBytes(std::int32_t Value, const QByteArray& Bytes, std::int32_t Count) override;
    // Recorded; DeliverHeld runs onDeliverHeld (the test hands the held answers to the driver).
    HRESULT HoldReceived(std::int32_t Hold) override;
    HRESULT DeliverHeld() override;
    // Whether the driver asked the port to hold.
    bool holding() const { return holding_; }

    // ---- What the driver sent ----
    const QList<HostCall>& calls() const { return calls_; }
    // Every write to the port, in order, and all of them joined.
    QList<QByteArray> writes() const;
    QByteArray written() const;
    QList<Notification> notifications() const;
    bool notified(std::int32_t kind, std::int32_t id, std::int32_t value) const;
    int count(HostCall::Type type) const;
    QStringList messages() const;
    QList<std::int32_t> levels() const;
    void clear() { calls_.clear(); }

    // ---- Reactions (run after the call is recorded) ----
    std::function<void(const QByteArray&)> onWrite;
    std::function<void()> onDeliverHeld;
    HRESULT writeResult = com::S_OK;
    std::function<void(std::int32_t kind, std::int32_t id, std::int32_t value)> onNotify;
    // An onNotify that answers the first contact at once, from inside the driver's notice, as
    // the radio window does: Command(0, 0, 1) and Command(0, 1, 1), each of which `driver`
    // must take.
    static std::function<void(std::int32_t, std::int32_t, std::int32_t)> echoFirstContact(IK4Receiver90* driver);
    // What the host itself does with a notification (HostSession sets it); runs before onNotify.
    std::function<void(std::int32_t kind, std::int32_t id, std::int32_t value)> hostReaction;

private:
    FakeHost() = default;
    QList<HostCall> calls_;
    bool holding_ = false;
};

// The host side of the whole call order, step by step, recording each step's result. A test
// drives a driver object as the radio window does and checks the results and what the fake
// host recorded.
class HostSession {
public:
    HostSession(IK4Receiver90* receiver, FakeHost* host);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // SetInstanceName, GetOptionsSpec (and SetOptions when options are given), Attach,
    // GetState, AttachSerial, GetState again every 2000 ms while the table holds no controls
    // (at most 7 times, then the step "Cannot Load CTFile in BuildForm" fails), Run(1),
    // GetAboutText, Command(0, 12, 0). `pause` runs where the host pauses (200 ms after Attach,
    // 2000 ms before each repeated GetState). Returns false at the first failed step.
    // While the session lives, Notify(0, 16, 0) makes it read the table again (GetState).
    bool open(const QString& instanceName, const std::function<void(int ms)>& pause = {}, const QString& options = {});
    // The steps of open() up to AttachSerial, without the pauses and the table retries.
    bool attach(const QString& instanceName, const QString& options = {}, const std::function<void(int ms)>& pause = {});
    // Command(0, 1, 0), Run(0) (unless skipRun), DetachSerial, Detach. When DetachSerial
    // answers S_FALSE (closing commands still to be written) the host waits for
    // Notify(0, 17, 0) before it detaches, in the pauses open() was given (real time without
    // them), at most kDetachWaitMs; a notice that does not come fails the step
    // "Notify(0,17,0)".
    bool close(bool skipRun = false);
    // Bytes from the receiver as the host's port hands them over: ReceiveText or ReceiveBytes,
    // whichever the driver asked for in AttachSerial, a single byte as the byte itself.
    // E_UNEXPECTED before AttachSerial.
    HRESULT receive(const QByteArray& bytes);

    // Each step as "Name=result" ("Attach=S_OK"), in order.
    const QStringList& steps() const { return steps_; }
    QString failedStep() const { return failed_; }
    const QByteArray& state() const { return state_; }
    const QString& aboutText() const { return about_; }
    const QString& optionsSpec() const { return optionsSpec_; }
    std::int32_t serialMode() const { return mode_; }
    IK4Serial90* serial() const { return serial_.get(); }

    static constexpr int kStateRetries = 7;
    static constexpr int kStateRetryMs = 2000;
    static constexpr int kDetachWaitMs = 10000;

private:
    bool step(const char* name, HRESULT hr);
    bool stateHoldsControls();
    void pause(int ms);

    IK4Receiver90* receiver_;
    FakeHost* host_;
    com::ComPtr<IK4Serial90> serial_;
    QStringList steps_;
    QString failed_;
    QByteArray state_;
    QString about_;
    QString optionsSpec_;
    std::int32_t mode_ = -1;
    std::function<void(int ms)> pause_;
};

} // namespace kivo::drivers::testkit
