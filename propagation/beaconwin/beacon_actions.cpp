/*
 * Keeps the checked and enabled state of the beacon window's commands. Monitor is the only call
 * that changes which commands are enabled: while a monitor command stays checked, every other
 * command is disabled.
 */
#include "propagation/beaconwin/beacon_actions.h"

namespace kivo::propagation {

bool IsMonitorAction(TBeaconAction action)
{
    return action == baFrequencyScan || action == baLocationScan || action == baMatrixScan;
}

TBeaconActionRules::TBeaconActionRules(bool haveBeacons)
    : haveBeacons_(haveBeacons)
{
    // Every command starts enabled, except that without beacons the monitor commands start
    // disabled.
    for (int a = 0; a < kBeaconActionCount; ++a)
        enabled_[a] = haveBeacons_ || !IsMonitorAction(TBeaconAction(a));
}

bool TBeaconActionRules::Monitor(TBeaconAction action, const std::function<bool()>& select)
{
    if (!IsMonitorAction(action) || !enabled_[action])
        return false;
    bool asked = false;
    // The order matters: an already checked command always unchecks without asking, even with "Use
    // Last Setting" on.
    if (checked_[action]) {
        checked_[action] = false;
    } else if (checked_[baUseLastSetting]) {
        checked_[action] = true;
    } else {
        asked = true;
        if (select && select())
            checked_[action] = true;
    }
    for (int a = 0; a < kBeaconActionCount; ++a) {
        if (a == action)
            continue;
        // The command that ran keeps its own enabled state, so it can still be clicked to uncheck.
        enabled_[a] = !checked_[action] && (haveBeacons_ || !IsMonitorAction(TBeaconAction(a)));
    }
    return asked;
}

void TBeaconActionRules::ToggleUseLastSetting()
{
    // While a monitor command is checked this command is disabled, so clicks are ignored.
    if (enabled_[baUseLastSetting])
        checked_[baUseLastSetting] = !checked_[baUseLastSetting];
}

} // namespace kivo::propagation
