#pragma once

// The main window's Prop (Ctrl+F5) and Forecast (Ctrl+F6) commands in its View menu, after
// Map: each opens its tool window or closes it. While the propagation window is open it shows
// every prediction of the main window's propagation service; the places forecast's start is
// shown on the map.

class QAction;

namespace kivo::shell {
class TMainHost;
class TToolWindows;
}

namespace kivo::propagation {

class TKivoPlaces;
class TKivoProp;

// Adds both commands to the View menu and makes them the commands of their tool slots
// (TToolWindows::setToolWindowCommand), and shows the forecast's start on the map.
void InstallForecastCommands(kivo::shell::TMainHost& main);
// Open or close the window.
void PropCommand(kivo::shell::TMainHost& main);
void PlacesCommand(kivo::shell::TMainHost& main);
// The open window, or null.
TKivoProp* OpenProp(const kivo::shell::TToolWindows& main);
TKivoPlaces* OpenPlaces(const kivo::shell::TToolWindows& main);
// The commands' actions (null before InstallForecastCommands).
QAction* PropAction(const kivo::shell::TToolWindows& main);
QAction* PlacesAction(const kivo::shell::TToolWindows& main);

} // namespace kivo::propagation
