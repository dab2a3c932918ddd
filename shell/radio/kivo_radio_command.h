#pragma once

// The main window's Radio 1 and Radio 2 commands: open the radio window of the slot with the
// receiver assigned to it (connect, build, show), or close the open one. A radio that cannot be
// opened is reported ("... - Radio 1 Open Failed") and closed; the command stays unchecked and
// the opening is not tried again by itself.

namespace kivo::shell {
class TMainHost;
class TToolWindows;
}
class TRadio;

namespace kivo::radio {

// Makes the commands of both slots the main window's (TToolWindows::setToolWindowCommand), its
// Radio actions checkable, and the radio windows those its services reach (kivo_radio_slots.h).
void InstallRadioCommands(kivo::shell::TMainHost& main);
// Opens or closes radio `slot` (1 or 2).
void RadioCommand(kivo::shell::TMainHost& main, int slot);
// The open radio window of `slot`, or null.
TRadio* OpenRadio(const kivo::shell::TToolWindows& main, int slot);

} // namespace kivo::radio
