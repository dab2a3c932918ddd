#pragma once

// Where the signal-processing library kivo4dsx is looked for, in order: the program folder
// (the build tree keeps it beside the programs), then the install's plug-in folder. After
// these the system's library path is searched.

#include <QStringList>

#include <optional>

namespace kivo {

QStringList signalLibraryFolders();
// Whether the signal-processing library is there to be loaded, told without loading it (its
// own libraries are large): a file of the library's name in `folders` (then in the system's
// library folders when `searchLibraryPath`) that is a shared library and names the library's
// version entry. A file that is there but does not load is found all the same; loading it
// says why it cannot be used.
bool signalLibraryPresent(const QStringList& folders, bool searchLibraryPath);
bool signalLibraryPresent();

// Puts other folders in place (a test's; nothing brings the program's back). Safe from any
// thread.
void setSignalLibraryFolders(std::optional<QStringList> folders);

} // namespace kivo
