#pragma once

// Turning the working definition into a frequency database: the table file (through the table
// layer, "UNIQUE" first as a counter, then every selected field in entry order, one index per
// field with an index list, named after the field), its definition file (".K00") beside it,
// and the removal of the old view state and columns files when an existing database of that
// name is replaced.
//
// No text of the definition ever becomes SQL: the table layer checks every field and index
// name and quotes it; the definition is checked first (DefinitionProblems), so a definition
// that cannot be a table changes nothing on disk.
//
// Everything here may run on a worker thread; it touches no window and no shared state. The
// caller hands over a copy of its working definition and takes the compacted one back.

#include "database/definition/db_definition.h"
#include "platform/kdb/kdb_schema.h"
#include "platform/kdb/table_use_lock.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kivo::dsi {

using database::TDBDefinition;

// Called as the creation goes on: `done` of `total` steps, and a line for the progress list.
using TProgressFn = std::function<void(int done, int total, const QString& line)>;

// The table a definition describes: "UNIQUE" as a counter, then one field per selected entry
// (name, type, width for text, required), and one index per selected entry with an index
// list, named after the entry (names and fields trimmed).
kdb::TableSchema SchemaOf(const TDBDefinition& definition);

// The compacted definition: the selected entries moved to the front in entry order, the rest
// zero-filled, the role slots pointing at the entries' new places (all others -1), the stored
// forms, modes and flags kept, SelectedCount the number of entries.
TDBDefinition CompactDefinition(const TDBDefinition& definition);

// The definition file of the table at `tablePath`: the existing one whatever the case of its
// extension, else the name with ".K00".
QString DefinitionFileOf(const QString& tablePath);

// Compacts `definition` in place and writes it to the definition file of `tablePath`. Raises
// kivo::InOutError when the file cannot be written.
void WriteDefinitionFile(TDBDefinition& definition, const QString& tablePath);

// Whether a database exists at `tablePath` (the table file itself); the wizard asks before it
// replaces one.
bool DatabaseExists(const QString& tablePath);
// "Erase Existing <path>?"
QString EraseExistingQuestion(const QString& tablePath);

// A database window of this user has the table at `tablePath` open (kdb::TableUseLock): the
// wizard then neither erases nor replaces it.
bool DatabaseInUse(const QString& tablePath);
// What the wizard says then, naming the database.
QString DatabaseInUseMessage(const QString& tablePath);
// Takes `lock` on `tablePath` for its replacement, held until the lock goes; raises
// kivo::OperationError (DatabaseInUseMessage) when a window has the table open.
void HoldForReplacement(kdb::TableUseLock& lock, const QString& tablePath);

// Removes the view state (".K20") and the columns file (".col") of `tablePath`, whatever the
// case of their extensions: they describe the fields of a table that was replaced. Gives the
// files removed; raises kivo::InOutError for one that exists and cannot be removed.
QStringList RemoveStaleSideFiles(const QString& tablePath);

// A new folder beside `tablePath` (hidden, named after the table) in which its replacement is
// made; raises kivo::InOutError, saying why, when it cannot be made.
QString MakeReplacementFolder(const QString& tablePath);

// Puts the whole table `builtTable` and its definition file `builtDefinition` (both in a
// folder from MakeReplacementFolder) in place of the database at `tablePath`, by renames
// only: the old table with its write-ahead files, definition, view state and columns files go
// into that folder (the caller removes it), the new ones take their names (the definition the
// letter case of the old one's extension). The old definition is kept as "<name>.bak" when it
// differs. When a rename fails, every file is put back and kivo::InOutError says why.
void PutDatabaseInPlace(const QString& builtTable, const QString& builtDefinition, const QString& tablePath);

// Creates the database at `tablePath` from `definition`, replacing a database of that name:
//   1. checks the definition (kivo::OperationError listing every problem; nothing is changed),
//      makes the folder when it is missing (kivo::InOutError) and holds the table alone
//      (kivo::OperationError when a window has it open; nothing is changed);
//   2. creates the new table with its indexes beside the old one, under a name of its own
//      (kdb::DatabaseError from the table layer, kivo::InOutError);
//   3. writes its definition file beside it (kivo::InOutError);
//   4. puts both in place of the old database, whose view state and columns files go with it
//      (PutDatabaseInPlace).
// A failure at any step leaves the old database as it was (table, definition, view state and
// columns) and nothing of the new one; `definition` is compacted only when the creation
// succeeded. `progress` (may be empty) is called before each step and once at the end.
void CreateDatabaseTable(TDBDefinition& definition, const QString& tablePath, const TProgressFn& progress = {});

} // namespace kivo::dsi
