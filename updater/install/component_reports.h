#pragma once

// What the update log shows when the program folder is not where the updater expected it: the
// suite's programs that the session bus knows how to start, and the receiver drivers that the
// class registry knows, each with its file as the file system spells it.

#include <QString>
#include <QStringList>

namespace kivo::com {
class ClassRegistry;
}

namespace kivo::update {

// The folders where the session bus finds activation files: $XDG_DATA_HOME/dbus-1/services,
// then each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share) followed by
// dbus-1/services, as the bus searches them.
QStringList ActivationFileFolders();

// "Registered Program Components", its underline, then for the data support wizard, the
// updater, the network companion and the radio server in this order the program its
// activation file starts (GetRealCasePath), or "<program>.exe Class Not in Registry" for one
// the bus cannot start; then an empty line.
QStringList ReportProgramComponents(const QStringList& activationFolders = ActivationFileFolders());

// An empty line, "Registered Receiver Drivers", its underline, then for every class of the
// receiver category (at most 50) the plug-in file (GetRealCasePath), or "File Missing for "
// followed by the class id when the class names no file that exists; "! None Found" when there
// is no class; an empty line.
QStringList ReportDrivers(const com::ClassRegistry& registry);
QStringList ReportDrivers();

// The absolute form of `path` with every component as the file system spells it (the letter
// case of the names in the folders); from the first component that does not exist on, the
// rest as given.
QString GetRealCasePath(const QString& path);

} // namespace kivo::update
