#pragma once

// The Paradox reader (pxlib): Paradox 3 to 7 ".db" tables, text in the code page of the header
// (CP437 when it names none). The header is checked before pxlib sees it; blob and memo fields
// (kept in a ".mb" file) are offered but read as null.

#include "datawizard/sources/foreign_table.h"

namespace kivo::dsi {

ForeignTableOpening OpenParadoxTable(const QString& path);

} // namespace kivo::dsi
