#pragma once

// What every writer shares (inside the export folder only): the row-number column, the header
// line, the export date and the footer line are handled here once, a format writes the lines.

#include "database/export/export_writer.h"

namespace kivo::database::detail {

// Writes `text` as UTF-8; raises kivo::InOutError when the device takes less.
void Put(QIODevice& out, const QString& text);
void Put(QIODevice& out, const QByteArray& bytes);
// `text` with its line breaks turned into spaces, for the line-based formats.
QString Flattened(QString text);

class TWriterBase : public TExportWriter {
public:
    void begin(QIODevice& out, const QList<TExportColumn>& columns, const TExportOptions& options,
               int rowCount) final;
    void row(QIODevice& out, int number, const QStringList& values) final;
    void end(QIODevice& out) final;

protected:
    virtual void start(QIODevice&, int /*rowCount*/) {}
    // A line of its own (the export date before the rows, the footer line after them), for
    // the formats that hold one (ExportHoldsLines); `afterRows` says which.
    virtual void line(QIODevice&, const QString& /*text*/, bool /*afterRows*/) {}
    // Around the rows (a table of the document), inside the lines.
    virtual void open(QIODevice&) {}
    virtual void close(QIODevice&) {}
    virtual void cells(QIODevice& out, const QStringList& cells, bool header) = 0;
    virtual void finish(QIODevice&) {}
    // The lines that come beside the rows: 0, 1 or 2.
    int lineCount() const { return (options_.exportDate ? 1 : 0) + (options_.footerLine.isEmpty() ? 0 : 1); }

    const QList<TExportColumn>& columns() const { return columns_; }
    const TExportOptions& options() const { return options_; }
    // A cell written as a number: a numeric column's value that reads as one.
    bool asNumber(int column, const QString& text, bool header) const
    {
        return !header && columns_[column].numeric && IsExportNumber(text);
    }

private:
    TExportOptions options_;
    QList<TExportColumn> columns_;
};

std::unique_ptr<TExportWriter> MakeXlsxWriter();
std::unique_ptr<TExportWriter> MakeRtfWriter();

} // namespace kivo::database::detail
