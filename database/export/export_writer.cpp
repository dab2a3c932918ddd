/*
 * Implements the shared writer skeleton and the plain formats, and maps each TExportFormat to its
 * suffix, name and writer. TWriterBase fixes the call order every writer sees. begin stores
 * options and columns (with a row-number column in front when asked), then calls start, an
 * optional date line, open and the header cells. row fills each row out to the column count before
 * calling cells, and end runs close, the footer line and finish. The format classes override only
 * the hooks they need and write through Put, which turns a short write into InOutError.
 * IsExportNumber and ExportDateTime read the source's texts back as numbers and dates.
 */
#include "database/export/export_writer.h"
#include "database/export/export_writer_base.h"

#include "platform/rtl/kivo_exceptions.h"

#include <QRegularExpression>

namespace kivo::database {

namespace detail {

void Put(QIODevice& out, const QByteArray& bytes)
{
    // A short write raises instead of returning, so WriteRows stops at the first failing row and
    // ExportToFile never reaches commit.
    if (out.write(bytes) != bytes.size())
        throw InOutError(out.errorString());
}

// Text is written as UTF-8, which ExportToClipboard relies on when it decodes its buffers.
void Put(QIODevice& out, const QString& text) { Put(out, text.toUtf8()); }

QString Flattened(QString text)
{
    // CRLF goes first so a Windows line break becomes one space, not two: "a\r\nb" gives "a b".
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

void TWriterBase::begin(QIODevice& out, const QList<TExportColumn>& columns, const TExportOptions& options,
                        int rowCount)
{
    options_ = options;
    columns_ = columns;
    if (options.rowNumbers) {
        TExportColumn number;
        number.numeric = true;
        // The number column is as wide as the digits of the row count: 100000 rows give 6, and 0
        // rows still give 1; its caption stays empty.
        number.width = qMax(1, int(QString::number(rowCount).size()));
        columns_.prepend(number);
    }
    // start runs after columns_ is final, so a writer's start (DIF's VECTORS count) sees the
    // number column.
    start(out, rowCount);
    if (options.exportDate)
        line(out, ExportDateLine(options.exportedOn), false);
    open(out);
    if (options.header) {
        QStringList captions;
        for (const TExportColumn& column : columns_)
            captions << column.caption;
        cells(out, captions, true);
    }
}

void TWriterBase::row(QIODevice& out, int number, const QStringList& values)
{
    QStringList line = values;
    if (options_.rowNumbers)
        line.prepend(QString::number(number));
    // Padding lets each writer index columns()[i] for every value; a missing trailing value
    // becomes an empty cell.
    while (line.size() < columns_.size())
        line << QString();
    cells(out, line, false);
}

void TWriterBase::end(QIODevice& out)
{
    // close comes before the footer so the footer line follows the table's end, and finish comes
    // last.
    close(out);
    if (!options_.footerLine.isEmpty())
        line(out, options_.footerLine, true);
    finish(out);
}

} // namespace detail

namespace {

using detail::Flattened;
using detail::Put;
using detail::TWriterBase;

class TDelimitedWriter final : public TWriterBase {
public:
    explicit TDelimitedWriter(QChar separator) : separator_(separator) {}

protected:
    void cells(QIODevice& out, const QStringList& values, bool) override
    {
        QString line;
        for (int i = 0; i < values.size(); ++i) {
            if (i > 0)
                line += separator_;
            const QString& value = values[i];
            // A value is quoted only when it holds the separator, a quote or a line break, with
            // quotes inside doubled: He said "hi" becomes "He said ""hi""". Header cells get the
            // same treatment.
            if (value.contains(separator_) || value.contains(u'"') || value.contains(u'\n')
                || value.contains(u'\r')) {
                QString quoted = value;
                quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
                line += u'"' + quoted + u'"';
            } else {
                line += value;
            }
        }
        // Every record ends in CRLF, the last one included.
        Put(out, line + QLatin1String("\r\n"));
    }

private:
    QChar separator_;
};

class TTextWriter final : public TWriterBase {
protected:
    void cells(QIODevice& out, const QStringList& values, bool header) override
    {
        QString line;
        for (int i = 0; i < values.size(); ++i) {
            const TExportColumn& column = columns()[i];
            // A column is at least as wide as its caption, so the header text is never cut.
            const int width = qMax(column.width, int(column.caption.size()));
            QString value = Flattened(values[i]);
            // Longer values end in "...": at width 5, "abcdefgh" becomes "ab...".
            if (value.size() > width)
                value = value.left(qMax(0, width - 3)) + QLatin1String("...");
            if (i > 0)
                line += u' ';
            // Numbers are right-aligned in data rows only; captions stay left-aligned.
            line += column.numeric && !header ? value.rightJustified(width) : value.leftJustified(width);
        }
        // The padding of the last column is trimmed so lines carry no trailing spaces.
        while (line.endsWith(u' '))
            line.chop(1);
        Put(out, line + u'\n');
    }

