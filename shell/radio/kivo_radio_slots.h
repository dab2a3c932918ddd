#pragma once

// The main window's radio windows as its services reach them (TRadioSlots): the open radio
// window of each slot, found through the Radio commands.

#include "shell/bases/k4_station_select.h"

#include <memory>

namespace kivo::shell {
class TMainHost;
class TToolWindows;
}

namespace kivo::radio {

std::unique_ptr<shell::TRadioSlots> MakeRadioSlots(const kivo::shell::TToolWindows& main);

} // namespace kivo::radio
