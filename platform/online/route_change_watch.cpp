#include "platform/online/route_change_watch.h"

#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kivo::online {

RouteChangeWatch::RouteChangeWatch()
{
    fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd_ < 0)
        return;
    sockaddr_nl local {};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

RouteChangeWatch::~RouteChangeWatch()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool RouteChangeWatch::changed()
{
    bool changed = first_ || fd_ < 0;
    first_ = false;
    if (fd_ < 0)
        return true;
    // What the notifications say does not matter: any of them means the tables are read again.
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            changed = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // ENOBUFS: notifications were lost, so something changed.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            changed = true;
        break;
    }
    return changed;
}

ChangeFollowingProvider::ChangeFollowingProvider(OnlineStateProvider& inner, std::function<bool()> changed)
    : inner_(inner), changed_(std::move(changed))
{
}

OnlineState ChangeFollowingProvider::state()
{
    const std::lock_guard lock(mutex_);
    const bool changed = changed_();
    if (!last_ || changed)
        last_ = inner_.state();
    return *last_;
}

QString ChangeFollowingProvider::name() const
{
    return inner_.name();
}

WatchedDefaultRouteProvider::WatchedDefaultRouteProvider()
    : following_(routes_, [this] { return watch_.changed(); })
{
}

} // namespace kivo::online
