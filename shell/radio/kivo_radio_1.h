#pragma once

// The control model of a radio window: the receiver's control table (drivers/common/
// control_table.h) turned into one control object per block, with each control's value, range,
// labels, visibility and lock, the dependencies by which an item of one control shows or hides
// others, and the groups of range controls that share one button. The window draws from it and
// is told, through four update callbacks, which control to redraw; the model never talks to the
// driver (the window sends the commands itself).
//
// The table may come from a radio server on another computer, so every number in it that
// becomes a count or an index is bounded when it is loaded: at most 50 controls, item numbers
// 1..100, a value outside Min..Max starts at Min, link slots 1..6, control numbers 0..50. A block
// of a kind that has no control class (4, or above 5) becomes a hidden control that shows
// nothing. What the table held that needed bounding is told by TControlTable::problem().
//
// Controls are numbered 1..ControlCount. Questions about any other number get neutral answers
// (not visible, no text, not a property, not locked, not a group, first item 1) and changes to
// it are ignored.

#include "drivers/common/control_table.h"

#include <QString>

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kivo::radio {

using drivers::TControlBlock;
using drivers::TControlTable;

class TK4ControlsContainer;

// The controls that one item of a list control enables: control numbers 0..55 (larger numbers in
// the table are ignored).
class TK4DependancyObject {
public:
    static constexpr int kLargest = 55;

    void Include(std::int32_t control);
    bool Contains(int control) const { return control >= 0 && control <= kLargest && set_.test(control); }
    bool IsEmpty() const { return set_.none(); }

private:
    std::bitset<kLargest + 1> set_;
};

// The base of every control. The container owns the controls and changes them; others see them
// through the container's const accessors.
class TK4BaseControl {
public:
    virtual ~TK4BaseControl() = default;

    TK4ControlsContainer* Owner = nullptr;
    int Number = 0;
    std::uint8_t Kind = drivers::ckNoKind;
    QString Name;
    std::int32_t Value = 0;
    std::int32_t PreviousValue = 0; // the value before the last accepted change
    std::int32_t Step = 0;
    std::int32_t Min = 0;
    std::int32_t Max = 0;
    bool IsRange = false;
    bool Enabled = false;  // shown and usable
    bool Locked = false;   // set by the driver's lock notification
    bool Settings = false; // a property control: the Receiver Properties dialog shows it, the window does not
    bool Hidden = false;   // never shown, its changes never reported to the window
    int Parent = 0;        // the list control whose items show or hide this one; 0 = none
    // Where the window put the control's button and menu item.
    int HostButtonId = 0;
    int HostMenuId = 0;

    // Takes `value` when it lies within Min..Max (a date-time control takes any value); an
    // out-of-range value is ignored.
    virtual void SetValue(std::int32_t value);
    // What the buttons and menus show after the name (the container adds the name).
    virtual QString GetDisplayText() const = 0;

protected:
    friend class TK4ControlsContainer;
    virtual void Load(const TControlBlock& block);
    virtual void Export(TControlBlock& block) const;
};

// Kind 0: a value from Min to Max in steps of Step.
class TK4RangeControl : public TK4BaseControl {
public:
    std::int32_t Scale = 0;    // shown divided by 10^Scale
    std::int32_t Decimals = 0; // decimals when Scale is above 0
    bool Percent = false;      // shown as a share of the range
    bool Multi = false;        // a group: stands for one of its Links on one button
    int ActiveLink = 1;        // 1..6: the member shown now
    int LinkOwner = 0;         // the group this control belongs to; 0 = none
    std::array<int, TControlBlock::kLinkCount> Links{}; // slot s (1..6) at index s - 1; 0 = empty

    // The member in slot `slot` (1..6); 0 outside or when the slot is empty.
    int Link(int slot) const { return slot >= 1 && slot <= TControlBlock::kLinkCount ? Links[slot - 1] : 0; }

    QString GetDisplayText() const override;

protected:
    void Load(const TControlBlock& block) override;
    void Export(TControlBlock& block) const override;
};

// Kind 1: an item number Min..Max (within 1..100), shown by its label.
class TK4ItemLabelControl : public TK4BaseControl {
public:
    std::array<QString, TControlBlock::kItemCount> ItemLabels; // item k at index k - 1
    // The controls that item k enables, at index k - 1 (built for the items Min..Max).
    std::array<TK4DependancyObject, TControlBlock::kItemCount> Dependancies;
    std::bitset<TControlTable::kBlockCount + 1> Children; // the controls whose Parent this is
    bool HasChildren = false;

    // The label of item k; empty outside 1..100.
    QString ItemLabel(int k) const;
    void SetValue(std::int32_t value) override;
    QString GetDisplayText() const override;
    // Shows the children that the current item lists and hides the others.
    void ApplyDependencies();

protected:
    void Load(const TControlBlock& block) override;
    void Export(TControlBlock& block) const override;
    void LoadDependencies(const TControlBlock& block);

    bool loadsLabels_ = true; // kind 2 shows values and loads no labels
    // The rows as the table held them, for the export.
    decltype(TControlBlock::Dependencies) rows_{};
};

// Kind 2: an item number shown by the item's value.
class TK4ItemValueControl : public TK4ItemLabelControl {
public:
    TK4ItemValueControl();
    std::array<std::int32_t, TControlBlock::kItemCount> ItemValues{}; // item k at index k - 1
    // The value of item k; 0 outside 1..100.
    std::int32_t ItemValue(int k) const;
    QString GetDisplayText() const override;

protected:
    void Load(const TControlBlock& block) override;
    void Export(TControlBlock& block) const override;
};

// Kind 3: an item number shown by its label; the driver sends the item's value to the receiver.
class TK4ItemValueExControl : public TK4ItemValueControl {
public:
    TK4ItemValueExControl();
    QString GetDisplayText() const override;
};

// Kind 5: a date and time in the packed file form (date in the high 16 bits: year - 1980,
// month, day; time in the low 16 bits: hour, minute, seconds / 2). Edited among the receiver's
// properties; shows no text on the window.
class TK4DateTimeControl : public TK4BaseControl {
public:
    void SetValue(std::int32_t value) override;
    QString GetDisplayText() const override { return {}; }
};

class TK4ControlsContainer {
public:
    // Told which control to redraw; the window gives one for each display and kind.
    using UpdateCallback = std::function<void(TK4ControlsContainer& container, int control)>;
    enum DisplayMode { dmNone = 0, dmSmall = 1, dmLarge = 2 };

    TK4ControlsContainer();
    ~TK4ControlsContainer();
    TK4ControlsContainer(const TK4ControlsContainer&) = delete;
    TK4ControlsContainer& operator=(const TK4ControlsContainer&) = delete;

    void SetUpdateCallbacks(UpdateCallback smallRange, UpdateCallback smallItem, UpdateCallback largeRange,
                            UpdateCallback largeItem);

    // Builds the controls of `table` (replacing any before) and keeps a copy of it.
    void LoadTable(const TControlTable& table);

    // ---- changes
    // Takes the value and redraws the control when it changed (date-time controls: no redraw).
    void SetControlValue(int control, std::int32_t value);
    // Shows or hides the control; redraws it when that changed and it is not Hidden.
    void SetControlEnabled(int control, bool enabled);
    // One Step up (+1) or down (-1); nothing when that would pass Max or Min (no wrap-around,
    // no partial step).
    void StepControl(int control, int direction);
    void SetDisplayMode(int mode);
    void RefreshAll();
    void RefreshControl(int control);
    void ApplyAllDependencies();
    void SetSelectedItemControl(int control);
    void SetSelectedAnalogControl(int control);
    // Makes member `index` (1..6) the one the group shows.
    void SetActiveLink(int group, int index);
    void SetLocked(int control, bool locked);
    void SetHostIds(int control, int buttonId, int menuId);
    void SetFrequency(std::int32_t hz) { frequency_ = hz; }
    void SetStepIndex(int index);

    // ---- the Receiver Properties dialog and the memory-channel window
    // The control as a table block, with its current value and state.
    TControlBlock ExportControl(int control) const;
    // Takes the block's value as if the driver had reported it.
    void ImportControlValue(int control, const TControlBlock& block);
    // The radio's current table: the table loaded, with the model's values, states, selections,
    // frequency and step in it (the trailer, with the memory layout, as loaded).
    TControlTable CopyTable() const;

    // ---- questions
    int ControlCount() const { return static_cast<int>(controls_.size()) - 1; }
    bool HasControl(int control) const { return control >= 1 && control <= ControlCount(); }
    // Control `control`, or a neutral control for a number that names none.
    const TK4BaseControl& Control(int control) const;
    // The control as a range or as a list control; null when it is not one.
    const TK4RangeControl* RangeControl(int control) const;
    const TK4ItemLabelControl* ItemControl(int control) const;
    bool IsVisible(int control) const { return Control(control).Enabled; }
    bool IsProperty(int control) const { return Control(control).Settings; }
    bool IsHidden(int control) const { return Control(control).Hidden; }
    bool IsLocked(int control) const { return Control(control).Locked; }
    bool IsGroup(int control) const;
    // "Name text": the caption of the control's button and menu item; empty for a date-time
    // control and for a number that names no control.
    QString GetDisplayText(int control) const;
    QString GetItemLabel(int control, int item) const;
    // The Name of member `index` (1..6) of a group; empty when there is none.
    QString GetLinkName(int group, int index) const;

    std::int32_t Frequency() const { return frequency_; }
    int StepIndex() const { return stepIndex_; }
    int SelectedItemControl() const { return selectedItem_; }
    int SelectedAnalogControl() const { return selectedAnalog_; }
    int DisplayMode() const { return displayMode_; }
    bool Loading() const { return loading_; }
    // The trailer as loaded.
    const drivers::TSerialSettings& SerialSettings() const { return table_->SerialSettings; }
    std::int32_t Layout(int index) const;

private:
    TK4BaseControl* at(int control) const;
    bool usableForItemButton(int control) const;

    std::vector<std::unique_ptr<TK4BaseControl>> controls_; // [0] the neutral placeholder
    std::unique_ptr<TControlTable> table_;
    std::int32_t frequency_ = 0;
    int stepIndex_ = 0;
    int selectedItem_ = 0;
    int selectedAnalog_ = 0;
    int displayMode_ = dmNone;
    bool loading_ = false;
    UpdateCallback smallRange_, smallItem_, largeRange_, largeItem_;
};

} // namespace kivo::radio
