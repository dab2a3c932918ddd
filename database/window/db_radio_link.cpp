/*
 * Decides, without any state of its own, a database window's radio link, its find commands, the
 * row a find stops on, Shift+arrow station steps and which grid keys send the row; the window
 * passes its current state in and applies the result.
 */
#include "database/window/db_radio_link.h"

#include "database/window/db_edit_rules.h"

namespace kivo::database {

int RelinkedRadioSlot(int slot, bool radio1Open, bool radio2Open)
{
    switch (slot) {
    case 1:
        // Slot 1 stays while Radio 1 is open, else moves to Radio 2: slot 1 with Radio 1 closed
        // and Radio 2 open gives 2.
        return radio1Open ? 1 : radio2Open ? 2 : 0;
    case 2:
        return radio2Open ? 2 : radio1Open ? 1 : 0;
    // Slot 0, and any other value, uses the same order as slot 1.
    default:
        return radio1Open ? 1 : radio2Open ? 2 : 0;
    }
}

int NextRadioSlot(int slot, bool radio1Shown, bool radio2Shown)
{
    switch (slot) {
    case 0:
        return radio1Shown ? 1 : radio2Shown ? 2 : 0;
    case 1:
        // From Radio 1 the only next step is Radio 2; any slot other than 0 and 1 goes back to
        // none.
        return radio2Shown ? 2 : 0;
    default:
        return 0;
    }
}

TFindStep FindCommand(TFindMode mode)
{
    return mode == TFindMode::Find ? TFindStep{true, TFindMode::Find} : TFindStep{false, TFindMode::Find};
}

TFindStep TrackCommand(TFindMode mode)
{
    // In Track mode the command finds nothing and leaves for Find mode; in Find mode it finds
    // first, then Track mode.
    return mode == TFindMode::Track ? TFindStep{false, TFindMode::Find} : TFindStep{true, TFindMode::Track};
}

TFindStep FindButtonClick(TFindMode mode)
{
    return mode == TFindMode::Find ? TFindStep{true, TFindMode::Find} : TFindStep{false, TFindMode::Find};
}

std::optional<double> RadioFrequencyInUnit(int hz, int unit)
{
    // A unit outside 0..2 gives nothing before FrequencyInUnit is reached.
    if (unit < 0 || unit > 2)
        return std::nullopt;
    return FrequencyInUnit(hz, unit);
}

int FindStopKey(const std::vector<int>& keys, const std::function<bool(int key)>& onAir)
{
    for (int key : keys) {
        if (onAir(key))
            return key;
    }
    // With no row on the air the first key wins; an empty list gives 0.
    return keys.empty() ? 0 : keys.front();
}

std::optional<TStationStep> StepToStation(TTimeIndex& index, int key, int hz, int direction)
{
    // The index holds the rows in key order from position 1: stepping by position steps by
    // key without missing a row where the keys have gaps.
    int position = index.Find(key);
    // A position below 1 means the key is not in the index.
    if (position < 1)
        return std::nullopt;
    const int last = index.Count() - 1;
    // Rows on the air on the same `hz` are passed over; with Count 5, the key at position 3 and
    // direction +1, no match returns the key at position 4 with found false.
    while (direction < 0 ? position > 1 : position < last) {
        position += direction < 0 ? -1 : 1;
        const TTimeObject& o = index.At(position);
        if (o.OnAir && o.Frequency != hz)
            return TStationStep{o.Key, true};
    }
    return TStationStep{index.At(position).Key, false};
}

TGridKeyAction GridKeyDownAction(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad modifier is ignored so the numeric pad's arrows count; any modifier other than
    // Shift gives None.
    if ((modifiers & ~Qt::KeypadModifier) != Qt::ShiftModifier)
        return TGridKeyAction::None;
    if (key == Qt::Key_Up)
        return TGridKeyAction::StepUp;
    if (key == Qt::Key_Down)
        return TGridKeyAction::StepDown;
    return TGridKeyAction::None;
}

TGridKeyAction GridKeyUpAction(int key)
{
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return TGridKeyAction::SendRow;
    default:
        return TGridKeyAction::None;
    }
}

} // namespace kivo::database
