#pragma once

// The online state as the system's network information service (NetworkManager, GLib's
// network monitor) reports it. While the service does not know the reachability, or does not
// tell the medium, the kernel's default route answers instead, followed through the kernel's
// change notifications (read again only after a change, not at every question).

#include "platform/online/online_state.h"
#include "platform/online/route_change_watch.h"

#include <QObject>

#include <atomic>
#include <memory>

class QNetworkInformation;

namespace kivo::online {

class NetworkInformationProvider : public QObject, public OnlineStateProvider {
    Q_OBJECT
public:
    // Loads the system's default backend; null when none loads or none reports reachability.
    static std::unique_ptr<NetworkInformationProvider> create();

    OnlineState state() override;
    QString name() const override;

private:
    NetworkInformationProvider(QNetworkInformation* info);
    void update();

    QNetworkInformation* info_;
    QString backend_;
    // Written on the thread of the service object, read from any thread.
    std::atomic<int> reachability_{0};
    std::atomic<int> medium_{0};
    WatchedDefaultRouteProvider fallback_;
};

// The best provider this system has: the network information service when it has a backend
// that reports reachability, else the default-route provider. Create it on the GUI thread.
std::unique_ptr<OnlineStateProvider> makeSystemOnlineStateProvider();

// Makes the process-wide provider (online_state.h) with makeSystemOnlineStateProvider: for a
// program that loads the network library anyway. Call it at start, before the first question.
void useNetworkInformationService();

} // namespace kivo::online
