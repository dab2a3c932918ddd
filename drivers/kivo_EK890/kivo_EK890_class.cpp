#include "drivers/kivo_EK890/kivo_EK890_class.h"

#include "drivers/kivo_EK890/kivo_EK890_base.h"

#include <QFileInfo>

namespace kivo::drivers::ek890 {

std::shared_ptr<TDriverProtocol> TKivoEK890::createProtocol()
{
    return std::make_shared<TEK890>(instanceName(), clock());
}

TEK890& TKivoEK890::ek890() const
{
    return static_cast<TEK890&>(needProtocol());
}

HRESULT TKivoEK890::Attach(IK4Receiver90Events* Events)
{
    // Without its ".usr" (never used, or another driver's set aside as Attach found its
    // table) the receiver is asked for its bandwidths first.
    HRESULT hr = TDriverObject::Attach(Events);
    if (com::failed(hr))
        return hr;
    return member("Attach", [&] {
        const QFileInfo settings(userSettingsPath());
        if (!settings.exists() && !settings.isSymLink())
            ek890().beginFirstUse();
    });
}

HRESULT TKivoEK890::AttachSerial(IK4Serial90Events* Events, std::int32_t* Mode)
{
    const HRESULT hr = TDriverObject::AttachSerial(Events, Mode);
    if (com::failed(hr))
        return hr;
    return member("AttachSerial", [&] {
        TEK890& p = ek890();
        if (p.table().ControlCount == 0)
            p.queryBandwidths();
    });
}

} // namespace kivo::drivers::ek890
