/*
 * Serves a kdb::Table to Qt views through a page cache. rowAt maps a view row to a page, reads
 * kPageSize rows the first time that page is asked for, and drops the page read longest ago once
 * kMaxPages are held. The row count is read once and kept. reload, run on the table's dataReset,
 * clears the count and the pages inside a model reset. Columns map view columns to table fields;
 * data formats each cell by its column, and headerData marks the sorted column.
 */
#include "database/window/db_table_model.h"

#include <QApplication>
#include <QBrush>
#include <QLocale>
#include <QPalette>

namespace kivo::database {

TDBTableModel::TDBTableModel(kdb::Table& table, QObject* parent)
    : QAbstractTableModel(parent)
    , table_(table)
{
    // Cached pages and the count would otherwise outlive a change to the table's rows.
    connect(&table_, &kdb::Table::dataReset, this, &TDBTableModel::reload);
}

void TDBTableModel::setColumns(const QList<Column>& columns)
{
    // A reset, not a column insert, because the number and meaning of every column may change.
    beginResetModel();
    columns_ = columns;
    endResetModel();
}

int TDBTableModel::columnOfField(int field) const
{
    for (int c = 0; c < columns_.size(); ++c) {
        if (columns_[c].field == field)
            return c;
    }
    return -1;
}

int TDBTableModel::columnOfField(const QString& name) const
{
    return table_.isOpen() ? columnOfField(table_.fieldIndex(name)) : -1;
}

QString TDBTableModel::fieldName(int column) const
{
    if (column < 0 || column >= columns_.size() || !table_.isOpen())
        return {};
    // An index past the field defs gives a default-constructed def, whose name is returned.
    return table_.fieldDefs().value(columns_[column].field).name;
}

void TDBTableModel::reload()
{
    beginResetModel();
    rowCount_ = -1;
    pages_.clear();
    pageOrder_.clear();
    pagesRead_ = 0;
    endResetModel();
}

int TDBTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !table_.isOpen())
        return 0;
    // -1 means the count has not been read since the last reload.
    if (rowCount_ < 0)
        rowCount_ = table_.recordCount();
    return rowCount_;
}

int TDBTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

const kdb::Row* TDBTableModel::rowAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    // Example: row 450 is page 2, read as table rows 401 to 600 (the table counts from 1), and
    // `at` is 50.
    const int page = row / kPageSize;
    auto it = pages_.find(page);
    if (it == pages_.end()) {
        // Eviction follows the order the pages were read, not their last use, so a page in heavy
        // use can still be dropped and read again.
        if (pageOrder_.size() >= kMaxPages)
            pages_.remove(pageOrder_.takeFirst());
        it = pages_.insert(page, table_.rows(page * kPageSize + 1, kPageSize));
        pageOrder_ << page;
        ++pagesRead_;
    }
    const int at = row - page * kPageSize;
    // A short last page yields null for rows past its end.
    return at < int(it->size()) ? &(*it)[at] : nullptr;
}

kdb::Bookmark TDBTableModel::keyOf(int row) const
{
    const kdb::Row* r = rowAt(row);
    return r ? r->key() : kdb::kNoBookmark;
}

QString TDBTableModel::textOf(int row, int field) const
{
    const kdb::Row* r = rowAt(row);
    return r && field >= 0 && field < r->fieldCount() ? r->asString(field) : QString();
}

// Searches only the pages already cached and reads nothing, so a key in an unread page gives -1.
int TDBTableModel::rowOfLoadedKey(kdb::Bookmark key) const
{
    for (auto it = pages_.cbegin(); it != pages_.cend(); ++it) {
        for (int i = 0; i < int(it->size()); ++i) {
            if ((*it)[i].key() == key)
                return it.key() * kPageSize + i;
        }
    }
    return -1;
}

void TDBTableModel::setSortedColumn(int column)
{
    sortedColumn_ = column;
    // Every title is refreshed because both the old and the new sort column change colour.
    if (!columns_.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, int(columns_.size()) - 1);
}

QVariant TDBTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= columns_.size())
        return {};
    const int field = columns_[index.column()].field;
    if (role == Qt::TextAlignmentRole) {
        // Numbers line up on the right.
        const kdb::FieldType type = table_.fieldDefs().value(field).type;
        const bool number = type == kdb::FieldType::Float || type == kdb::FieldType::Integer
            || type == kdb::FieldType::SmallInt || type == kdb::FieldType::Currency;
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const kdb::Row* r = rowAt(index.row());
    if (!r)
        return {};
    // Edit gets the stored value unformatted.
    if (role == Qt::EditRole)
        return r->value(field);
    const Column& c = columns_[index.column()];
    // Null values, and dates that do not convert or are invalid, fall through to the stored text.
    if (!r->isNull(field)) {
        if (!c.floatFormat.isEmpty())
            return FormatFieldFloat(c.floatFormat, r->asFloat(field), locale_);
        if (!c.dateFormat.isEmpty()) {
            const QVariant v = r->value(field);
            if (v.canConvert<QDate>() && v.toDate().isValid())
                return QLocale().toString(v.toDate(), c.dateFormat);
        }
    }
    return r->asString(field);
}

QVariant TDBTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // Row headers number the rows from 1.
        if (role == Qt::DisplayRole)
            return section + 1;
        return {};
    }
    if (section < 0 || section >= columns_.size())
        return {};
    if (role == Qt::DisplayRole)
        return columns_[section].title;
    // The sort column's title: grey with the highlight text colour; the others button face
    // with their own title colour (black unless the saved columns say otherwise).
    const bool sorted = section == sortedColumn_;
    if (role == Qt::BackgroundRole)
        return QBrush(sorted ? QColor(0x80, 0x80, 0x80) : QApplication::palette().color(QPalette::Button));
    if (role == Qt::ForegroundRole) {
        if (sorted)
            return QApplication::palette().color(QPalette::HighlightedText);
        return columns_[section].titleColor.isValid() ? columns_[section].titleColor : QColor(Qt::black);
    }
    return {};
}

} // namespace kivo::database

#include "moc_db_table_model.cpp"
