#include "shell/radio/radio_sinks.h"

#include "drivers/host/radio_serial.h"
#include "shell/radio/radio_connection.h"

#include <utility>

namespace kivo::radio {

namespace {

// Runs `body` on the connection while it lives, as a counted call that keeps the driver;
// `dropped` is the result once the connection is gone.
template <class Body>
com::HRESULT forward(const QPointer<TRadioConnection>& owner, Body&& body, com::HRESULT dropped = com::S_OK)
{
    return com::guarded([&]() -> com::HRESULT {
        TRadioConnection* c = owner.data();
        if (!c)
            return dropped;
        TRadioConnection::Call call(*c);
        return body(*c);
    });
}

} // namespace

com::ComPtr<TEventHandlerRx> TEventHandlerRx::create(TRadioConnection* owner)
{
    return com::ComPtr<TEventHandlerRx>(new TEventHandlerRx(owner));
}

TEventHandlerRx::TEventHandlerRx(TRadioConnection* owner)
    : owner_(owner)
{
}

com::HRESULT TEventHandlerRx::Signal(std::int32_t Level)
{
    return forward(owner_, [&](TRadioConnection& c) {
        c.DriverSignal(Level);
        return com::S_OK;
    });
}

com::HRESULT TEventHandlerRx::Notify(std::int32_t Kind, std::int32_t Id, std::int32_t Value)
{
    if (Kind == drivers::ckSystem && Id == drivers::snSerialDetached && Value == 0) {
        serialDetached_ = true;
        if (onSerialDetached_)
            std::exchange(onSerialDetached_, {})();
    }
    return forward(owner_, [&](TRadioConnection& c) {
        c.RxOnUpdateStatus(Kind, Id, Value);
        return com::S_OK;
    });
}

com::HRESULT TEventHandlerRx::Message(std::int32_t Kind, const QString& Text)
{
    return forward(owner_, [&](TRadioConnection& c) {
        c.DriverMessage(Kind, Text);
        return com::S_OK;
    });
}

com::ComPtr<TEventHandlerSerial> TEventHandlerSerial::create(TRadioConnection* owner)
{
    return com::ComPtr<TEventHandlerSerial>(new TEventHandlerSerial(owner));
}

TEventHandlerSerial::TEventHandlerSerial(TRadioConnection* owner)
    : owner_(owner)
{
}

void TEventHandlerSerial::writeTo(TRadioSerial* port)
{
    owner_ = nullptr;
    port_ = port;
}

com::HRESULT TEventHandlerSerial::SendText(const QString& Text, std::int32_t Count)
{
    if (TRadioSerial* port = port_.data())
        return com::guarded([&] { return port->SendText(Text, Count); });
    // Nothing is written once the window is gone.
    return forward(owner_, [&](TRadioConnection& c) { return c.SerialSendText(Text, Count); }, com::E_WRITEFAULT);
}

com::HRESULT TEventHandlerSerial::SendBytes(std::int32_t Value, const QByteArray& Bytes, std::int32_t Count)
{
    if (TRadioSerial* port = port_.data())
        return com::guarded([&] { return port->SendBytes(Value, Bytes, Count); });
    return forward(owner_, [&](TRadioConnection& c) { return c.SerialSendBytes(Value, Bytes, Count); }, com::E_WRITEFAULT);
}

com::HRESULT TEventHandlerSerial::HoldReceived(std::int32_t Hold)
{
    if (TRadioSerial* port = port_.data()) {
        port->port().setReadWakeups(true);
        return com::S_OK;
    }
    return forward(owner_, [&](TRadioConnection& c) {
        if (TRadioSerial* port = c.serialPort())
            port->port().setReadWakeups(Hold == 0);
        return com::S_OK;
    });
}

com::HRESULT TEventHandlerSerial::DeliverHeld()
{
    if (TRadioSerial* port = port_.data())
        return com::guarded([&] { port->port().readWaiting(); });
    return forward(owner_, [&](TRadioConnection& c) {
        if (TRadioSerial* port = c.serialPort())
            port->port().readWaiting();
        return com::S_OK;
    });
}

com::ComPtr<TEventHandlerServer> TEventHandlerServer::create(TRadioConnection* owner)
{
    return com::ComPtr<TEventHandlerServer>(new TEventHandlerServer(owner));
}

TEventHandlerServer::TEventHandlerServer(TRadioConnection* owner)
    : owner_(owner)
{
}

com::HRESULT TEventHandlerServer::OnAudio(const QByteArray& Value, std::int32_t Size)
{
    if (Size <= 0 || Size != Value.size())
        return com::E_INVALIDARG;
    return forward(owner_, [&](TRadioConnection& c) {
        c.ServerAudio(Value, Size);
        return com::S_OK;
    });
}

com::HRESULT TEventHandlerServer::OnAlive(std::int32_t)
{
    return com::S_OK;
}

} // namespace kivo::radio
