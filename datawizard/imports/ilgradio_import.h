#pragma once

// "Import ILGRadio Database": the dBase table of the ILGRadio shortwave broadcast list becomes a
// new frequency database: the usable rows with their texts cleaned, renumbered in frequency,
// start and station order, with indexes and a definition built from its fields.

#include "datawizard/imports/import_run.h"

#include <QString>

namespace kivo::dsi {

// Reads the ILGRadio table `request.sourcePath` (never writing it) and writes the database
// `request.targetPath` (which it replaces). A row that is no station (no name, a comment or
// heading, above 30 MHz, no frequency) is skipped and counted; a value that does not fit is cut
// and listed. A cancel or a failure leaves no table behind.
TImportResult ImportILGRadio(const TImportRequest& request, TImportProgress& progress);

// The list's coordinates, "ddmm" and a hemisphere letter ("4530N"): whole degrees, rounded up
// from 30 minutes, at least 1; 0 when there is no letter, no number or the value is beyond the
// pole (90) or the date line (180).
int IlgLatitude(const QString& text);
int IlgLongitude(const QString& text);
// The list's power in kW as whole watts; 1 when it is no number (or no power a field holds).
int IlgPower(const QString& text);

} // namespace kivo::dsi
