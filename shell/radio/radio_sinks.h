#pragma once

// The callback objects a radio window gives its driver: the receiver sink (Signal, Notify,
// Message) and the serial sink (SendText, SendBytes); and for a receiver on another computer
// the radio server's sink (OnAudio, OnAlive). Each forwards to the connection while
// the connection lives and drops the call once it is gone or has let go of the sink; the
// driver is kept alive, and the connection counts the call, until the forward returns. No
// error leaves a sink: it comes back to the driver as a failure result.

#include "receiver/K4Receiver90LIB_TLB.h"
#include "platform/com/com_object.h"
#include "platform/remote/kivo4server_TLB.h"

#include <QPointer>

#include <functional>

namespace kivo::radio {

class TRadioConnection;
class TRadioSerial;

class TEventHandlerRx final : public com::ComImplements<drivers::IK4Receiver90Events> {
public:
    static com::ComPtr<TEventHandlerRx> create(TRadioConnection* owner);
    // Later calls are dropped.
    void disconnect() { owner_ = nullptr; }
    // The driver's notice that the closing commands DetachSerial started are all written
    // (Notify(0, 17, 0)), with or without an owner: whether it came, and who hears it next.
    bool serialDetached() const { return serialDetached_; }
    void whenSerialDetached(std::function<void()> heard) { onSerialDetached_ = std::move(heard); }

    com::HRESULT Signal(std::int32_t Level) override;
    com::HRESULT Notify(std::int32_t Kind, std::int32_t Id, std::int32_t Value) override;
    com::HRESULT Message(std::int32_t Kind, const QString& Text) override;

private:
    explicit TEventHandlerRx(TRadioConnection* owner);
    QPointer<TRadioConnection> owner_;
    bool serialDetached_ = false;
    std::function<void()> onSerialDetached_;
};

// The serial sink also holds what the port receives while the driver asks for it
// (IK4SerialHold): the port then does not wake the thread for the receiver's answers, and the
// driver takes them at its next tick.
class TEventHandlerSerial final : public com::ComImplements<drivers::IK4Serial90Events, drivers::IK4SerialHold> {
public:
    static com::ComPtr<TEventHandlerSerial> create(TRadioConnection* owner);
    void disconnect() { owner_ = nullptr; }
    // From now on what the driver sends goes straight to `port` while it lives (the closing
    // commands the driver writes after DetachSerial, once its connection has let go).
    void writeTo(TRadioSerial* port);

    com::HRESULT SendText(const QString& Text, std::int32_t Count) override;
    com::HRESULT SendBytes(std::int32_t Value, const QByteArray& Bytes, std::int32_t Count) override;
    // Only the connection's port holds; once the connection has let go (writeTo), every byte
    // is delivered as it comes.
    com::HRESULT HoldReceived(std::int32_t Hold) override;
    com::HRESULT DeliverHeld() override;

private:
    explicit TEventHandlerSerial(TRadioConnection* owner);
    QPointer<TRadioConnection> owner_;
    QPointer<TRadioSerial> port_;
};

class TEventHandlerServer final : public com::ComImplements<remote::IK4Server80Events> {
public:
    static com::ComPtr<TEventHandlerServer> create(TRadioConnection* owner);
    void disconnect() { owner_ = nullptr; }

    // A packet whose Size does not match its data is refused (E_INVALIDARG).
    com::HRESULT OnAudio(const QByteArray& Value, std::int32_t Size) override;
    // The server's sign of life: nothing to do.
    com::HRESULT OnAlive(std::int32_t Value) override;

private:
    explicit TEventHandlerServer(TRadioConnection* owner);
    QPointer<TRadioConnection> owner_;
};

} // namespace kivo::radio
