#include "online_state.h"

#include "default_route_provider.h"
#include "network_information_provider.h"

#include <QMutex>
#include <QMutexLocker>

namespace kivo::online {

namespace {

QMutex& providerMutex()
{
    static QMutex m;
    return m;
}

std::unique_ptr<OnlineStateProvider>& processProvider()
{
    static std::unique_ptr<OnlineStateProvider> provider;
    return provider;
}

} // namespace

std::unique_ptr<OnlineStateProvider> makeSystemOnlineStateProvider()
{
    if (auto info = NetworkInformationProvider::create())
        return info;
    return std::make_unique<DefaultRouteProvider>();
}

OnlineStateProvider& onlineStateProvider()
{
    QMutexLocker lock(&providerMutex());
    auto& provider = processProvider();
    if (!provider)
        provider = makeSystemOnlineStateProvider();
    return *provider;
}

void setOnlineStateProvider(std::unique_ptr<OnlineStateProvider> provider)
{
    QMutexLocker lock(&providerMutex());
    processProvider() = std::move(provider);
}

} // namespace kivo::online
