#pragma once

// The rows an export writes, read from a table as display texts: either every row the table
// shows, in its order and through its filter, or the rows of a list of keys in the list's order
// (the rows a user selected, in the order selected). Reading never moves the table's cursor:
// the table's rows are read by record number, and the listed rows through a read-only
// connection of the source's own. Dates and times read as the export writes them: "M/d/yyyy",
// "h:mm AMPM" and "h:mm AMPM M/d/yyyy".

#include "database/export/export_writer.h"
#include "platform/kdb/kdb_table.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace kivo::database {

struct TExportField {
    QString name;    // the table's field
    QString caption; // the header's text; the field's name when empty
};

class TTableExportSource {
public:
    // Every row `table` shows. Raises kdb::DatabaseError (FieldNotFound) for a field the table
    // does not have.
    TTableExportSource(const kdb::Table& table, const QList<TExportField>& fields);
    // The rows of `keys`, in that order; a key whose row is gone is left out. Opens the table's
    // file a second time, read-only.
    TTableExportSource(const kdb::Table& table, const QList<TExportField>& fields,
                       const QList<kdb::Bookmark>& keys);
    ~TTableExportSource();

    QList<TExportColumn> columns() const;
    int rowCount() const;
    // Up to `count` rows from row `first` (from 0), one text per field.
    QList<QStringList> rows(int first, int count);

private:
    QStringList texts(const kdb::Row& row) const;

    const kdb::Table& table_;
    std::unique_ptr<kdb::Table> keyed_;
    QList<kdb::Bookmark> keys_;
    bool byKeys_ = false;
    QList<int> fieldIndexes_;
    QList<kdb::FieldDef> defs_;
    QList<TExportColumn> columns_;
};

// The display text of one stored value, as the export writes it.
QString ExportText(kdb::FieldType type, const QVariant& natural);

} // namespace kivo::database
