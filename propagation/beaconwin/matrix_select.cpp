/*
 * Builds the matrix dialog as a grid: a header row, then one row per beacon, with its captioned
 * row box in column 0 and an uncaptioned box for each band. Every box is named and tagged with
 * MatrixTag and enabled by MatrixBoxEnabled. boxes_ holds the boxes in MatrixIndex order, so
 * SetMatrix and Matrix walk the bytes and the boxes in the same order.
 */
#include "propagation/beaconwin/matrix_select.h"

#include "propagation/beaconwin/beacon_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kivo::propagation {

TMatrixSelect::TMatrixSelect(QWidget* owner, bool scheduled, const TBeaconTable& beacons)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("MatrixSelect"));
    setWindowTitle(scheduled ? QStringLiteral("Edit Scheduled Custom Beacon Matrix")
                             : QStringLiteral("Edit Custom Beacon Matrix"));

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(2);
    auto* headBeacons = new QLabel(QStringLiteral("Beacons"), this);
    headBeacons->setObjectName(QStringLiteral("lblBeacons"));
    // The spaces in the header place each band over its column. The label spans the
    // kBeaconBandCount columns that start at column 1.
    auto* headBands = new QLabel(QStringLiteral("20      17       15       12        10"), this);
    headBands->setObjectName(QStringLiteral("lblBands"));
    grid->addWidget(headBeacons, 0, 0);
    grid->addWidget(headBands, 0, 1, 1, kBeaconBandCount);

    for (int i = 0; i < kBeaconCount; ++i) {
        for (int c = 0; c < kMatrixColumns; ++c) {
            const int tag = MatrixTag(i, c);
            auto* box = new QCheckBox(c == 0 ? QString::fromLatin1(kMatrixRowCaptions[i]) : QString(), this);
            box->setObjectName(QStringLiteral("ck%1").arg(tag));
            box->setProperty("tag", tag);
            box->setEnabled(MatrixBoxEnabled(beacons[i], c));
            boxes_[MatrixIndex(i, c)] = box;
            // Grid row i + 1, because row 0 holds the headers.
            grid->addWidget(box, i + 1, c);
        }
    }
    layout->addLayout(grid);

    layout->addLayout(OkCancelRow(this, btnOk, btnCancel));
}

void TMatrixSelect::SetMatrix(const TBeaconMatrix& matrix)
{
    for (int i = 0; i < kMatrixSize; ++i)
        boxes_[i]->setChecked(matrix[i] != 0);
}

TBeaconMatrix TMatrixSelect::Matrix() const
{
    TBeaconMatrix matrix{};
    for (int i = 0; i < kMatrixSize; ++i)
        matrix[i] = boxes_[i]->isChecked() ? 1 : 0;
    return matrix;
}

QCheckBox* TMatrixSelect::boxOfTag(int tag) const
{
    const std::optional<TMatrixCell> cell = MatrixCellOfTag(tag);
    // A tag that names no cell gives null, not a box.
    return cell ? box(cell->beacon, cell->column) : nullptr;
}

} // namespace kivo::propagation

#include "moc_matrix_select.cpp"
