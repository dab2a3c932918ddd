#pragma once

// The rules every name that becomes a file name must keep, whoever gives it: an update list or
// a CAB naming a program file, the user naming a receiver (the stem of its ".ctr" and ".usr"
// files) or a definition template. Such a name is one file in a folder the suite chose: it
// must not reach another folder, hide a line break in a path or overrun what a file system
// takes. Each caller adds what its own names need on top (a length of its own, characters that
// mean something in its settings) and says in its own words what is wrong.

#include <QStringView>

namespace kivo {

// The first rule a name breaks, in the order they are checked.
enum class FileNameFault {
    None,
    ControlCharacter,  // U+0000 .. U+001F, U+007F .. U+009F: a line break, a tab, a NUL ...
    Empty,             // no character at all
    DotName,           // "." or "..": the folder itself or the one above it
    Separator,         // "/" or "\": a name that holds a folder
    TooLong,           // longer, with the caller's suffix, than kMaxFileNameBytes in UTF-8
};

// The longest file name (in UTF-8 bytes) the usual Linux file systems take.
inline constexpr qsizetype kMaxFileNameBytes = 255;

// What is wrong with `name` as a file name in one folder; `suffix` is what the caller appends
// (".k01", ".ctr") and counts for the length.
FileNameFault FileNameFaultOf(QStringView name, QStringView suffix = {});

} // namespace kivo
