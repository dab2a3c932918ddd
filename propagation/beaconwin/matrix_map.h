#pragma once

// The custom beacon matrix as its dialog shows it: one row per beacon, a box for the beacon
// itself and one for each of its five bands. Each box carries a tag that names its cell, and
// each cell is one byte of the 108-byte matrix of the beacon settings.

#include "propagation/beacons/beacon_records.h"

#include <QString>

#include <array>
#include <optional>

namespace kivo::propagation {

// The rows' captions, in the network's order (the beacon's place and call).
extern const std::array<const char*, kBeaconCount> kMatrixRowCaptions;

// The tag of the box of beacon `beacon` (0..17), column `column` (0 the beacon's row box,
// 1..5 a band): 10 + beacon + 100 * column, so the row boxes carry 10..27 and the band boxes
// 110..127, 210..227 and so on.
constexpr int MatrixTag(int beacon, int column) { return 10 + beacon + 100 * column; }

struct TMatrixCell {
    int beacon = 0;
    int column = 0;
    friend bool operator==(const TMatrixCell&, const TMatrixCell&) = default;
};

// The cell a tag names, or nothing for a tag no box carries.
std::optional<TMatrixCell> MatrixCellOfTag(int tag);

// Whether the box of `cell` can be checked: a beacon's row box when the beacon is active, a
// band box when the beacon is active and heard on that band.
bool MatrixBoxEnabled(const TBeaconRec& beacon, int column);

} // namespace kivo::propagation
