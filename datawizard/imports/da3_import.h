#pragma once

// "Import DA3 Data File": the stations of a KIVO 3 data file become a new frequency database
// with a fixed field list, its indexes and a definition built from its fields.

#include "datawizard/imports/import_run.h"

#include <QString>

#include <cstdint>

namespace kivo::dsi {

// Reads the DA3 file `request.sourcePath` and writes the database `request.targetPath` (which
// it replaces). A station whose values do not fit is skipped or cut and listed; a cancel or a
// failure leaves no table behind.
TImportResult ImportDA3(const TImportRequest& request, TImportProgress& progress);

// The values of a DA3 station as the database holds them.
// Seven characters, Monday to Sunday: the day's digit "1" .. "7" when its bit is set, else ".".
QString DA3DaysText(std::uint8_t days);
// "Summer", "Winter", "All Year", or empty.
QString DA3SeasonText(std::uint8_t season);
// The time of day of a day-count date-time as "hhnn"; empty when it is no date-time.
QString DA3TimeText(double dayCount);

} // namespace kivo::dsi
