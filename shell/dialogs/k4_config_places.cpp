/*
 * Presents the places table to the Properties grid as a flat four-column model and writes each
 * accepted edit straight back to the table by record number. Rows are the table's own rows in the
 * table's order. Edits and appends announce a layout change or a reset, because the table may move
 * a row. The sorted-column mark is kept only in the model, so that the header can paint it.
 */
#include "shell/dialogs/k4_config_places.h"

#include <QBrush>
#include <QColor>

namespace kivo::shell {

namespace {

// Indexed by the Column enum, so the titles follow its order.
const char* const kTitles[TConfigPlacesModel::ColumnCount] = {"Location", "Country", "Lat", "Lon"};

} // namespace

TConfigPlacesModel::TConfigPlacesModel(TPlacesTable& table, QObject* parent)
    : QAbstractTableModel(parent)
    , table_(table)
{
}

int TConfigPlacesModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: no item has children.
    return parent.isValid() ? 0 : table_.size();
}

int TConfigPlacesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TConfigPlacesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= table_.size())
        return {};
    const TPlacesTable::Row& r = table_.row(index.row());
    // Alignment is answered before the role filter, so both Lat and Lon, colLat and after, are
    // right-aligned.
    if (role == Qt::TextAlignmentRole && index.column() >= colLat)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case colLocation:
        return r.Location;
    case colCountry:
        return r.Country;
    case colLat:
        return r.Lat;
    case colLon:
        return r.Lon;
    default:
        return {};
    }
}

bool TConfigPlacesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() >= table_.size())
        return false;
    // Works on a copy, so a refused value leaves the table unchanged.
    TPlacesTable::Row r = table_.row(index.row());
    bool ok = true;
    switch (index.column()) {
    case colLocation:
        r.Location = value.toString().trimmed();
        // A name that is empty after trimming is refused.
        ok = !r.Location.isEmpty();
        break;
    case colCountry:
        r.Country = value.toString().trimmed();
        break;
    case colLat:
        // Example: "  45 " trims to 45 and is kept; "95" or "abc" is refused.
        r.Lat = value.toString().trimmed().toInt(&ok);
        ok = ok && r.Lat >= -90 && r.Lat <= 90;
        break;
    case colLon:
        r.Lon = value.toString().trimmed().toInt(&ok);
        ok = ok && r.Lon >= -180 && r.Lon <= 180;
        break;
    default:
        return false;
    }
    if (!ok)
        return false;
    // A new name moves the row to its sorted place.
    emit layoutAboutToBeChanged();
    // Updated by record number with all four fields, the unchanged ones included.
    table_.Update(r.recid, r.Location, r.Country, r.Lat, r.Lon);
    emit layoutChanged();
    return true;
}

Qt::ItemFlags TConfigPlacesModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable : Qt::NoItemFlags;
}

QVariant TConfigPlacesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(kTitles[section]);
    // Only the sorted column's title gets a background; every other role returns nothing, so the
    // style's default stands.
    if (role == Qt::BackgroundRole && section == sortedColumn_)
        return QBrush(QColor(0xC0, 0xC0, 0xC0));
    return {};
}

void TConfigPlacesModel::setSortedColumn(int column)
{
    // An out-of-range column or the same column is ignored, so the header repaints only on a real
    // change.
    if (column < 0 || column >= ColumnCount || column == sortedColumn_)
        return;
    sortedColumn_ = column;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

int TConfigPlacesModel::AppendPlace()
{
    // A reset rather than an insert, since the table decides where the new row goes; the row is
    // found afterwards from its record number.
    beginResetModel();
    const int recid = table_.Append(QStringLiteral("New Location"), QString(), 0, 0);
    endResetModel();
    return table_.indexOf(recid);
}

bool TConfigPlacesModel::RemoveRow(int row)
{
    if (row < 0 || row >= table_.size())
        return false;
    beginRemoveRows({}, row, row);
    // Removal goes by the row's record number, not by its index.
    table_.Remove(table_.row(row).recid);
    endRemoveRows();
    return true;
}

} // namespace kivo::shell

#include "moc_k4_config_places.cpp"
