/*
 * Maps matrix tags back to cells and decides which boxes of the matrix dialog can be checked.
 */
#include "propagation/beaconwin/matrix_map.h"

namespace kivo::propagation {

const std::array<const char*, kBeaconCount> kMatrixRowCaptions = {
    "New York 4U1UN",  "Nunavut VE8AT",     "California W6WX", "Hawaii KH6WO",   "New Zealand ZL6B",
    "Australia VK6RBP", "Japan JA2IGY",     "Russia RR9O",     "Hong Kong VR2B", "Sri Lanka 4S7B",
    "South Africa ZS6DN", "Kenya 5Z4B",     "Israel 4X6TU",    "Finland OH2B",   "Madeira CS3B",
    "Argentina LU4AA", "Peru OA4B",         "Venezuela YV5B",
};

std::optional<TMatrixCell> MatrixCellOfTag(int tag)
{
    // Reverses MatrixTag. For example, tag 321 gives column 3 and beacon 21 - 10 = 11.
    const int column = tag / 100;
    const int beacon = tag % 100 - 10;
    // beacon < 0 rejects tags whose last two digits are below 10, such as 5 or 105. The column
    // check rejects tags of 600 and above.
    if (tag < 0 || column >= kMatrixColumns || beacon < 0 || beacon >= kBeaconCount)
        return std::nullopt;
    return TMatrixCell{beacon, column};
}

bool MatrixBoxEnabled(const TBeaconRec& beacon, int column)
{
    if (beacon.Active == 0)
        return false;
    if (column == 0)
        return true;
    // Columns 1..5 read Bands[0..4]. A column past the band count is never enabled.
    return column <= kBeaconBandCount && beacon.Bands[column - 1] != 0;
}

} // namespace kivo::propagation
