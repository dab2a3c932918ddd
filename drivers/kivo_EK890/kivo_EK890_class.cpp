#include "drivers/kivo_EK890/kivo_EK890_class.h"

#include <QFileInfo>

namespace kivo::drivers::ek890 {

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
            ownProtocol().beginFirstUse();
    });
}

HRESULT TKivoEK890::AttachSerial(IK4Serial90Events* Events, std::int32_t* Mode)
{
    const HRESULT hr = TDriverObject::AttachSerial(Events, Mode);
    if (com::failed(hr))
        return hr;
    return member("AttachSerial", [&] {
        TEK890& p = ownProtocol();
        if (p.table().ControlCount == 0)
            p.queryBandwidths();
    });
}

} // namespace kivo::drivers::ek890
