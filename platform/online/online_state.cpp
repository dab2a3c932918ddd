#include "platform/online/online_state.h"

#include "platform/online/default_route_provider.h"
#include "platform/online/route_change_watch.h"
#include "platform/rtl/process_service.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace kivo::online {

namespace {

std::unique_ptr<OnlineStateProvider> makeDefaultRouteProvider()
{
    return std::make_unique<WatchedDefaultRouteProvider>();
}

std::atomic<OnlineStateProviderMaker*> g_maker {&makeDefaultRouteProvider};

ProcessService<OnlineStateProvider>& provider()
{
    static ProcessService<OnlineStateProvider> service(
        [] { return std::shared_ptr<OnlineStateProvider>(g_maker.load()()); });
    return service;
}

} // namespace

void setSystemOnlineStateMaker(OnlineStateProviderMaker* make)
{
    g_maker.store(make ? make : &makeDefaultRouteProvider);
}

std::shared_ptr<OnlineStateProvider> onlineStateProvider()
{
    // The network information service belongs to the GUI thread. A first call from a worker
    // thread (the periodic online check) gets the default route until the GUI thread has made
    // the provider.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        if (auto made = provider().ifMade())
            return made;
        static const auto routeProvider = std::make_shared<WatchedDefaultRouteProvider>();
        return routeProvider;
    }
    return provider().get();
}

void setOnlineStateProvider(std::shared_ptr<OnlineStateProvider> replacement)
{
    provider().set(std::move(replacement));
}

} // namespace kivo::online
