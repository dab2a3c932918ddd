#pragma once

// The two sinks the radio server gives its driver while serving: the receiver events of a
// polling client (written to the event record) and the driver's serial output (written to the
// served receiver's port). Each lets go of the state when serving stops; later calls are
// dropped (events) or fail (serial output).

#include "receiver/K4Receiver90LIB_TLB.h"
#include "platform/com/com_object.h"

namespace kivo::server {

using com::HRESULT;

class TServerState;

// The receiver events of a polling client: the driver's Signal, Notify and Message written to
// the state's event record.
class TServerEventSink final : public com::ComImplements<drivers::IK4Receiver90Events> {
public:
    explicit TServerEventSink(TServerState* state)
        : state_(state)
    {
    }
    void disconnect() { state_ = nullptr; }

    HRESULT Signal(std::int32_t Level) override;
    HRESULT Notify(std::int32_t Kind, std::int32_t Id, std::int32_t Value) override;
    HRESULT Message(std::int32_t Kind, const QString& Text) override;

private:
    TServerState* state_;
};

// What the driver writes: to the served receiver's port.
class TServerSerialSink final : public com::ComImplements<drivers::IK4Serial90Events> {
public:
    explicit TServerSerialSink(TServerState* state)
        : state_(state)
    {
    }
    void disconnect() { state_ = nullptr; }

    HRESULT SendText(const QString& Text, std::int32_t Count) override;
    HRESULT SendBytes(std::int32_t Value, const QByteArray& Bytes, std::int32_t Count) override;

private:
    TServerState* state_;
};

} // namespace kivo::server
