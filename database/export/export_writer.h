#pragma once

// The file formats an export writes, each behind one small writer: the rows come as display
// texts, one per column, and the writer turns them into its format on a device.
//
//   Csv   comma-separated; a field holding a comma, a quote or a line break is quoted and its
//         quotes doubled (as spreadsheets and Python's csv module read it).
//   Tab   the same with a tab between fields.
//   Text  plain text in columns padded to their width; a longer value is cut and ends in
//         "..."; a line break becomes a space.
//   Html  a titled table with grid lines and bold headers; web and mail addresses are links.
//   Dif   Data Interchange Format: numbers as numeric cells, the rest as strings.
//   Sylk  Symbolic Link: one cell record a value, numbers as numbers.
// Every format is written in UTF-8. DIF and SYLK are line-based and have no line break inside a
// value: a line break there becomes a space.

#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace kivo::database {

enum class TExportFormat { Html, Text, Csv, Tab, Dif, Sylk };

// "csv", "txt", "htm", ... without the dot.
QString ExportSuffix(TExportFormat format);
// "CSV", "Text", "HTML", ... for a format list.
QString ExportFormatName(TExportFormat format);

struct TExportColumn {
    QString caption;
    // Numbers go out as numbers where the format has them, and are right-aligned in plain text.
    bool numeric = false;
    // Plain text: the column's width in characters (at least the caption's).
    int width = 20;
};

struct TExportOptions {
    bool header = true;     // a first line (row) of captions
    bool rowNumbers = false; // a first column numbering the rows from 1
    QString title = QStringLiteral("Kivo 4 Export"); // HTML and DIF
};

class TExportWriter {
public:
    virtual ~TExportWriter() = default;
    // Before the rows; `rowCount` is the number of rows to come (DIF states it up front).
    virtual void begin(QIODevice& out, const QList<TExportColumn>& columns,
                       const TExportOptions& options, int rowCount) = 0;
    // One row's texts, one for each column; `number` counts from 1.
    virtual void row(QIODevice& out, int number, const QStringList& cells) = 0;
    virtual void end(QIODevice& out) = 0;
};

std::unique_ptr<TExportWriter> MakeExportWriter(TExportFormat format);

// Whether `text` is a number a spreadsheet takes as one ("12", "-3.5", "7015"): digits with an
// optional sign and a decimal point.
bool IsExportNumber(const QString& text);

} // namespace kivo::database
