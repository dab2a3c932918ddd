#pragma once

// Whether this computer is online, and over what: the layer behind the main program's
// online check. The default route of the kernel's routing table decides; a program that
// links the system's network information service (network_information_provider.h) asks it
// first where it is available.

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

// How the process-wide provider is made on the GUI thread: the kernel's default route,
// followed through its change notifications, unless the program put the system's network
// information service in place (useNetworkInformationService, network_information_provider.h,
// which needs the network library).
using OnlineStateProviderMaker = std::unique_ptr<OnlineStateProvider>();
void setSystemOnlineStateMaker(OnlineStateProviderMaker* make);

// The process-wide provider, made on the first call from the GUI thread; calls from other
// threads before then are answered by the default route. Safe from any thread: the caller
// shares in the provider it gets, which stays alive while it holds it.
std::shared_ptr<OnlineStateProvider> onlineStateProvider();
// Replaces the process-wide provider (tests; null restores the system provider).
void setOnlineStateProvider(std::shared_ptr<OnlineStateProvider> provider);

} // namespace kivo::online
