#pragma once

// The rows of a database table as a Qt model: one row per row that the table's order and filter
// show, one column per field the grid shows. Rows are read from the table a page at a time as
// the view asks for them, so a table of any size opens at once; the pages read are kept until
// the table's rows change.

#include "database/definition/db_role_formats.h"
#include "platform/kdb/kdb_table.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QList>

#include <vector>

namespace kivo::database {

class TDBTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPageSize = 200;
    static constexpr int kMaxPages = 64;

    struct Column {
        int field = -1;      // the table's field index
        QString title;
        QColor titleColor;   // invalid: the grid's own
        QString floatFormat; // a float field's display format ("#,###,###.0"), or none
        QString dateFormat;  // a date field's display format, or none
    };

    explicit TDBTableModel(kdb::Table& table, QObject* parent = nullptr);

    void setColumns(const QList<Column>& columns);
    const QList<Column>& columns() const { return columns_; }
    // The column showing table field `field`, or -1.
    int columnOfField(int field) const;
    int columnOfField(const QString& name) const;
    QString fieldName(int column) const;

    // The "UNIQUE" value of `row` (kdb::kNoBookmark when out of range).
    kdb::Bookmark keyOf(int row) const;
    // The text of table field `field` in `row` as stored (not as shown); empty out of range.
    QString textOf(int row, int field) const;
    // The shown row of `key`, among the rows read so far; -1 when none of them is.
    int rowOfLoadedKey(kdb::Bookmark key) const;

    // The separators the display formats use.
    void setLocale(const TRoleLocale& locale) { locale_ = locale; }
    // The column whose title is marked as the sort column (grey, highlight text), or -1.
    void setSortedColumn(int column);
    int sortedColumn() const { return sortedColumn_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Drops the pages read and the count (the table's rows changed as a whole).
    void reload();
    // How many pages were read from the table since the last reload (for the tests).
    int pagesRead() const { return pagesRead_; }

private:
    const kdb::Row* rowAt(int row) const;

    kdb::Table& table_;
    QList<Column> columns_;
    TRoleLocale locale_;
    int sortedColumn_ = -1;
    mutable int rowCount_ = -1;
    mutable QHash<int, std::vector<kdb::Row>> pages_;
    mutable QList<int> pageOrder_;
    mutable int pagesRead_ = 0;
};

} // namespace kivo::database
