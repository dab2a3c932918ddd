#pragma once

// The beacon window's place in the main window: the tool command of its slot ("frmBeac"),
// which opens the window or closes it, and what the main window tells an open beacon window
// (whether the computer is online, which radio windows are open). The View menu's Beacons
// command stays hidden and disabled, so the window cannot be opened from the main window.

class TKIVO4MF;

namespace kivo::propagation {

class TBeacons;

// Makes BeaconsCommand the command of the beacon slot and passes the online state and the open
// radios to the window while it is open.
void InstallBeaconCommand(TKIVO4MF& main);
// Opens or closes the beacon window.
void BeaconsCommand(TKIVO4MF& main);
// The open beacon window, or null.
TBeacons* OpenBeacons(const TKIVO4MF& main);

} // namespace kivo::propagation
