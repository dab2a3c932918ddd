#pragma once

// The tool windows' side of the main window: the slots their commands fill, the window they
// dock into and the docking sites that remember where they were.

#include <QString>

#include <functional>

class QMainWindow;
class TDockableForm;

namespace kivo::shell {

class TMainDockSites;

class TToolWindows {
public:
    // The tool-window slots.
    enum ToolSlot {
        slotStatus = 0, slotRadio1, slotRadio2, slotMap, slotProp, slotPlaces,
        slotAudio, slotProfile, slotRecorder, slotBeacons, ToolSlotCount
    };
    static constexpr int kNoSlot = 255;

    // The window the tool windows dock into; their commands and menu entries are its children.
    virtual QMainWindow& frame() = 0;
    virtual const QMainWindow& frame() const = 0;
    // The open tool window of `slot`, or null. The slot's command records the window it opens
    // and clears it when the window closes.
    virtual TDockableForm* toolWindow(int slot) const = 0;
    virtual void setToolWindow(int slot, TDockableForm* form) = 0;
    // Runs the command of tool slot `slot` as its menu entry does.
    virtual void ToolCommand(int slot) = 0;
    // The command that opens and closes the tool window of `slot` (it calls setToolWindow).
    virtual void setToolWindowCommand(int slot, std::function<void()> command) = 0;
    // Where the docked tool windows are, and the step before a docked one closes.
    virtual TMainDockSites* dockSites() const = 0;
    virtual void UndockBeforeClose(TDockableForm* form) = 0;

protected:
    ~TToolWindows() = default;
};

} // namespace kivo::shell
