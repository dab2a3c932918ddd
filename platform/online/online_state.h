#pragma once

// Whether this computer is online, and over what: the layer behind the main program's
// online check. The system's network information service answers where it is available;
// otherwise the default route of the kernel's routing table decides.

#include <QString>

#include <memory>

namespace kivo::online {

enum class Medium {
    Unknown, // the system does not say
    Lan,     // wired, wireless or any other network link
    Modem,   // a dial-up (PPP) or mobile link
};

struct OnlineState {
    bool connected = false;
    Medium medium = Medium::Unknown;

    friend bool operator==(const OnlineState&, const OnlineState&) = default;
};

class OnlineStateProvider {
public:
    virtual ~OnlineStateProvider() = default;
    // The state now. Safe to call from any thread.
    virtual OnlineState state() = 0;
    // Which source answers ("networkinformation:networkmanager", "default route", ...).
    virtual QString name() const = 0;
};

// The best provider this system has: the network information service when it has a backend
// that reports reachability, else the default-route provider. Create it on the GUI thread.
std::unique_ptr<OnlineStateProvider> makeSystemOnlineStateProvider();

// The process-wide provider, made by makeSystemOnlineStateProvider() on the first call from
// the GUI thread (the program makes that call at start); calls from other threads before
// then are answered by the default route. Safe from any thread: the caller shares in the
// provider it gets, which stays alive while it holds it.
std::shared_ptr<OnlineStateProvider> onlineStateProvider();
// Replaces the process-wide provider (tests; null restores the system provider).
void setOnlineStateProvider(std::shared_ptr<OnlineStateProvider> provider);

} // namespace kivo::online
