/*
 * Maps an entered name to an export path and runs writers over a source's rows in batches.
 * WriteRows is the loop both exports share: begin on each writer, then batches of rows handed to
 * every writer with a running number, a progress check after each batch, and end only after the
 * last batch. ExportToFile drives one writer into a FileWriter and commits it only after a full
 * pass. ExportToClipboard drives a tab writer and an HTML writer into two memory buffers in the
 * same pass.
 */
#include "database/export/export_file.h"

#include "platform/app/file_writer.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

namespace kivo::database {

namespace {
// Rows read per call to source.rows() and per progress call: 100,000 rows give 200 batches.
constexpr int kBatchRows = 500;
}

QString ExportFileName(const QString& entered, TExportFormat format)
{
    const QString name = entered.trimmed();
    if (name.isEmpty() || name.endsWith(u'/'))
        return {};
    // With no slash lastIndexOf gives -1, so folder is empty and base is the whole name:
    // "notes.txt" becomes "notes.htm" for HTML.
    const int slash = int(name.lastIndexOf(u'/'));
    const QString folder = name.left(slash + 1);
    QString base = name.mid(slash + 1);
    const int dot = int(base.indexOf(u'.', 1)); // a hidden name's leading dot is part of the name
    if (dot > 0)
        base.truncate(dot);
    // Refuses "." itself and "..", which the cut above shortens to ".".
    if (base.isEmpty() || base == QLatin1String("."))
        return {};
    return folder + base + u'.' + ExportSuffix(format);
}

namespace {

struct TOutput {
    TExportWriter& writer;
    QIODevice& device;
};

// Every row of `source` through each writer to its device; false when `progress` cancelled.
bool WriteRows(TTableExportSource& source, const TExportOptions& options, const QList<TOutput>& outputs,
               const TExportProgress& progress)
{
    const int total = source.rowCount();
    for (const TOutput& output : outputs)
        output.writer.begin(output.device, source.columns(), options, total);
    int read = 0;
    int number = 0;
    while (read < total) {
        const QList<QStringList> rows = source.rows(read, kBatchRows);
        // read advances by a full batch even when fewer rows came back (listed rows that are
        // gone), so the loop always ends, while number counts only the rows actually written.
        read = qMin(total, read + kBatchRows);
        for (const QStringList& row : rows) {
            ++number;
            for (const TOutput& output : outputs)
                output.writer.row(output.device, number, row);
        }
        if (progress && !progress(read, total))
            return false;
    }
    for (const TOutput& output : outputs)
        output.writer.end(output.device);
    return true;
}

} // namespace

TExportResult ExportToFile(TTableExportSource& source, TExportFormat format,
                           const TExportOptions& options, const QString& path,
                           const TExportProgress& progress)
{
    FileWriter file(path, FileAccess::UserDocument);
    if (!file.open())
        throw InOutError(file.error().text);
    const auto writer = MakeExportWriter(format);
    if (!WriteRows(source, options, {{*writer, file}}, progress)) {
        file.cancel();
        return TExportResult::Cancelled;
    }
    if (!file.commit())
        throw InOutError(file.error().text);
    return TExportResult::Written;
}

std::optional<TExportClipboard> ExportToClipboard(TTableExportSource& source, const TExportOptions& options,
                                                  const TExportProgress& progress)
{
    QBuffer text;
    QBuffer html;
    text.open(QIODevice::WriteOnly);
    html.open(QIODevice::WriteOnly);
    const auto textWriter = MakeExportWriter(TExportFormat::Tab);
    const auto htmlWriter = MakeExportWriter(TExportFormat::Html);
    if (!WriteRows(source, options, {{*textWriter, text}, {*htmlWriter, html}}, progress))
        return std::nullopt;
    return TExportClipboard{QString::fromUtf8(text.data()), QString::fromUtf8(html.data())};
}

} // namespace kivo::database
