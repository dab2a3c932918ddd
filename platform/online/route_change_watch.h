#pragma once

// The online state by the kernel's default route, read again only when the kernel says that a
// route, an address or a link changed (its netlink change notifications) rather than at every
// question. Where no notification socket can be had, every question reads the tables again.

#include "platform/online/default_route_provider.h"
#include "platform/online/online_state.h"

#include <functional>
#include <mutex>
#include <optional>

namespace kivo::online {

// Whether the kernel's routes, addresses or links may have changed since the last question.
class RouteChangeWatch {
public:
    // Subscribes to the kernel's notifications.
    RouteChangeWatch();
    ~RouteChangeWatch();
    RouteChangeWatch(const RouteChangeWatch&) = delete;
    RouteChangeWatch& operator=(const RouteChangeWatch&) = delete;

    // Whether notifications are coming at all.
    bool watching() const { return fd_ >= 0; }
    // True at the first question, after any notification (those waiting are taken), after
    // notifications were lost, and always without a subscription.
    bool changed();

private:
    int fd_ = -1;
    bool first_ = true;
};

// A provider that asks `inner` only when `changed` says so and otherwise repeats its last
// answer. Safe to call from any thread.
class ChangeFollowingProvider : public OnlineStateProvider {
public:
    ChangeFollowingProvider(OnlineStateProvider& inner, std::function<bool()> changed);

    OnlineState state() override;
    QString name() const override;

private:
    OnlineStateProvider& inner_;
    std::function<bool()> changed_;
    std::mutex mutex_;
    std::optional<OnlineState> last_;
};

// The kernel's default route, followed through its change notifications.
class WatchedDefaultRouteProvider : public OnlineStateProvider {
public:
    WatchedDefaultRouteProvider();

    OnlineState state() override { return following_.state(); }
    QString name() const override { return following_.name(); }

private:
    DefaultRouteProvider routes_;
    RouteChangeWatch watch_;
    ChangeFollowingProvider following_;
};

} // namespace kivo::online