    // A blank line between a line of its own and the columns.
    void line(QIODevice& out, const QString& text, bool afterRows) override
    {
        Put(out, afterRows ? QLatin1String("\n") + Flattened(text) + QLatin1String("\n") : Flattened(text) + QLatin1String("\n\n"));
    }
};

class THtmlWriter final : public TWriterBase {
protected:
    void start(QIODevice& out, int) override
    {
        // The title is escaped once and used both as the page title and as the heading.
        const QString title = options().title.toHtmlEscaped();
        Put(out, QLatin1String("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>")
                     + title + QLatin1String("</title>\n</head>\n<body>\n<h1>") + title
                     + QLatin1String("</h1>\n"));
    }

    void line(QIODevice& out, const QString& text, bool) override
    {
        QString escaped = text.toHtmlEscaped();
        // Breaks become <br> after escaping, so the tags themselves are not escaped.
        escaped.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
        escaped.replace(u'\n', QLatin1String("<br>"));
        Put(out, QLatin1String("<p>") + escaped + QLatin1String("</p>\n"));
    }

    void open(QIODevice& out) override
    {
        Put(out, QLatin1String("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n"));
    }

    void close(QIODevice& out) override { Put(out, QLatin1String("</table>\n")); }

    void cells(QIODevice& out, const QStringList& values, bool header) override
    {
        QString line = QLatin1String("<tr>");
        for (int i = 0; i < values.size(); ++i) {
            if (header) {
                // Header captions are escaped but never linked or right-aligned.
                line += QLatin1String("<th><b>") + values[i].toHtmlEscaped() + QLatin1String("</b></th>");
                continue;
            }
            line += columns()[i].numeric ? QLatin1String("<td align=\"right\">") : QLatin1String("<td>");
            line += Linked(values[i]) + QLatin1String("</td>");
        }
        Put(out, line + QLatin1String("</tr>\n"));
    }

