#pragma once

// Printing the propagation report: its lines, one printed line each, in the report page's
// font, page after page.

#include <QFont>
#include <QStringList>

class QPrinter;

namespace kivo::net {

// Prints `lines` on `printer` (already set up: the default printer, or a PDF file); false
// when the printer cannot be opened or a page cannot be begun.
bool PrintReportLines(const QStringList& lines, const QFont& font, QPrinter& printer);

} // namespace kivo::net
