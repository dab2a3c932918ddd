#pragma once

// Online when the kernel has a default route (IPv4 or IPv6) on an interface that is up. The
// answer of hosts without a network information service (containers, minimal systems).

#include "platform/online/online_state.h"

#include <QString>

#include <functional>

namespace kivo::online {

struct InterfaceStatus {
    bool up = false;    // exists, administratively up and running
    bool modem = false; // a PPP/SLIP or mobile-broadband link
};

class DefaultRouteProvider : public OnlineStateProvider {
public:
    using InterfaceProbe = std::function<InterfaceStatus(const QString& name)>;

    // The kernel's tables and interfaces.
    DefaultRouteProvider();
    // Other tables (files in the layout of /proc/net/route and /proc/net/ipv6_route; an
    // empty path is skipped) and another way to look at interfaces.
    DefaultRouteProvider(QString ipv4RouteFile, QString ipv6RouteFile, InterfaceProbe probe);

    OnlineState state() override;
    QString name() const override;

    // The interfaces that carry a default route, in table order.
    static QStringList defaultRouteInterfacesV4(const QByteArray& routeTable);
    static QStringList defaultRouteInterfacesV6(const QByteArray& routeTable);
    // What the system's interface list says about an interface.
    static InterfaceStatus systemInterfaceStatus(const QString& name);

private:
    QString ipv4File_;
    QString ipv6File_;
    InterfaceProbe probe_;
};

} // namespace kivo::online
