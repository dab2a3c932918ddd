#pragma once

// The main window's database commands: Open ("Open Existing Database or Log"), and the opening
// of a database window that the recent list, the reopen at start and the data support wizard
// ask for. A window whose table has no definition is never shown.

#include "shell/config/k4_mainconfig.h"

class TDBChild;
namespace kivo::shell {
class TMainHost;
class TToolWindows;
}

namespace kivo::database {

// Makes the main window open its databases in database windows and puts Open into its File
// menu (acOpenData, before Reopen).
void InstallDatabaseCommands(kivo::shell::TMainHost& main);
// Opens `entry`'s table in a new database window of `main`, placed where the entry says when
// it says; null when the table has no definition. Raises when it cannot be opened.
TDBChild* OpenDatabaseWindow(kivo::shell::TMainHost& main, const kivo::shell::TDatabaseEntryRec& entry);
// The Open command: the file dialog, then the window on its grid page.
void OpenDataCommand(kivo::shell::TMainHost& main);

} // namespace kivo::database