    void finish(QIODevice& out) override { Put(out, QLatin1String("</body>\n</html>\n")); }

private:
    // The value escaped, with its line breaks kept; a value that is a web or mail address
    // becomes a link to it.
    static QString Linked(const QString& value)
    {
        static const QRegularExpression address(
            QStringLiteral("^(https?://|ftp://|www\\.|mailto:)\\S+$|^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"),
            QRegularExpression::CaseInsensitiveOption);
        QString escaped = value.toHtmlEscaped();
        escaped.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
        escaped.replace(u'\n', QLatin1String("<br>"));
        // Matched against the raw value with both alternatives anchored, so only a whole value
        // that is an address is linked, not text with an address inside it.
        if (!address.match(value).hasMatch())
            return escaped;
        QString target = value;
        if (target.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            target.prepend(QLatin1String("http://"));
        else if (!target.contains(QLatin1String(":")))
            target.prepend(QLatin1String("mailto:"));
        // The target is escaped again for the attribute, since a matched address can still hold &
        // or a quote.
        return QLatin1String("<a href=\"") + target.toHtmlEscaped() + QLatin1String("\">") + escaped
               + QLatin1String("</a>");
    }
};

// DIF: a header of TABLE, VECTORS (columns), TUPLES (rows) and DATA, then for every row a BOT
// marker and one item per cell: "0,<number>" over "V" for a number, "1,0" over the quoted
// string for a text; EOD at the end. A quote inside a string is doubled.
class TDifWriter final : public TWriterBase {
protected:
    void start(QIODevice& out, int rowCount) override
    {
        // TUPLES counts the header as a row when there is one: 100000 rows with a header give
        // 100001.
        const int tuples = rowCount + (options().header ? 1 : 0);
        Put(out, QLatin1String("TABLE\r\n0,1\r\n") + Quoted(options().title)
                     + QStringLiteral("\r\nVECTORS\r\n0,%1\r\n\"\"\r\nTUPLES\r\n0,%2\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n")
                           .arg(columns().size())
                           .arg(tuples));
    }

    void cells(QIODevice& out, const QStringList& values, bool header) override
    {
        QString text = QLatin1String("-1,0\r\nBOT\r\n");
        for (int i = 0; i < values.size(); ++i) {
            // A number item carries the cell's text as it stands after "0,", with no quoting or
            // flattening.
            if (asNumber(i, values[i], header))
                text += QLatin1String("0,") + values[i] + QLatin1String("\r\nV\r\n");
            else
                text += QLatin1String("1,0\r\n") + Quoted(values[i]) + QLatin1String("\r\n");
        }
        Put(out, text);
    }

    void finish(QIODevice& out) override { Put(out, QLatin1String("-1,0\r\nEOD\r\n")); }

private:
    static QString Quoted(const QString& value)
    {
        // Flattened so that a line break in a value cannot split the string item across lines.
        QString text = Flattened(value);
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        return u'"' + text + u'"';
    }
};

// SYLK: "ID;P..." first, one "C;Y<row>;X<column>;K<value>" record a cell (a text in quotes,
// a semicolon in it doubled), "E" at the end.
class TSylkWriter final : public TWriterBase {
protected:
    void start(QIODevice& out, int) override { Put(out, QLatin1String("ID;PKIVO4;N;E\r\n")); }

    void cells(QIODevice& out, const QStringList& values, bool header) override
    {
        // line_ counts calls to cells, so with a header the header is row Y1 and the first data
        // row is Y2.
        ++line_;
        QString text;
        for (int i = 0; i < values.size(); ++i) {
            // An empty value writes no C record, leaving that cell out.
            if (values[i].isEmpty())
                continue;
            // X counts columns from 1, including the row-number column when there is one.
            text += QStringLiteral("C;Y%1;X%2;K").arg(line_).arg(i + 1);
            if (asNumber(i, values[i], header)) {
                text += values[i];
            } else {
                QString value = Flattened(values[i]);
                value.replace(QLatin1String(";"), QLatin1String(";;"));
                text += u'"' + value + u'"';
            }
            text += QLatin1String("\r\n");
        }
        Put(out, text);
    }

