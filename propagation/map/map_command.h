#pragma once

// The main window's Map command (View menu, Ctrl+F4): opens the world map window with home,
// the target place, the time and the saved options, or closes it.

class QAction;

namespace kivo::shell {
class TMainHost;
class TToolWindows;
}

namespace kivo::propagation {

class TKivoMap;

// Adds the Map command to the main window's View menu and makes it the command of the map's
// tool slot (TToolWindows::setToolWindowCommand).
void InstallMapCommand(kivo::shell::TMainHost& main);
// Opens or closes the map.
void MapCommand(kivo::shell::TMainHost& main);
// The open map window, or null.
TKivoMap* OpenMap(const kivo::shell::TToolWindows& main);
// The Map command's action (null before InstallMapCommand).
QAction* MapAction(const kivo::shell::TToolWindows& main);

} // namespace kivo::propagation
