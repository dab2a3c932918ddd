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
//   Excel an .xlsx workbook (libxlsxwriter): numbers as numbers, dates and times as dates and
//         times, columns 20 characters wide.
//   Rtf   Rich Text: a table with cells 1400 twips wide and a bold header row.
//   Word  the same Rich Text in a ".doc" file, which Word and LibreOffice open as a document.
// Every text format is written in UTF-8 (RTF in 7-bit ASCII with Unicode escapes). DIF and SYLK
// are line-based and have no line break inside a value: a line break there becomes a space.

#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace kivo::database {

enum class TExportFormat { Html, Excel, Word, Text, Csv, Tab, Rtf, Dif, Sylk };

// Every format, in the order a format list shows them.
inline constexpr TExportFormat kExportFormats[] = {
    TExportFormat::Html, TExportFormat::Excel, TExportFormat::Word, TExportFormat::Text, TExportFormat::Csv,
    TExportFormat::Tab,  TExportFormat::Rtf,   TExportFormat::Dif,  TExportFormat::Sylk,
};

// What a column's texts hold, where a format has a type for it: dates "M/d/yyyy", times
// "h:mm AMPM", date-times "h:mm AMPM M/d/yyyy" (as the table source writes them).
enum class TExportTemporal { None, Date, Time, DateTime };

// "csv", "txt", "htm", "xlsx", "doc", "rtf", ... without the dot.
QString ExportSuffix(TExportFormat format);
// "CSV", "Text", "HTML", "Excel", ... for a format list.
QString ExportFormatName(TExportFormat format);

struct TExportColumn {
    QString caption;
    // Numbers go out as numbers where the format has them, and are right-aligned in plain text.
    bool numeric = false;
    TExportTemporal temporal = TExportTemporal::None;
    // Plain text: the column's width in characters (at least the caption's).
    int width = 20;
};

struct TExportOptions {
    bool header = true;     // a first line (row) of captions
    bool rowNumbers = false; // a first column numbering the rows from 1
    QString title = QStringLiteral("Kivo 4 Export"); // HTML and DIF
    // The export date and a footer line, in the formats that hold lines of their own
    // (ExportHoldsLines): "Created: " and the date ("M/d/yyyy") before the rows, the footer
    // line after them. Empty: no footer line.
    bool exportDate = false;
    QDate exportedOn = QDate::currentDate();
    QString footerLine;
};

// Whether a format holds lines beside its rows (the export date, the footer line): the
// documents (HTML, plain text, RTF, Word) and the Excel workbook (a cell of its own row) do;
// CSV, tab-separated, DIF and SYLK hold rows of cells only.
bool ExportHoldsLines(TExportFormat format);

// The export date's line: "Created: 12/16/2026".
QString ExportDateLine(const QDate& date);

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

// A date, time or date-time text of a column back as a value; invalid when it does not read.
QDateTime ExportDateTime(TExportTemporal temporal, const QString& text);

} // namespace kivo::database
