#pragma once

// The beacon window's place in the main window: the tool command of its slot ("frmBeac"),
// which opens the window or closes it, and what the main window tells an open beacon window
// (whether the computer is online, which radio windows are open). The View menu's Beacons
// command stays hidden and disabled, so the window cannot be opened from the main window.

namespace kivo::shell {
class TMainHost;
class TToolWindows;
}

namespace kivo::propagation {

class TBeacons;

// Makes BeaconsCommand the command of the beacon slot and passes the online state and the open
// radios to the window while it is open.
void InstallBeaconCommand(kivo::shell::TMainHost& main);
// Opens or closes the beacon window.
void BeaconsCommand(kivo::shell::TMainHost& main);
// The open beacon window, or null.
TBeacons* OpenBeacons(const kivo::shell::TToolWindows& main);

} // namespace kivo::propagation
