#pragma once

// A frequency table of the older Paradox format made into a table of this program, in place.
//
// The rows are read with the data wizard's Paradox reader (memo and blob values from the ".mb"
// as well) into a new table built under a hidden working name beside it; only a complete copy
// takes the table's name. The Paradox files are then kept beside it, untouched, under names
// that say what they are: "Stations.db" becomes "Stations.paradox.db", its ".px" and ".mb"
// "Stations.paradox.px" and "Stations.paradox.mb" (each in its own letter case). The side
// files (".K00", ".K20", ".col") keep their names and so belong to the new table.
//
// Nothing is lost at any step: the originals are moved aside only after the new table is
// whole, the new table moved in last, and a failure of any move puts back what was moved. A
// cancel or a failure leaves the folder as it was.
//
// No widgets: the database window runs it on a worker thread behind its progress dialog.

#include "database/definition/db_definition.h"
#include "platform/kdb/kdb_schema.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace kivo::dsi {
class ForeignTable;
}

namespace kivo::database {

// Whether the file at `path` is a Paradox table: it is not an SQLite file and a Paradox
// table's header says so (what it holds is checked when it is converted).
bool IsParadoxTable(const QString& path);

// The name a Paradox file of the table is kept under: "Stations.db" -> "Stations.paradox.db".
QString ParadoxKeptName(const QString& paradoxFile);

// The table the rows go to: "UNIQUE" (the Paradox table's own numbers kept, as an integer the
// table numbers new rows after) and every other field with its type; the definition's index
// lists whose fields all exist. Fields that cannot be kept are named in *notes.
kdb::TableSchema ParadoxConversionSchema(const dsi::ForeignTable& source, const TDBDefinition* definition,
                                         QStringList* notes);

struct TParadoxConversionResult {
    bool converted = false;
    bool cancelled = false;
    QString error;         // for the user, when neither converted nor cancelled
    qint64 rows = 0;       // rows written
    QStringList keptFiles; // the Paradox files' new names
    QStringList notes;     // what the reader skipped or guessed, fields not kept
};

struct TParadoxConversionProgress {
    // Called from the converting thread: rows done of `total`.
    std::function<void(qint64 done, qint64 total)> position;
    // Set from any thread to stop; the folder is then left as it was.
    const std::atomic_bool* cancel = nullptr;
    // Renames a file (QFile::rename when not set; a test gives one that fails).
    std::function<bool(const QString& from, const QString& to)> rename;
};

// Converts the Paradox table at `tablePath` (its definition, when there is one, gives the
// indices). Holds the table alone while it works: a window that shows it refuses it.
TParadoxConversionResult ConvertParadoxTable(const QString& tablePath, const TDBDefinition* definition,
                                             const TParadoxConversionProgress& progress = {});

} // namespace kivo::database
