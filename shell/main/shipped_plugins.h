#pragma once

// The plug-ins that come with the program (the receiver drivers) and their registration. An
// installer once registered every plug-in it put on the computer; here the program does it
// itself: at each start it registers each plug-in of its plug-in folder that the class
// registry does not yet name, so that a fresh install, a new user or a moved install finds
// its drivers. A plug-in that is registered already is left as it is.

#include <QString>
#include <QStringList>

namespace kivo::shell {

// The folder of the shipped plug-ins, with a trailing '/': the plug-in folder of the install
// (lib/kivo4 beside the program's bin folder), else the program folder itself, where the build
// tree keeps them.
QString ShippedPluginFolder();

// The plug-in files in `folder` that no registered class names.
QStringList UnregisteredPlugins(const QString& folder);

// Registers every plug-in of ShippedPluginFolder() that is not registered yet, with the
// registration program. Returns one line for each plug-in that could not be registered; each
// is also reported on the standard error output.
QStringList RegisterShippedPlugins();

} // namespace kivo::shell