    void finish(QIODevice& out) override { Put(out, QLatin1String("E\r\n")); }

private:
    int line_ = 0;
};

} // namespace

// Word's suffix is doc even though MakeExportWriter gives it the RTF writer. The empty return
// after the switch is for a value outside the enum.
QString ExportSuffix(TExportFormat format)
{
    switch (format) {
    case TExportFormat::Html: return QStringLiteral("htm");
    case TExportFormat::Text: return QStringLiteral("txt");
    case TExportFormat::Csv: return QStringLiteral("csv");
    case TExportFormat::Tab: return QStringLiteral("tab");
    case TExportFormat::Dif: return QStringLiteral("dif");
    case TExportFormat::Sylk: return QStringLiteral("slk");
    case TExportFormat::Excel: return QStringLiteral("xlsx");
    case TExportFormat::Word: return QStringLiteral("doc");
    case TExportFormat::Rtf: return QStringLiteral("rtf");
    }
    return {};
}

QString ExportFormatName(TExportFormat format)
{
    switch (format) {
    case TExportFormat::Html: return QStringLiteral("HTML");
    case TExportFormat::Text: return QStringLiteral("Text");
    case TExportFormat::Csv: return QStringLiteral("CSV");
    case TExportFormat::Tab: return QStringLiteral("Tab-separated");
    case TExportFormat::Dif: return QStringLiteral("DIF");
    case TExportFormat::Sylk: return QStringLiteral("SYLK");
    case TExportFormat::Excel: return QStringLiteral("Excel");
    case TExportFormat::Word: return QStringLiteral("Word");
    case TExportFormat::Rtf: return QStringLiteral("RTF");
    }
    return {};
}

// True for HTML, text, RTF and Word, whose writers here override line(), and for Excel; the CSV,
// tab, DIF and SYLK writers here do not override it.
bool ExportHoldsLines(TExportFormat format)
{
    switch (format) {
    case TExportFormat::Html:
    case TExportFormat::Text:
    case TExportFormat::Rtf:
    case TExportFormat::Word:
    case TExportFormat::Excel: return true;
    case TExportFormat::Csv:
    case TExportFormat::Tab:
    case TExportFormat::Dif:
    case TExportFormat::Sylk: return false;
    }
    return false;
}

QString ExportDateLine(const QDate& date)
{
    // M/d/yyyy writes month and day without leading zeros, the same pattern ExportDateTime reads.
    return QStringLiteral("Created: ") + date.toString(QStringLiteral("M/d/yyyy"));
}

std::unique_ptr<TExportWriter> MakeExportWriter(TExportFormat format)
{
    switch (format) {
    case TExportFormat::Html: return std::make_unique<THtmlWriter>();
    case TExportFormat::Text: return std::make_unique<TTextWriter>();
    // CSV and tab-separated share one writer that differs only in its separator.
    case TExportFormat::Csv: return std::make_unique<TDelimitedWriter>(u',');
    case TExportFormat::Tab: return std::make_unique<TDelimitedWriter>(u'\t');
    case TExportFormat::Dif: return std::make_unique<TDifWriter>();
    case TExportFormat::Sylk: return std::make_unique<TSylkWriter>();
    case TExportFormat::Excel: return detail::MakeXlsxWriter();
    case TExportFormat::Word:
    // Word and RTF get the same writer; only the suffix differs.
    case TExportFormat::Rtf: return detail::MakeRtfWriter();
    }
    return {};
}

bool IsExportNumber(const QString& text)
{
    // Plain decimals only: "-12.5" and "7" match, while "1e5", ".5", "+3" and "1,000" do not.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return number.match(text).hasMatch();
}

QDateTime ExportDateTime(TExportTemporal temporal, const QString& text)
{
    // "AMPM" is written as "AM" or "PM", which Qt reads with "AP".
    switch (temporal) {
    case TExportTemporal::None: return {};
    case TExportTemporal::Date: {
        // A date reads at midnight, and a text that does not parse gives an invalid QDateTime, as
        // None does.
        const QDate date = QDate::fromString(text, QStringLiteral("M/d/yyyy"));
        return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
    }
    case TExportTemporal::Time: {
        const QTime time = QTime::fromString(text, QStringLiteral("h:mm AP"));
        // The time is put on the fixed date 12/31/1899 so that the QDateTime is valid.
        return time.isValid() ? QDateTime(QDate(1899, 12, 31), time) : QDateTime();
    }
    case TExportTemporal::DateTime:
        // A text that does not parse also gives an invalid QDateTime here.
        return QDateTime::fromString(text, QStringLiteral("h:mm AP M/d/yyyy"));
    }
    return {};
}

} // namespace kivo::database
