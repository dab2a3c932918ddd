/*
 * Forwards what the served driver reports to the shared state: its events go into the state's
 * event record, and its serial output goes to the served receiver's port. Each call works only
 * while the sink still has its state. Event calls without a state succeed and do nothing. A serial
 * write answers E_WRITEFAULT when there is no state, when the driver is detached or when the port
 * is closed.
 */
#include "server/object/server_sinks.h"

#include "server/object/server_state.h"
#include "drivers/host/radio_serial.h"

namespace kivo::server {

HRESULT TServerEventSink::Signal(std::int32_t Level)
{
    if (state_)
        state_->Events.RxSignal(Level);
    return com::S_OK;
}

HRESULT TServerEventSink::Notify(std::int32_t Kind, std::int32_t Id, std::int32_t Value)
{
    if (state_)
        state_->Events.RxNotify(Kind, Id, Value);
    return com::S_OK;
}

HRESULT TServerEventSink::Message(std::int32_t Kind, const QString& Text)
{
    return com::guarded([&] {
        if (state_)
            state_->Events.RxMessage(Kind, Text);
    });
}

HRESULT TServerSerialSink::SendText(const QString& Text, std::int32_t Count)
{
    return com::guarded([&]() -> HRESULT {
        // The Detached check refuses the driver's output between two clients, even while the port
        // itself is still open.
        if (!state_ || state_->Detached || !state_->PortOpen())
            return com::E_WRITEFAULT;
        return state_->Port().SendText(Text, Count);
    });
}

HRESULT TServerSerialSink::SendBytes(std::int32_t Value, const QByteArray& Bytes, std::int32_t Count)
{
    return com::guarded([&]() -> HRESULT {
        if (!state_ || state_->Detached || !state_->PortOpen())
            return com::E_WRITEFAULT;
        return state_->Port().SendBytes(Value, Bytes, Count);
    });
}

} // namespace kivo::server
