#pragma once

// TMatrixSelect: the custom beacon matrix, one row per beacon with a box for the beacon and
// one for each band it is heard on. Each box carries its tag (the property "tag") and is named
// after it ("ck10", "ck110").

#include "propagation/beaconwin/matrix_map.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <span>

class QCheckBox;
class QPushButton;

namespace kivo::propagation {

using TBeaconMatrix = std::array<std::uint8_t, kMatrixSize>;

class TMatrixSelect : public QDialog {
    Q_OBJECT
public:
    TMatrixSelect(QWidget* owner, bool scheduled, const TBeaconTable& beacons);

    // Checks the boxes from the 108 bytes; a byte other than 0 checks its box.
    void SetMatrix(const TBeaconMatrix& matrix);
    TBeaconMatrix Matrix() const;

    // The box of a tag, or null.
    QCheckBox* boxOfTag(int tag) const;
    QCheckBox* box(int beacon, int column) const { return boxes_[MatrixIndex(beacon, column)]; }

    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    std::array<QCheckBox*, kMatrixSize> boxes_{};
};

} // namespace kivo::propagation
