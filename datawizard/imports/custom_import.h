#pragma once

// The custom import: any dBase or Paradox table becomes a new frequency database. The source's
// fields become the working definition (the user then keeps, renames and retypes them on the
// wizard's editor pages), the distinct values of its mode field fill the mode page, and the copy
// writes every row that the ignore rule lets through.
//
// Each definition entry remembers the source field it was made from (TSourceFieldMap), so a
// field the user renamed still receives its values; an entry made by the user (a blank entry
// given a name) takes the source field of the same name, if there is one.
//
// No widgets: the wizard shows what these give, the copy runs on a worker thread and reports
// through TImportProgress.

#include "database/definition/db_definition.h"
#include "datawizard/core/dsi_definitions.h"
#include "datawizard/imports/import_run.h"
#include "datawizard/sources/foreign_table.h"

#include <QString>
#include <QStringList>

#include <array>

namespace kivo::dsi {

using database::kDefinitionFieldCount;

// The source field (by name) each of the 49 definition entries was made from; empty for an entry
// that no source field made.
using TSourceFieldMap = std::array<QString, kDefinitionFieldCount>;

// Swaps the source fields of two entries, as the field page swaps the entries themselves.
void SwapSourceFields(TSourceFieldMap& map, int a, int b);

struct TSourceDefinition {
    TDBDefinition definition;  // 49 entries: the source's fields first, then blanks "Custom<n>"
    TSourceFieldMap sourceFields;
    QStringList ignoreFields;  // the names the ignore rule may look in ("in Field named: ")
    QStringList notes;         // what did not fit: fields beyond 49, types shown differently
};

// The working definition made from `source`'s fields, in order, "UNIQUE" left out: each field
// selected and displayed, its name (and display name) cut to 32 characters, its type in the
// table layer's codes, a text field's width, and as index the source's key when the field
// leads it. Only 49 fields fit; the rest are named in `notes`.
TSourceDefinition DefinitionFromSource(const ForeignTable& source);

// A value of a source field as the user sees it in the sample grid, and as the ignore rule and
// the mode list compare it.
QString SourceValueText(const QVariant& value);

// The distinct non-empty texts of the source field `fieldName`, sorted without duplicates, read
// from the first row (the bar follows the rows; a cancel ends the read early and gives what was
// read). Empty for a field the source does not have.
QStringList ReadSourceModes(ForeignTable& source, const QString& fieldName, TImportProgress& progress);

// Rows whose value (as text) in `field` contains `text` (letter case counts) are not copied. An
// empty text or field never matches.
struct TIgnoreRule {
    bool enabled = false;
    QString text;
    QString field;
};

struct TCustomImport {
    TDBDefinition definition;  // the working definition (modes and roles as the pages left them)
    TSourceFieldMap sourceFields;
    TIgnoreRule ignore;
};

// Creates the new database at request.targetPath from `job.definition` and copies the rows of
// request.sourcePath. The database is made beside its target under a working name and takes
// its place, with its definition file, only when every row is copied; a cancel or a failure
// (a value that does not fit its field, a file error) removes it, and a database that was at
// the target stays as it was. `definitionOut` (optional) receives the definition as written.
TImportResult ImportCustomTable(const TImportRequest& request, const TCustomImport& job, TImportProgress& progress,
                                TDBDefinition* definitionOut = nullptr);

} // namespace kivo::dsi
