#pragma once

// The run of an import that copies a foreign station list into a new table with a fixed field
// list: the table created, the rows written, "UNIQUE" renumbered, the indices built and the
// definition written; a cancel or an error on the way removes the table again, so no database
// is left half made or without its definition. What was left out is listed in the result
// (a bounded number of lines, the counts in full).

#include "database/definition/db_definition.h"
#include "datawizard/imports/import_run.h"
#include "datawizard/imports/import_steps.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace kivo::dsi {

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

    // The table of `fields` is created; `copy` appends and posts the rows (false: cancelled),
    // all as one transaction; then "UNIQUE" is renumbered 1, 2, 3 ... in the order of `order`,
    // the indices of `indices` are built, and the definition from the fields with pick lists
    // for `pickLists`, completed by `define` and the modes, is written beside the table.
    TImportResult execute(const QList<TImportField>& fields,
        const std::function<bool(kdb::Table& table, TRowFields& row)>& copy,
        const QStringList& order, const QStringList& indices,
        const std::function<void(database::TDBDefinition& definition)>& define,
        const QStringList& pickLists);

private:
    TImportResult cancelled();

    const TImportRequest& request_;
    TImportProgress& progress_;
    TImportResult& result_;
    QStringList modes_;
    std::function<std::uint8_t(const QString&)> codeOf_;
};

} // namespace kivo::dsi
