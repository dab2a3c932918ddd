#pragma once

// The global HF conditions of the HF-conditions page, as the one-line summary the companion
// keeps in "GlobalHF" ("Global HF Propagation Conditions IPS   Low Latitude: Normal   Mid:
// Fair   Hi: Poor"), and the summary's parts that the report and the overlay show.

#include <QString>
#include <QStringList>

namespace kivo::net {

// The summary of three conditions (an empty one is "-"). A summary whose part after "IPS  "
// is longer than 50 characters says "Lat" for "Latitude"; the whole is cut at
// kMaxSettingsTextLength (platform/app/text_bounds.h).
QString HfSummary(const QString& low, const QString& mid, const QString& high);

// The summary of a page: the line three below the first "Global Propagation Now" (in any
// case) holds the low, mid and high latitude conditions, separated by blanks. Empty when the
// page has no such heading or ends before the conditions' line. Only the first
// kMaxKeptLineLength characters of the conditions' line are read.
QString HfSummaryFromPage(const QString& page);

// The summary's conditions as the report and the overlay show them: the text after "IPS"
// without the blanks around, then "  (IPS)". The whole text when it has no "IPS".
QString HfConditionsLine(const QString& summary);

// The report's lines for a summary: its text before "IPS", then HfConditionsLine.
QStringList HfReportLines(const QString& summary);

} // namespace kivo::net
