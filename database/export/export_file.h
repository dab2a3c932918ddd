#pragma once

// Writing an export to its file: the file name the user entered with the format's suffix, and
// the rows written to a temporary file beside it that replaces the file only when every row is
// written. A cancelled or failed export leaves no part of a file behind and the file that was
// there before as it was.

#include "database/export/export_source.h"
#include "database/export/export_writer.h"

#include <QString>

#include <functional>
#include <optional>

namespace kivo::database {

// The caption of the progress display.
inline constexpr const char* kExportProgressCaption = "Exporting Data from Kivo 4";

// `entered` with its last component's suffix (from that component's first full stop on)
// replaced by the format's: "/data/my.lists/out.csv" gives "/data/my.lists/out.htm" for HTML;
// a folder's dots and a leading dot of a hidden name are kept. Empty for an empty name or a
// folder.
QString ExportFileName(const QString& entered, TExportFormat format);

// Called after each batch of rows with the rows written and the rows in all; false cancels.
using TExportProgress = std::function<bool(int written, int total)>;

enum class TExportResult { Written, Cancelled };

// Writes `source` to `path` in `format`. Raises kivo::InOutError when the file cannot be
// written (and the table layer's errors when the rows cannot be read); either way nothing at
// `path` changes.
TExportResult ExportToFile(TTableExportSource& source, TExportFormat format,
                           const TExportOptions& options, const QString& path,
                           const TExportProgress& progress = {});

// The rows for the clipboard: tab-separated text (what editors and spreadsheets paste) and an
// HTML table (what office programs paste as a table), written in one pass.
struct TExportClipboard {
    QString text;
    QString html;
};

// Empty when cancelled through `progress`; the table layer's errors as ExportToFile.
std::optional<TExportClipboard> ExportToClipboard(TTableExportSource& source, const TExportOptions& options,
                                                  const TExportProgress& progress = {});

// The message shown once the rows are on the clipboard.
inline constexpr const char* kExportClipboardMessage = "The data has been copied to the clipboard.";

} // namespace kivo::database
