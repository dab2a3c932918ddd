#pragma once

// The main window's "Profile/Scan" command (View menu, Ctrl+F8): opens the scan window on the
// main window's radios, or closes it (saving a modified scan first).

#include <memory>

class QAction;
class TKIVO4MF;

namespace kivo::scanwindow {

class TProfile;
class TScanRadios;

// The radio windows of `main` as the scan window reaches them: tuning through the radio slots,
// levels and frequencies as the receivers report them, and the main window's station
// selection.
std::unique_ptr<TScanRadios> MakeMainScanRadios(TKIVO4MF& main);

// Adds the command to the main window's View menu and makes it the command of the scan
// window's tool slot.
void InstallScanCommand(TKIVO4MF& main);
// Opens or closes the scan window.
void ScanCommand(TKIVO4MF& main);
// The open scan window, or null.
TProfile* OpenScanWindow(const TKIVO4MF& main);
QAction* ScanAction(const TKIVO4MF& main);

} // namespace kivo::scanwindow
