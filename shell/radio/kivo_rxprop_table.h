#pragma once

// The receiver's property controls (blocks flagged Settings: the timers, the clock, what the
// receiver does on exit) as the Receiver Properties dialog edits them, without the dialog.
//
// The properties table goes from the radio window to the dialog and back: 50 flags and 50
// control blocks. Flag n is 1 when control n is a property (its block is then the model's export
// of it), 0 otherwise; the dialog sets it to -1 when the user changed the control. Applying the
// table sends exactly the changed controls, in control order.
//
// A list control's items run from Min to Max, so item Value is entry Value - Min of the list
// the dialog shows (a list that starts at item 3 shows item 3 first).

#include "drivers/common/control_table.h"
#include "platform/com/com_ptr.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace kivo::radio {

class TK4ControlsContainer;

struct TPropertiesTable {
    static constexpr int kFlagProperty = 1;
    static constexpr int kFlagChanged = -1;
    static constexpr int kCount = drivers::TControlTable::kBlockCount;

    std::array<std::int32_t, kCount> Flags{};          // control n at index n - 1
    std::array<drivers::TControlBlock, kCount> Blocks; // control n at index n - 1

    std::int32_t& flag(int control) { return Flags.at(static_cast<std::size_t>(control - 1)); }
    std::int32_t flag(int control) const { return Flags.at(static_cast<std::size_t>(control - 1)); }
    drivers::TControlBlock& block(int control) { return Blocks.at(static_cast<std::size_t>(control - 1)); }
    const drivers::TControlBlock& block(int control) const { return Blocks.at(static_cast<std::size_t>(control - 1)); }
};

// Zeroes `table`, then exports every property control of `model` into its slot with flag 1.
void GetPropertiesTable(const TK4ControlsContainer& model, TPropertiesTable& table);

// What applying the table needs from the radio window.
struct TPropertiesSink {
    // Command(1, control, value) to the driver.
    std::function<com::HRESULT(int control, std::int32_t value)> command;
    // An error that ended the loop, with where it was caught ("RADIO-019").
    std::function<void(const std::exception& error, const QString& where)> logError;
};

// For each control flagged -1, in control order: the block's value into the model, then the
// command. An error (a refused command) ends the loop and is logged; what was sent stays sent.
// Returns the controls sent.
std::vector<int> ApplyPropertiesTable(TK4ControlsContainer& model, const TPropertiesTable& table,
                                      const TPropertiesSink& sink);

// One row of the dialog's grid.
struct TRxPropRow {
    int control = 0;
    std::uint8_t kind = drivers::ckRange;
    QString name;
};
// The rows of the flagged (1) slots, in control order.
std::vector<TRxPropRow> PropertyRows(const TPropertiesTable& table);

// A list control's entry in the list that shows items Min..Max, and back.
inline int ListIndexOfValue(std::int32_t value, std::int32_t min) { return value - min; }
inline std::int32_t ValueOfListIndex(int index, std::int32_t min) { return min + index; }
// The labels the list shows: ItemLabels[Min..Max] within 1..100.
QStringList ListLabels(const drivers::TControlBlock& block);

// The value column of the grid for a block: a range's integer, an item label's label of Value
// (empty outside 1..100); `dateTimeText` for a date-time; empty for the item value kinds.
QString PropertyValueText(const drivers::TControlBlock& block, const QString& dateTimeText);

} // namespace kivo::radio
