#include "platform/online/network_information_provider.h"

#include <QNetworkInformation>

namespace kivo::online {

std::unique_ptr<NetworkInformationProvider> NetworkInformationProvider::create()
{
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!info) {
        if (!QNetworkInformation::loadDefaultBackend()
            && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
            return nullptr;
        info = QNetworkInformation::instance();
    }
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability))
        return nullptr;
    return std::unique_ptr<NetworkInformationProvider>(new NetworkInformationProvider(info));
}

NetworkInformationProvider::NetworkInformationProvider(QNetworkInformation* info)
    : info_(info), backend_(info->backendName())
{
    connect(info_, &QNetworkInformation::reachabilityChanged, this, &NetworkInformationProvider::update);
    connect(info_, &QNetworkInformation::transportMediumChanged, this, &NetworkInformationProvider::update);
    update();
}

void NetworkInformationProvider::update()
{
    reachability_ = static_cast<int>(info_->reachability());
    medium_ = static_cast<int>(info_->transportMedium());
}

OnlineState NetworkInformationProvider::state()
{
    using R = QNetworkInformation::Reachability;
    using T = QNetworkInformation::TransportMedium;
    const auto reachability = static_cast<R>(reachability_.load());
    if (reachability == R::Unknown)
        return fallback_.state();
    OnlineState result;
    result.connected = reachability == R::Online;
    if (!result.connected)
        return result;
    switch (static_cast<T>(medium_.load())) {
    case T::Cellular:
        result.medium = Medium::Modem;
        break;
    case T::Ethernet:
    case T::WiFi:
    case T::Bluetooth:
        result.medium = Medium::Lan;
        break;
    case T::Unknown:
        // The service does not tell the medium (GLib's monitor): the default route does.
        {
            const OnlineState route = fallback_.state();
            result.medium = route.connected ? route.medium : Medium::Lan;
        }
        break;
    }
    return result;
}

std::unique_ptr<OnlineStateProvider> makeSystemOnlineStateProvider()
{
    if (auto info = NetworkInformationProvider::create())
        return info;
    return std::make_unique<WatchedDefaultRouteProvider>();
}

void useNetworkInformationService()
{
    setSystemOnlineStateMaker(&makeSystemOnlineStateProvider);
}

QString NetworkInformationProvider::name() const
{
    return QStringLiteral("networkinformation:") + backend_;
}

} // namespace kivo::online

#include "moc_network_information_provider.cpp"
