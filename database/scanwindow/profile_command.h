#pragma once

// The main window's "Profile/Scan" command (View menu, Ctrl+F8): opens the scan window on the
// main window's radios, or closes it (saving a modified scan first).

#include <memory>

class QAction;
namespace kivo::shell {
class TMainHost;
class TToolWindows;
}

namespace kivo::scanwindow {

class TProfile;
class TScanRadios;

// The radio windows of `main` as the scan window reaches them: tuning through the radio slots,
// levels and frequencies as the receivers report them, and the main window's station
// selection.
std::unique_ptr<TScanRadios> MakeMainScanRadios(kivo::shell::TMainHost& main);

// Adds the command to the main window's View menu and makes it the command of the scan
// window's tool slot.
void InstallScanCommand(kivo::shell::TMainHost& main);
// Opens or closes the scan window.
void ScanCommand(kivo::shell::TMainHost& main);
// The open scan window, or null.
TProfile* OpenScanWindow(const kivo::shell::TToolWindows& main);
QAction* ScanAction(const kivo::shell::TToolWindows& main);

} // namespace kivo::scanwindow
