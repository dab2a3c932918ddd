#pragma once

// The main window's Prop (Ctrl+F5) and Forecast (Ctrl+F6) commands in its View menu, after
// Map: each opens its tool window or closes it. While the propagation window is open it shows
// every prediction of the main window's propagation service; the places forecast's start is
// shown on the map.

class TKIVO4MF;
class QAction;

namespace kivo::propagation {

class TKivoPlaces;
class TKivoProp;

// Adds both commands to the View menu and makes them the commands of their tool slots
// (TKIVO4MF::setToolWindowCommand), and shows the forecast's start on the map.
void InstallForecastCommands(TKIVO4MF& main);
// Open or close the window.
void PropCommand(TKIVO4MF& main);
void PlacesCommand(TKIVO4MF& main);
// The open window, or null.
TKivoProp* OpenProp(const TKIVO4MF& main);
TKivoPlaces* OpenPlaces(const TKIVO4MF& main);
// The commands' actions (null before InstallForecastCommands).
QAction* PropAction(const TKIVO4MF& main);
QAction* PlacesAction(const TKIVO4MF& main);

} // namespace kivo::propagation
