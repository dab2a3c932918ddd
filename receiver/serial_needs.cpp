#include "receiver/serial_needs.h"

#include <array>

namespace kivo::drivers {

namespace {

struct KnownNeeds {
    const char* modelShortName;
    TSerialNeeds needs;
};

// The receivers whose drivers state nothing and whose needs hosts have always known.
const std::array<KnownNeeds, 4>& knownNeeds()
{
    using F = QSerialPort::FlowControl;
    static const std::array<KnownNeeds, 4> table{{
        // Every byte in a call of its own, on the alternate port with CTS output flow.
        {"R8", {true, true, {F::HardwareControl, std::nullopt, std::nullopt, {}}}},
        // Only when the user chooses the alternate port: RTS raised, DTR low, CTS output flow.
        {"Kenwood B", {false, false, {F::HardwareControl, false, true, {}}}},
        // A DTR handshake and DSR output flow: DTR stays raised, DSR is not watched.
        {"NRD525", {true, false, {std::nullopt, true, std::nullopt, QStringLiteral("DTR handshake and DSR output flow")}}},
        // Both lines raised, no flow control.
        {"RX350", {true, false, {F::NoFlowControl, true, true, {}}}},
    }};
    return table;
}

} // namespace

TSerialNeeds knownSerialNeeds(const QString& modelShortName)
{
    for (const KnownNeeds& k : knownNeeds())
        if (modelShortName == QLatin1String(k.modelShortName))
            return k.needs;
    return {};
}

TSerialNeeds serialNeedsOf(com::IUnknown& driver, const QString& modelShortName)
{
    void* object = nullptr;
    if (com::succeeded(driver.QueryInterface(IK4SerialNeeds90::IID, &object)) && object) {
        auto* stating = static_cast<IK4SerialNeeds90*>(object);
        TSerialNeeds needs;
        const HRESULT hr = stating->GetSerialNeeds(&needs);
        stating->Release();
        if (com::succeeded(hr))
            return needs;
    }
    return knownSerialNeeds(modelShortName);
}

} // namespace kivo::drivers
