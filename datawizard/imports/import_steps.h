#pragma once

// The steps the imports of foreign station lists share: the new table and its removal when an
// import does not finish, its fields with the labels the definition shows, the definition built
// from those fields, the mode table of the definition, renumbering "UNIQUE" in the order of a
// few fields, and the secondary indexes built at the end.

#include "database/definition/db_definition.h"
#include "datawizard/imports/import_run.h"
#include "platform/kdb/kdb_table.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace kivo::dsi {

using database::TDBDefinition;

// A field of an imported table: what the table layer needs, and the label the definition
// shows for it.
struct TImportField {
    QString name;
    kdb::FieldType type = kdb::FieldType::String;
    int size = 0;          // characters, for text fields
    bool required = false;
    QString label;
};

// The table of `fields` ("UNIQUE" first), with no secondary index yet.
kdb::TableSchema ImportSchema(const QList<TImportField>& fields);

// The definition of an imported table: one entry per field in table order with its name, its
// label as the display name, its type, its size as the width and its required flag, fixed,
// displayed and selected, no role; a pick list for the fields named in `pickLists`.
TDBDefinition DefinitionFromFields(const QList<TImportField>& fields, const QStringList& pickLists);

// Gives the entry of the field `name` the role `role` and the role its stored form `format`
// (-1: none). The role follows the entry when the definition is compacted and written.
void SetRole(TDBDefinition& definition, const QString& name, int role, int format = -1);

// Fills the definition's mode entries from the first one with `names` in order, each with the
// code `codeOf` gives it; the entries after the last name are cleared. The table has 20 entries:
// the names that do not fit are not written and are given back, for the user.
QStringList FillModeEntries(TDBDefinition& definition, const QStringList& names,
    const std::function<std::uint8_t(const QString& name)>& codeOf);

// Adds `line` to what the import skipped; after kMaxSkippedLines lines one more says that
// further lines are not listed, and the rest are left out (the counts stay exact).
constexpr int kMaxSkippedLines = 1000;
void NoteSkipped(TImportResult& result, const QString& line);

// The fields of the row an import is appending, by name, and the notes on what it had to
// change in that row ("Row 12: STATION \"...\" cut to 36 characters").
class TRowFields {
public:
    TRowFields(kdb::Table& table, TImportResult& result);

    // The row the next notes are about ("Row 12", "Station 3").
    void setRow(const QString& label) { row_ = label; }
    // Adds "<row>: <what>" to what the import skipped.
    void note(const QString& what);
    // The field `name` of the table (which the import made, so every name it asks for is there).
    kdb::Field at(const QString& name);
    // Sets the text field `name`, cut to the field's size with a note; gives the text written.
    QString setText(const QString& name, QString text);

private:
    kdb::Table& table_;
    TImportResult& result_;
    QHash<QString, int> fields_;
    QString row_;
};

// How a step ended: done, stopped by the user, or stopped by an error of the table layer.
struct TStepEnd {
    bool cancelled = false;
    QString error;
    bool done() const { return !cancelled && error.isEmpty(); }
};

// Gives "UNIQUE" the values 1, 2, 3 ... in the order of `orderFields` (rows that tie keep
// their old order), through the temporary index "Temp". The new numbers never meet an old one:
// the rows are copied in the new order into a fresh table that then replaces the table's file,
// so on an error or a cancel the table keeps its old numbers. Afterwards the table is open
// again for writing, in its primary order, without "Temp". The table must be open for writing,
// not in a transaction, and not open elsewhere.
TStepEnd RenumberUnique(kdb::Table& table, const QStringList& orderFields, TImportProgress& progress);

// Adds one secondary index per item of `fieldLists` ("FREQ;START;STATION"), named after its
// first field, moving the bar one step per index. Raises kdb::DatabaseError for an index the
// table cannot have; gives false when cancelled (the indexes added so far stay).
bool BuildIndices(kdb::Table& table, const QStringList& fieldLists, TImportProgress& progress);

// The new table of an import. It is built under a hidden working name beside the target
// (ImportWorkingPath) and takes the target's name, replacing a database there with its old view
// state and columns files, only in finish(): until then a cancelled or failed import (discard(),
// or the destructor) removes the working table and leaves whatever was at the target as it was.
// The name a new table is built under beside `target`: hidden, and never a name the user picks.
QString ImportWorkingPath(const QString& target);

class TImportTarget {
public:
    explicit TImportTarget(QString tablePath);
    ~TImportTarget();
    TImportTarget(const TImportTarget&) = delete;
    TImportTarget& operator=(const TImportTarget&) = delete;

    // Creates the working table and opens it for writing. Raises kdb::DatabaseError.
    kdb::Table& create(const kdb::TableSchema& schema);
    kdb::Table& table();
    // Closes the table, gives it the target's name and writes `definition` (compacted in
    // place) beside it. Raises kivo::OperationError when a database window has the target
    // open, kivo::InOutError when the target cannot be replaced or the definition cannot be
    // written (no table is then left without its definition; the target stays as it was).
    void finish(TDBDefinition& definition);
    // Closes and removes the working table.
    void discard();

private:
    QString path_;
    QString working_;
    std::unique_ptr<kdb::Table> table_;
    bool created_ = false;
    bool finished_ = false;
};

} // namespace kivo::dsi
