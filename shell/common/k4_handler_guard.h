#pragma once

// The one way the suite's windows run the work of an event handler (a command, a timer, a
// menu item): an error is caught where it is thrown and reported as the handler asks, so that
// it never travels through Qt's signal machinery and the program goes on running.

#include <QString>

#include <exception>
#include <functional>

namespace kivo {

enum class TErrorReport {
    Show, // logged and shown in a message box
    Log,  // logged only (a timer, a check that reports nothing itself)
};

// Reports an error caught at a handler: logged with `where` and, with Show, shown. A value the
// settings store could not keep (registry::RegistryWriteError) is shown once in a run of the
// program, whatever the handler asks, and only logged after that: every later value would say
// the same.
void ReportCaughtError(const std::exception& e, const QString& where, TErrorReport report);

// Runs `body`, reporting what it raises.
void RunGuarded(const QString& where, TErrorReport report, const std::function<void()>& body);

} // namespace kivo
