#pragma once

// Which of the control model's controls the radio window shows where, and where the large
// display puts them, without the window:
//   - item controls (kinds 1 to 3) get a submenu of the small display's controls button and a
//     button of the large display's item grid;
//   - range controls get an entry of the small display's analog menu and a button of the
//     large display's range column; a group stands for its members (they appear only inside
//     its own menu); property and hidden controls appear in neither;
//   - the large display: the range column at the right edge (minus and plus at its top, one
//     button per range control below), the item grid at the bottom left, and the display area
//     (LED, frequency up and down, step, meter and connection line) above the grid.

#include "shell/radio/kivo_radio_1.h"

#include <QRect>
#include <QString>

#include <vector>

namespace kivo::radio {

// The item controls shown, in control order.
std::vector<int> ShownItemControls(const TK4ControlsContainer& model);
// The range controls shown on their own (not property, not Hidden, not a group member), in
// control order; groups among them.
std::vector<int> ShownRangeControls(const TK4ControlsContainer& model);
bool HasPropertyControls(const TK4ControlsContainer& model);
// The member a group shows now (Links[ActiveLink]); the control itself when it is no group.
int SelectedMember(const TK4ControlsContainer& model, int control);
// The group's slot (1..6) that holds `member`; 0 when none does.
int MemberSlot(const TK4ControlsContainer& model, int group, int member);
// The control whose button shows `control`: its group for a member, else itself.
int ButtonControlOf(const TK4ControlsContainer& model, int control);
// The caption of item `item` of list control `control`: its label, or for a control shown by
// value the item's value.
QString ItemCaption(const TK4ControlsContainer& model, int control, int item);

struct TLargeLayout {
    // The range column (none without range controls).
    bool hasRangeColumn = false;
    QRect column;
    QRect minus;
    QRect plus;
    std::vector<QRect> rangeButtons;
    // The item grid (none without item controls).
    int columns = 0;
    QString itemFont;
    int itemFontPoints = 0;
    std::vector<QRect> itemButtons;
    // The display area and what it holds.
    QRect display;
    QRect led;
    QRect up;
    QRect down;
    QRect step;
    QRect meter;
    QRect status;
};

// The large display of a client area `width` x `height` holding `items` item buttons and
// `ranges` range buttons.
TLargeLayout LargeLayout(int width, int height, int items, int ranges);

} // namespace kivo::radio
