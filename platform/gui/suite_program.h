#pragma once

// What every program of the suite does first in main(): names itself, and has a way to say a
// word to whoever started it where no window can show it.

#include <QIcon>
#include <QString>

namespace kivo {

// Names the running program of the suite: organisation "Halvex" and application "Kivo4" (so
// that every program reads the one settings store), the suite's file version, the program's
// display name and its window icon.
void SetUpSuiteProgram(const QString& displayName, const QIcon& icon);

// Writes "<program>: <line>" to the standard error output at once.
void SayOnStandardError(const char* program, const QString& line);

} // namespace kivo
