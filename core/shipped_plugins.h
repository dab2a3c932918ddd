#pragma once

// The plug-ins that come with the program (the receiver drivers) and their registration. An
// installer once registered every plug-in it put on the computer; here the program does it
// itself: at each start it registers each plug-in of its plug-in folder that the class
// registry does not yet name, so that a fresh install, a new user or a moved install finds
// its drivers. A plug-in that is registered already is left as it is.

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace kivo::shell {

// The folder of the shipped plug-ins, with a trailing '/': the plug-in folder of the install
// (lib/kivo4 beside the program's bin folder), else the program folder itself, where the build
// tree keeps them.
QString ShippedPluginFolder();

// The plug-in files in `folder` that no registered class names. A shared library that loads
// and has no registration entry point (the signal-processing library kivo4dsx, which lives
// beside the drivers) is no plug-in and is left out without a word; one that cannot be loaded
// is kept, so that its registration says why.
QStringList UnregisteredPlugins(const QString& folder);

// What a start finds of `folder`'s plug-ins: the folder, each file that may be a plug-in (its
// name, file, size and modification time) and the classes registered. A start that finds
// what it kept when every plug-in of the folder was last found registered checks nothing
// more; any change (a plug-in added, removed or replaced, a class registered or removed by
// another program, another folder) makes it look at every registered class again.
QString PluginFolderStamp(const QString& folder);

// Registers every plug-in of `folder` (ShippedPluginFolder() when empty) that is not
// registered yet, in this program, their entries in one write of the class registry (see
// platform/com/plugin_registration.h; each stays loaded): `done` gets one line for each plug-in
// that could not be registered (each also said on the standard error output as
// "<program>: ..."), from the event loop, also when nothing was to be registered. `done` is not
// called when `context` goes first.
//
// In this program rather than in a run of the registration program kivo4regsvr: a start would
// otherwise pay for a second program's start (its libraries loaded and relocated anew), which
// cost more than the registration itself.
void RegisterShippedPluginsThen(const char* program, QObject* context, std::function<void(const QStringList&)> done,
                                const QString& folder = QString());

// The same for a program that stores the plug-in folder's stamp with the first settings of its
// own start, in one write of the store instead of two: `done` also gets the write that keeps the
// stamp (empty when there is none to keep), to be made inside that start's batch of the store,
// whose failure it then shares. Made at all, it spares the next start the check; not made (the
// program ended first), the next start finds every plug-in registered and keeps it then.
void RegisterShippedPluginsThen(const char* program, QObject* context,
                                std::function<void(const QStringList&, std::function<void()> keepStamp)> done,
                                const QString& folder = QString());

} // namespace kivo::shell
