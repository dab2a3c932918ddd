#pragma once

// The beacon window's six commands and the rule its three monitor commands share. Monitoring
// follows one selection at a time: a monitor command is a toggle that, once checked, holds
// every other command of the window disabled until it is unchecked again. "Use Last Setting"
// lets a monitor command check at once on the stored selection instead of asking for one.

#include <array>
#include <functional>

namespace kivo::propagation {

enum TBeaconAction : int {
    baFrequencyScan = 0, // "Monitor Frequencies"
    baLocationScan,      // "Monitor Locations"
    baMatrixScan,        // "Monitor Matrix"
    baBeaconConfig,      // "Configure"
    baUseLastSetting,    // "Use Last Setting"
    baClose,             // "Close"
    kBeaconActionCount
};

bool IsMonitorAction(TBeaconAction action);

class TBeaconActionRules {
public:
    // Without a beacon table there is nothing to monitor: the three monitor commands stay
    // disabled.
    explicit TBeaconActionRules(bool haveBeacons = true);

    bool checked(TBeaconAction action) const { return checked_[action]; }
    bool enabled(TBeaconAction action) const { return enabled_[action]; }
    bool haveBeacons() const { return haveBeacons_; }

    // Runs a monitor command. A checked one is unchecked; otherwise, with "Use Last Setting"
    // checked, it checks at once; otherwise `select` asks for the selection (it stores it and
    // answers true on Ok) and the command checks only on Ok. Every other command is enabled
    // only while this one is unchecked. Returns whether `select` was asked.
    bool Monitor(TBeaconAction action, const std::function<bool()>& select);
    // "Use Last Setting" toggles its own check.
    void ToggleUseLastSetting();

private:
    bool haveBeacons_;
    std::array<bool, kBeaconActionCount> checked_{};
    std::array<bool, kBeaconActionCount> enabled_{};
};

} // namespace kivo::propagation
