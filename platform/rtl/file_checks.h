#pragma once

// Data files that the programs read: only regular files are opened (a FIFO or a device in
// place of a data file would block the reader or feed it endless bytes), and a file that fails
// its checks is kept beside the one that takes its place, never overwritten or deleted.

#include <QString>

namespace kivo {

// Whether `path` is a regular file (or a link to one).
bool isRegularFile(const QString& path);

// Renames `path` to the first free name of "<path>.bad", "<path>.2.bad", "<path>.3.bad", ...
// An earlier copy, or anything else that holds one of these names (a folder, a link), is never
// replaced. Returns the new name; throws InOutError when the file cannot be moved.
QString setAsideFile(const QString& path);

} // namespace kivo
