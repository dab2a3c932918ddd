#pragma once

// The places table as the Properties dialog's grid edits it: columns "Location", "Country",
// "Lat" and "Lon", every edit written to the table at once. A latitude outside -90 .. 90 or a
// longitude outside -180 .. 180 is refused, since the places file keeps none (a file with one
// would be refused whole at the next start). Rows stay where the table sorts them; the grid
// sorts its own view by the column whose title was clicked.

#include "shell/config/k4_places.h"

#include <QAbstractTableModel>

namespace kivo::shell {

class TConfigPlacesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { colLocation = 0, colCountry, colLat, colLon, ColumnCount };

    explicit TConfigPlacesModel(TPlacesTable& table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The sorted column's title is silver, the others the button face.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The column the view is sorted by (its title turns silver).
    void setSortedColumn(int column);
    int sortedColumn() const { return sortedColumn_; }

    // A new place ("New Location", 0, 0); its row.
    int AppendPlace();
    // Removes the place of a row; false when there is none.
    bool RemoveRow(int row);
    // The row of a record number, or -1.
    int rowOf(int recid) const { return table_.indexOf(recid); }
    int recidAt(int row) const { return table_.row(row).recid; }

private:
    TPlacesTable& table_;
    int sortedColumn_ = colLocation;
};

} // namespace kivo::shell
