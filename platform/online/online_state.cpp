#include "platform/online/online_state.h"

#include "platform/online/default_route_provider.h"
#include "platform/online/network_information_provider.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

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
    if (!provider) {
        // The network information service belongs to the GUI thread. A first call from a
        // worker thread (the periodic online check) gets the default route until the GUI
        // thread has made the provider.
        QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() != app->thread()) {
            static DefaultRouteProvider routeProvider;
            return routeProvider;
        }
        provider = makeSystemOnlineStateProvider();
    }
    return *provider;
}

void setOnlineStateProvider(std::unique_ptr<OnlineStateProvider> provider)
{
    QMutexLocker lock(&providerMutex());
    processProvider() = std::move(provider);
}

} // namespace kivo::online
