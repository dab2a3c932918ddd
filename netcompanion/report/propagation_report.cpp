/*
 * Builds the propagation report and reads it back. Assemble puts five header lines before the
 * body: the title, the update time, the summary line, a rule of "=" as long as the summary, and a
 * blank. The body holds the four rewritten bulletins, each followed by a blank, then the source
 * line, then the HF lines. Build reads the bulletin files, bounds and saves the result, then
 * deletes the bulletins. Values and DeskLines both rely on the summary being at index 2; any
 * change to the header's order must keep that.
 */
#include "netcompanion/report/propagation_report.h"

#include "netcompanion/report/bulletin_download.h"
#include "netcompanion/report/bulletin_rules.h"
#include "netcompanion/report/hf_conditions.h"
#include "netcompanion/report/report_text.h"
#include "platform/app/file_writer.h"
#include "platform/app/text_bounds.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QDir>
#include <QFile>

namespace kivo::net {

namespace {

// The first WWV lines the overlay shows: the report's lines 12 to 20 (from 1), up to the
// SGARF bulletin's heading.
constexpr qsizetype kFirstDeskLine = 11;
// The bounds are zero-based and inclusive: at most nine lines, indices 11 through 19.
constexpr qsizetype kLastDeskLine = 19;
// Stops the overlay's lines at the next bulletin when the WWV part is shorter than the window.
const QString kSgarfHeading = QStringLiteral("Report of Solar-Geophysical");

QString filePath(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

} // namespace

QStringList TPropagationReport::Assemble(const QList<QStringList>& bulletins, const QDateTime& keptUtc,
                                         const QString& hfSummary)
{
    QStringList body;
    // value(i) gives an empty list when `bulletins` has fewer entries, so a missing bulletin adds
    // only its blank line.
    for (int i = 0; i < TBulletinDownload::kBulletins.size(); ++i) {
        body << BulletinLines(i, bulletins.value(i));
        body << QString();
    }
    body << QStringLiteral("Information Provided by Space Environment Center") << QString();
    if (!hfSummary.isEmpty())
        body << HfReportLines(hfSummary);

    // The K index and the fluxes come from the first matching lines anywhere in the body, before
    // the header is put in front.
    const QString summary = SummaryLine(KText(body), FluxText(body));
    // The rule is exactly as long as the summary, e.g. 35 "=" for "K:2  Flux:157    (Average
    // Flux:145)".
    QStringList report{QStringLiteral("KIVO Propagation Report"),
                       QStringLiteral("Updated ")
                           + kivo::rtl::formatDateTime(QStringLiteral("dddd mmm d yyyy  hh:mm"), keptUtc.toUTC())
                           + QLatin1Char('Z'),
                       summary, QString(summary.size(), QLatin1Char('=')), QString()};
    return report + body;
}

QStringList TPropagationReport::Build(const QString& userFolder, const QDateTime& keptUtc, const QString& hfSummary)
{
    // The bulletins are read in the order of kBulletins, which is the order BulletinLines expects.
    QList<QStringList> bulletins;
    for (const QString& name : TBulletinDownload::kBulletins)
        bulletins << ReadBoundedLines(filePath(userFolder, name), kBulletinBounds);
    // Saved as it is read back: within the report's bounds.
    const QStringList report = BoundedLines(Assemble(bulletins, keptUtc, hfSummary), kReportBounds);

    // Each line is written as UTF-8 and followed by '\n'.
    QByteArray text;
    for (const QString& line : report)
        text += line.toUtf8() + '\n';
    FileWriteError error;
    // The bulletins stay when the report cannot be written: they are all it was made from.
    if (!writeFile(filePath(userFolder, kFileName), text, &error, FileAccess::UserOnly))
        throw kivo::OperationError(QStringLiteral("Cannot write the propagation report: ") + error.text);
    // This is reached only after the write succeeds, because a failed write throws first.
    TBulletinDownload::RemoveBulletins(userFolder);
    return report;
}

QStringList TPropagationReport::Load(const QString& userFolder)
{
    return ReadBoundedLines(filePath(userFolder, kFileName), kReportBounds);
}

TPropValues TPropagationReport::Values(const QStringList& report)
{
    if (report.isEmpty())
        return {};
    // A report shorter than three lines gives an empty summary, so all three values are
    // kUnknownValue; only an empty report gives 0, 0, 0.
    return SummaryValues(report.value(2));
}

QStringList TPropagationReport::DeskLines(const QStringList& report, const QString& globalHF,
                                          const QDateTime& lastUpdateUtc, const QString& note)
{
    if (report.isEmpty())
        return {};
    QStringList lines;
    // The colons become blanks: "K:3  Flux:157    (Average Flux:145)" shows as "K 3  Flux 157
    // (Average Flux 145)".
    lines << QString(report.value(2)).replace(QLatin1Char(':'), QLatin1Char(' '));
    if (!globalHF.isEmpty())
        lines << HfConditionsLine(globalHF);
    // Blank lines inside the window are skipped. They still count toward the nine indices, so
    // fewer than nine lines may be shown.
    for (qsizetype i = kFirstDeskLine; i <= kLastDeskLine && i < report.size(); ++i) {
        const QString& line = report.at(i);
        if (line.contains(kSgarfHeading))
            break;
        if (!Trim(line).isEmpty())
            lines << line;
    }
    lines << QStringLiteral("Propagation Report Updated at ")
            + kivo::rtl::formatDateTime(QStringLiteral("mmm d  hhnn \"Z\""), lastUpdateUtc.toUTC());
    if (!note.isEmpty())
        lines << note;
    lines << QStringLiteral("KIVO Radio Software Propagation Update");
    return lines;
}

} // namespace kivo::net
