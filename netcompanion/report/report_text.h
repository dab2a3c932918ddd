#pragma once

// The texts of the report's summary line "K:3  Flux:157    (Average Flux:145)": the K index
// and the fluxes as the bulletins state them, and the three values read back from the line.

#include "netcompanion/report/propagation_values.h"

#include <QString>
#include <QStringList>

namespace kivo::net {

// Keeps the first character, then every character except a blank that follows a blank: runs
// of blanks become one blank.
QString SqueezeBlanks(const QString& text);

// Without leading (trailing) blanks and control characters.
QString TrimLeft(const QString& text);
QString Trim(const QString& text);

// The planetary K index of the first line that states it ("The estimated planetary K-index
// ... was 2.33.", "The Boulder K-index ... was three."): "0" to "9", a decimal rounded to the
// nearest, a number word read; "---" when no line states it or the value cannot be read.
QString KText(const QStringList& lines);

// The solar flux of the first "Solar flux ... and ..." line and the 90-day mean of the first
// "90 Day Mean" line: flux + "    (Average Flux:" + mean + ")". A flux that cannot be read
// (or is not 0 to 349) is empty; so is a mean without its line; a mean line whose value
// cannot be read gives "---".
QString FluxText(const QStringList& lines);

// "K:" + kText + "  Flux:" + fluxText.
QString SummaryLine(const QString& kText, const QString& fluxText);

// The values of a summary line: the character after "K:", the three after the first "Flux:"
// and the three after "Average Flux:"; each kUnknownValue when it is not a number.
TPropValues SummaryValues(const QString& summary);

} // namespace kivo::net
