#pragma once

// A database window and the radios, without the window: which radio it is linked to and how
// that link follows the radio windows opening and closing and the Radio button's clicks; the
// Find and Track modes and what their commands do; the row a find stops on; the station that
// Shift+Up and Shift+Down step to over the time index; and which grid keys send the row.
//
// The window (db_child.h) holds the state and does the moving; these rules decide.

#include "database/index/time_index.h"

#include <Qt>

#include <functional>
#include <optional>
#include <vector>

namespace kivo::database {

// The slot a window is linked to after the radio windows opened or closed: a window linked to
// a radio whose window closed goes over to the other radio when that is open, else to none; an
// unlinked window links to Radio 1 when it is open, else to Radio 2 when that is.
int RelinkedRadioSlot(int slot, bool radio1Open, bool radio2Open);
// A click on the Radio button's face: none -> Radio 1 (Radio 2 when only that is shown),
// Radio 1 -> Radio 2 when shown (else none), Radio 2 -> none.
int NextRadioSlot(int slot, bool radio1Shown, bool radio2Shown);

// Find mode moves to the linked radio's row when asked; Track mode does so on every retune.
enum class TFindMode { Find, Track };

// What a command does: whether it performs a find (before the mode changes) and the mode after.
struct TFindStep {
    bool find = false;
    TFindMode mode = TFindMode::Find;
    friend bool operator==(const TFindStep&, const TFindStep&) = default;
};
// "Find" (F9): in Find mode a find, in Track mode back to Find mode.
TFindStep FindCommand(TFindMode mode);
// "Track" (Shift+F9): in Track mode back to Find mode; in Find mode a find, then Track mode.
TFindStep TrackCommand(TFindMode mode);
// A click on the Find button's face: a find in Find mode; Track mode is left for Find mode.
TFindStep FindButtonClick(TFindMode mode);

// A radio frequency in Hz as a value of the table's Frequency field in unit 0 (Hz), 1 (kHz) or
// 2 (MHz); nothing for another unit, which no find can use.
std::optional<double> RadioFrequencyInUnit(int hz, int unit);

// The row a find stops on among the rows of the frequency found, in grid order (`keys`, their
// "UNIQUE"): the first one on the air, else the first. 0 when there is none.
int FindStopKey(const std::vector<int>& keys, const std::function<bool(int key)>& onAir);

// Where Shift+Up (`direction` -1) or Shift+Down (+1) goes from the row of `key` whose station
// is on `hz`: the next row in key order that is on the air on another frequency (`found`), or
// the first or last row of the index when there is none.
struct TStationStep {
    int key = 0;
    bool found = false;
    friend bool operator==(const TStationStep&, const TStationStep&) = default;
};
// Nothing when `key` is not in the index.
std::optional<TStationStep> StepToStation(TTimeIndex& index, int key, int hz, int direction);

// What a key does in the grid (nothing while several rows may be selected).
enum class TGridKeyAction { None, SendRow, StepUp, StepDown };
// Pressed: Shift+Up and Shift+Down step to the next station on the air (the key is swallowed).
TGridKeyAction GridKeyDownAction(int key, Qt::KeyboardModifiers modifiers);
// Released: Page Up, Page Down, Up and Down send the row the grid moved to.
TGridKeyAction GridKeyUpAction(int key);

} // namespace kivo::database
