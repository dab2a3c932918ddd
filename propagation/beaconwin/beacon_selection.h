#pragma once

// One selection of beacons to follow, as the beacon window (the monitor selection) and the
// configuration (the scheduled selection) ask for it: by band, by beacon place, or the custom
// matrix, each in its own dialog on one of three sets of the settings.

#include "propagation/beaconwin/beacon_dialog.h"
#include "propagation/beaconwin/matrix_select.h"

namespace kivo::propagation {

// The three sets of a selection: the monitor sets or the scheduled sets of TBeaconConfigRec.
struct TBeaconSelectionSets {
    std::array<std::uint8_t, kBeaconBandCount>& bands;
    std::array<std::uint8_t, kBeaconCount>& locations;
    TBeaconMatrix& matrix;
};

// Shows the dialog of `scanMode` (TBeaconConfigRec::kScanFrequency, kScanLocation or
// kScanMatrix) on its set, marked scheduled or not; on Ok the set takes the new selection and
// the answer is true. Cancel (or another mode) changes nothing.
bool EditBeaconSelection(QWidget* owner, int scanMode, bool scheduled, const TBeaconTable& beacons,
                         const TBeaconSelectionSets& sets, const TRunBeaconDialog& runDialog);

} // namespace kivo::propagation
