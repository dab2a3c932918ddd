#pragma once

// An online-state provider that says what it is told.

#include "platform/online/online_state.h"

#include <atomic>

namespace kivo::online {

class FakeOnlineStateProvider : public OnlineStateProvider {
public:
    explicit FakeOnlineStateProvider(OnlineState state = {}) { set(state); }

    void set(OnlineState state)
    {
        connected_ = state.connected;
        medium_ = static_cast<int>(state.medium);
    }
    OnlineState state() override
    {
        ++calls_;
        return OnlineState{connected_.load(), static_cast<Medium>(medium_.load())};
    }
    QString name() const override { return QStringLiteral("fake"); }
    int calls() const { return calls_; }

private:
    std::atomic<bool> connected_{false};
    std::atomic<int> medium_{0};
    std::atomic<int> calls_{0};
};

} // namespace kivo::online
