#pragma once

// Registering plug-ins in the current user's class registry (or taking them out again) from the
// program that asks: each file is loaded and its own entry point (DllRegisterServer or
// DllUnregisterServer) called, as the registration program kivo4regsvr does for the files it is
// given, and as a host does for the plug-ins it ships.
//
// The plug-ins' entries reach the class registry together, in one write of the settings file
// (registry::ProcessWriteBatch): a file whose registration failed still fails alone, and when
// that one write fails, every file that had succeeded failed. A plug-in stays loaded to the
// end of the program: it wrote the registry through its own copy of the settings code, and the
// toolkit's settings cache, shared by every plug-in loaded after it, may still point into its
// memory; so does the batch, which holds the plug-ins' entries until every file is done.

#include <QList>
#include <QString>
#include <QStringList>

namespace kivo::com {

struct PluginRegistration {
    enum class Result {
        Done,
        CannotLoad, // not a file, or the system would not load it
        NotAPlugin, // no such entry point
        Failed,     // the plug-in's registration failed, or its entries could not be stored
    };
    Result result = Result::Done;
    // What became of the file: "DllRegisterServer of "<file>" succeeded.", or why it failed
    // ("cannot load "<file>": ...").
    QString text;

    bool done() const { return result == Result::Done; }
};

// Registers (or, with `unregister`, unregisters) each of `files` in turn, in this process; the
// outcome of each, in the same order.
QList<PluginRegistration> RegisterPluginFiles(const QStringList& files, bool unregister = false);

} // namespace kivo::com
