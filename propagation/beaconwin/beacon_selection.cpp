/*
 * Runs one selection edit, chosen by scan mode. Frequency and location open TBeaconSelect on the
 * band or location bytes, and matrix opens TMatrixSelect. The sets hold references, so on Ok the
 * new selection is written straight into the caller's settings.
 */
#include "propagation/beaconwin/beacon_selection.h"

#include "propagation/beaconwin/beacon_select.h"

namespace kivo::propagation {

bool EditBeaconSelection(QWidget* owner, int scanMode, bool scheduled, const TBeaconTable& beacons,
                         const TBeaconSelectionSets& sets, const TRunBeaconDialog& runDialog)
{
    switch (scanMode) {
    case TBeaconConfigRec::kScanFrequency:
    case TBeaconConfigRec::kScanLocation: {
        const bool bands = scanMode == TBeaconConfigRec::kScanFrequency;
        TBeaconSelect select(owner, scheduled, bands ? TBeaconSelectKind::Bands : TBeaconSelectKind::Locations,
                             beacons);
        if (bands)
            select.SetFlags(sets.bands);
        else
            select.SetFlags(sets.locations);
        // Returning here on Cancel leaves the set untouched, since the dialog only worked on
        // copies.
        if (RunBeaconDialog(runDialog, select) != QDialog::Accepted)
            return false;
        if (bands)
            StoreSelectFlags(sets.bands, select.Flags());
        else
            StoreSelectFlags(sets.locations, select.Flags());
        return true;
    }
    case TBeaconConfigRec::kScanMatrix: {
        TMatrixSelect select(owner, scheduled, beacons);
        select.SetMatrix(sets.matrix);
        if (RunBeaconDialog(runDialog, select) != QDialog::Accepted)
            return false;
        sets.matrix = select.Matrix();
        return true;
    }
    // An unknown mode shows no dialog.
    default:
        return false;
    }
}

} // namespace kivo::propagation
