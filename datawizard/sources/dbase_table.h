#pragma once

// The dBase reader (shapelib's DBF reader): dBase III/IV ".dbf" tables, text in the code page of
// the ".cpg" file beside the table, else of the header's language driver byte, else Windows-1252.
// Rows marked deleted are skipped and counted; memo fields are read from the ".dbt" file beside
// the table (memo_files.h), a memo that cannot be read left empty and reported.

#include "datawizard/sources/foreign_table.h"

namespace kivo::dsi {

ForeignTableOpening OpenDbaseTable(const QString& path);

} // namespace kivo::dsi
