#pragma once

// The propagation report "propagation.txt" in the user folder: built from the four bulletin
// files a download left there, read back, and the values and overlay lines taken from it.

#include "netcompanion/report/propagation_values.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kivo::net {

class TPropagationReport {
public:
    static inline const QString kFileName = QStringLiteral("propagation.txt");

    // Builds the report from the bulletin files in `userFolder` (a missing one adds nothing but
    // its empty line; of each, what platform/app/text_bounds.h lets a bulletin keep, and of the
    // report what it lets a report keep), saves it as "propagation.txt" (replaced whole, UTF-8), deletes the
    // bulletin files and returns the report's lines. `keptUtc` is the update's time; a
    // non-empty `hfSummary` (the "GlobalHF" text of this update) adds the HF lines at the end.
    // A report that cannot be written raises kivo::OperationError; the old report is then
    // left as it was and the bulletin files are deleted all the same.
    static QStringList Build(const QString& userFolder, const QDateTime& keptUtc, const QString& hfSummary);

    // The lines of a report and its bulletins, without touching a file (`bulletins` holds
    // the four files' lines in download order; an empty entry is a missing file).
    static QStringList Assemble(const QList<QStringList>& bulletins, const QDateTime& keptUtc,
                                const QString& hfSummary);

    // The saved report's lines (at most kMaxReportLines, each cut as a bulletin's); empty when
    // there is none or it cannot be read.
    static QStringList Load(const QString& userFolder);

    // The three values of the report's summary line (its third line): 0, 0, 0 for an empty
    // report; a value the line does not give is kUnknownValue.
    static TPropValues Values(const QStringList& report);

    // The lines the desktop overlay shows in turn: the summary, the HF conditions of
    // `globalHF` (when not empty), the first lines of the WWV bulletin, the time of the last
    // update (UTC) and `note` (when not empty). Empty for an empty report.
    static QStringList DeskLines(const QStringList& report, const QString& globalHF, const QDateTime& lastUpdateUtc,
                                 const QString& note);
};

} // namespace kivo::net
