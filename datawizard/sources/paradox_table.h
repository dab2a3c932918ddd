#pragma once

// The Paradox reader (pxlib): Paradox 3 to 7 ".db" tables, text in the code page of the header
// (CP437 when it names none). The header is checked before pxlib sees it. Memo and blob values
// are read by pxlib from the record or the ".mb" file beside the table, each pointer into that
// file checked first (memo_files.h); a value that cannot be read is left empty and reported.

#include "datawizard/sources/foreign_table.h"

namespace kivo::dsi {

ForeignTableOpening OpenParadoxTable(const QString& path);

} // namespace kivo::dsi
