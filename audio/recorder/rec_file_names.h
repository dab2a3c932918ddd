#pragma once

// The names of the files the recorder makes: a recording of its own for each run of a
// recurring event, and never the name of a file that exists.

#include <QDateTime>
#include <QString>

namespace kivo::recorder {

// Why `name` cannot name an event's files (its WAV file and its data log, one file each in the
// event's folder): "holds a folder" ...; empty when it can. Every name taken from the event file
// or the editor is checked with it before it becomes a path.
QString RecFileNameFault(const QString& name);

// `path` when no file has that name; otherwise the first free one of "name (2).ext",
// "name (3).ext", ... in the same folder.
QString UnusedFileName(const QString& path);

// The name a run records to: `fileName` with the run's UTC start date and time added
// ("name_20261214_2350") for an event that recurs on weekdays; `fileName` for one that runs
// once.
QString RunFileName(const QString& fileName, const QDateTime& runStart, bool recurring);

} // namespace kivo::recorder
