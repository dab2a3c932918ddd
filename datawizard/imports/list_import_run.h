#pragma once

// The run every import of the wizard goes through: the new table created under a working name,
// the rows copied into it in one transaction, "UNIQUE" renumbered, the secondary indices built
// and the definition written beside it as the table takes the target's name. A cancel or an
// error on the way removes the working table again and leaves whatever was at the target as
// it was, so no database is left half made or without its definition, and a database open in
// a window is never replaced (TImportTarget). What was left out is listed in the result (a
// bounded number of lines, the counts in full).
//
// The run reports its steps on the progress memo; the error or the counts at the end are for
// the caller to show (the wizard's progress page does).

#include "database/definition/db_definition.h"
#include "datawizard/imports/import_run.h"
#include "datawizard/imports/import_steps.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace kivo::dsi {

// What an import makes, step by step.
struct TImportPlan {
    kdb::TableSchema schema;   // the new table
    // Appends and posts the rows; false when cancelled. Raises to stop the import.
    std::function<bool(kdb::Table& table)> copy;
    QStringList order;         // "UNIQUE" renumbered in the order of these fields; empty: kept
    QStringList indices;       // indices built after the copy ("FREQ;START;STATION"); may be empty
    // The definition written beside the table, once the rows and indices are in.
    std::function<TDBDefinition()> definition;
    TDBDefinition* written = nullptr;  // optional: the definition as written (compacted)
};

class TListImportRun {
public:
    TListImportRun(const TImportRequest& request, TImportProgress& progress, TImportResult& result);

    // Fills the result in for an import that cannot start; nothing was created.
    TImportResult fail(const QString& error);
    // A source row that gives no row, and why ("line 12: ...").
    void skip(const QString& reason);
    // A value left out or changed in a row that was written.
    void note(const QString& line);
    // The mode names for the definition's mode table, in order, and the code of each name.
    void setModes(const QStringList& names, std::function<std::uint8_t(const QString&)> codeOf);

    // Runs `plan` into the request's target: the steps above, in order.
    TImportResult run(const TImportPlan& plan);

    // The run for a table of `fields`: `copy` gets the fields of the row being appended; the
    // definition is made from the fields with pick lists for `pickLists`, completed by
    // `define` and the modes.
    TImportResult execute(const QList<TImportField>& fields,
        const std::function<bool(kdb::Table& table, TRowFields& row)>& copy,
        const QStringList& order, const QStringList& indices,
        const std::function<void(database::TDBDefinition& definition)>& define,
        const QStringList& pickLists);

private:
    TImportResult cancelled();
    TImportResult failed(const QString& error);

    const TImportRequest& request_;
    TImportProgress& progress_;
    TImportResult& result_;
    QStringList modes_;
    std::function<std::uint8_t(const QString&)> codeOf_;
};

} // namespace kivo::dsi
