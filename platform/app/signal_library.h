#pragma once

// Where the signal-processing library kivo4dsx is looked for, in order: the program folder
// (the build tree keeps it beside the programs), then the install's plug-in folder. After
// these the system's library path is searched.

#include <QStringList>

#include <optional>

namespace kivo {

QStringList signalLibraryFolders();
// Puts other folders in place (a test's; nothing brings the program's back). Safe from any
// thread.
void setSignalLibraryFolders(std::optional<QStringList> folders);

} // namespace kivo
