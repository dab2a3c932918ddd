#pragma once

// The run of an import that copies a foreign station list into a new table with a fixed field
// list: the table created, the rows written (texts cut to their fields), "UNIQUE" renumbered,
// the indices built and the definition written; a cancel or an error on the way removes the
// table again, so no database is left half made or without its definition. What was left out
// is listed in the result, a bounded number of lines with the full counts.

#include "database/definition/db_definition.h"
#include "datawizard/imports/import_run.h"
#include "datawizard/imports/import_steps.h"
#include "platform/kdb/kdb_schema.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <vector>

namespace kivo::dsi {

// Gathers the rows of the new table: each row begun, its fields set by name, then kept. A text
// is trimmed, cut to its field when longer (and counted), and kept as empty when blank, as
// the table stores it. The rows are written once they are all read, sorted, so that
// "UNIQUE" numbers them in the table's own order of a few fields.
class TListRowWriter {
public:
    explicit TListRowWriter(const QList<kdb::FieldDef>& fields);

    void begin();
    void setText(const QString& field, const QString& text);
    void setFloat(const QString& field, double value);
    void setValue(const QString& field, const QVariant& value);  // a null value leaves it empty
    // The text the current row holds in `field`.
    QString text(const QString& field) const;
    void post();

    qint64 rowCount() const { return qint64(rows_.size()); }
    qint64 valuesCut() const { return cut_; }

    // The rows kept, in the order of `orderFields` as the table orders them (numbers by value,
    // texts without regard to the case of A-Z, empty values first); rows that tie stay in the
    // order they were kept.
    std::vector<QVariantList> takeSorted(const QStringList& orderFields);

private:
    int column(const QString& field) const;

    QList<kdb::FieldDef> fields_;
    QHash<QString, int> columns_;
    QVariantList current_;
    std::vector<QVariantList> rows_;
    qint64 cut_ = 0;
};

class TListImportRun {
public:
    // The most lines of skipped rows and values a result lists; the counts go on.
    static constexpr int kMaxListedLines = 200;

    TListImportRun(const TImportRequest& request, TImportProgress& progress, TImportResult& result);

    // Fills the result in for an import that cannot start; nothing was created.
    TImportResult fail(const QString& error);
    // A source row that gives no row, and why ("line 12: ...").
    void skip(const QString& reason);
    // A value left out or changed in a row that was written.
    void note(const QString& line);
    // The mode names for the definition's mode table, in order, and the code of each name.
    void setModes(const QStringList& names, std::function<std::uint8_t(const QString&)> codeOf);

    // The table of `fields` is created; `copy` gathers the rows (false: cancelled), which are
    // written as one transaction in the order of `order` and numbered 1, 2, 3 ... in it; then
    // the indices of `indices` are built and the definition from the fields with pick lists for
    // `pickLists`, completed by `define` and the modes, is written beside the table.
    TImportResult execute(const QList<TImportField>& fields,
        const std::function<bool(TListRowWriter& writer)>& copy,
        const QStringList& order, const QStringList& indices,
        const std::function<void(database::TDBDefinition& definition)>& define,
        const QStringList& pickLists);

private:
    void list(const QString& line);
    TImportResult cancelled();

    const TImportRequest& request_;
    TImportProgress& progress_;
    TImportResult& result_;
    QStringList modes_;
    std::function<std::uint8_t(const QString&)> codeOf_;
    qint64 unlisted_ = 0;
};

} // namespace kivo::dsi
