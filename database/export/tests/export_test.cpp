// Exports of generated tables read back by readers that share no code with the writers:
// Python's csv module and html.parser, openpyxl for Excel workbooks, unrtf for RTF and Word,
// and small DIF and SYLK readers written here from the formats (no spreadsheet program is
// installed on the build machine).

#include "database/export/export_file.h"
#include "database/export/testing/export_read_back.h"
#include "platform/rtl/kivo_exceptions.h"
#include "tests/support/kivo_test_support.h"
#include "tools/dbgen/db_generator.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kivo::database;
using kivo::kdb::Table;

namespace {

using Rows = kivo::database::readback::TRows;
using kivo::database::readback::kCsvReader;
using kivo::database::readback::ReadWithPython;

// Values that break naive writers, put into the generated rows.
const QStringList kAwkward{
    QStringLiteral("Radio, Free"),
    QStringLiteral("The \"Voice\""),
    QStringLiteral("first line\nsecond line"),
    QStringLiteral("Rádio Nacional – 東京"),
    QStringLiteral("semi;colon\tand tab"),
    QStringLiteral("\"\""),
    QStringLiteral("<b>&amp;</b>"),
};

const QStringList kFields{"FREQ", "STATION", "COUNTRY", "REMARKS"};

QList<TExportField> Fields()
{
    QList<TExportField> fields;
    for (const QString& name : kFields)
        fields << TExportField{name, {}};
    return fields;
}

// A generated table of `rows` rows whose first STATION and REMARKS values are the awkward ones.
QString MakeTable(int rows = 120)
{
    const QString path = kivo::test::homeFolder() + QStringLiteral("/export.db");
    kivo::tools::TGeneratorOptions options;
    options.rows = rows;
    kivo::tools::GenerateFrequencyDatabase(path, options);
    Table table;
    table.open(path);
    table.first();
    for (const QString& value : kAwkward) {
        table.edit();
        table.fieldByName("STATION").setString(value);
        table.fieldByName("REMARKS").setString(value + QStringLiteral(" (remark)"));
        table.post();
        table.next();
    }
    return path;
}

// The rows as the table layer reads them, in the table's order and filter.
Rows Expected(const Table& table)
{
    Rows rows;
    for (const kivo::kdb::Row& row : table.rows(1, table.recordCount())) {
        QStringList cells;
        for (const QString& name : kFields)
            cells << row.asString(table.fieldIndex(name));
        rows << cells;
    }
    return rows;
}

QStringList Header() { return kFields; }

Rows Flattened(Rows rows)
{
    for (QStringList& row : rows)
        for (QString& cell : row)
            cell.replace(u'\n', u' ');
    return rows;
}

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// An HTML table's cells (th and td, <br> a line break) by html.parser. An RTF or Word file is
// first turned into HTML by unrtf (a table for a table, <br> for a line, a tab into a run of
// non-breaking spaces).
const char* kHtmlReader = R"(
import json, re, subprocess, sys
from html.parser import HTMLParser
path = sys.argv[1]
if path.endswith(('.rtf', '.doc')):
    html = subprocess.run(['unrtf', '--html', path], check=True, capture_output=True).stdout.decode('utf-8')
    html = re.sub('(&nbsp;)+', '&#9;', html)
else:
    html = open(path, encoding='utf-8').read()
class Cells(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell = [], None
    def handle_starttag(self, tag, attrs):
        if tag == 'tr': self.rows.append([])
        elif tag in ('td', 'th'): self.cell = ''
        elif tag == 'br' and self.cell is not None: self.cell += '\n'
    def handle_endtag(self, tag):
        if tag in ('td', 'th'):
            self.rows[-1].append(self.cell)
            self.cell = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data.replace('\r', '').replace('\n', '')
p = Cells()
p.feed(html)
print(json.dumps(p.rows))
)";

// Every cell as text: a whole number without its ".0", a date or time in ISO form.
const char* kXlsxReader = R"(
import json, sys, datetime, openpyxl
def text(v):
    if v is None: return ''
    if isinstance(v, float): return str(int(v)) if v.is_integer() else repr(v)
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)): return v.isoformat()
    return str(v)
sheet = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps([[text(v) for v in row] for row in sheet.iter_rows(values_only=True)]))
)";

// DIF: after the header's DATA item, each item is two lines: "type,number" and a value line.
// Type -1 with BOT starts a row; 0 is a number (the value line "V"); 1 a quoted string.
Rows ReadDif(const QString& path)
{
    QStringList lines = ReadText(path).split(QStringLiteral("\r\n"));
    Rows rows;
    int i = int(lines.indexOf(QStringLiteral("DATA"))) + 3;
    while (i + 1 < lines.size()) {
        const QString head = lines[i];
        const QString value = lines[i + 1];
        i += 2;
        const int comma = int(head.indexOf(u','));
        const int type = head.left(comma).toInt();
        if (type == -1 && value == QLatin1String("BOT"))
            rows << QStringList();
        else if (type == -1 && value == QLatin1String("EOD"))
            break;
        else if (type == 0)
            rows.last() << head.mid(comma + 1);
        else if (type == 1)
            rows.last() << value.mid(1, value.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
        else
            ADD_FAILURE() << "unexpected DIF item " << head.toStdString();
    }
    return rows;
}

// SYLK: "C;Y<row>;X<column>;K<value>" records; a text value is quoted and its semicolons
// doubled, a number is bare.
Rows ReadSylk(const QString& path)
{
    const QStringList lines = ReadText(path).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.first().startsWith(QLatin1String("ID;")));
    EXPECT_EQ(lines.last(), "E");
    Rows rows;
    for (const QString& line : lines) {
        if (!line.startsWith(QLatin1String("C;")))
            continue;
        int y = 0, x = 0;
        QString value;
        int at = 2;
        while (at < line.size()) {
            const QChar kind = line[at];
            if (kind == u'K') {
                value = line.mid(at + 1);
                break;
            }
            const int end = int(line.indexOf(u';', at));
            (kind == u'Y' ? y : x) = line.mid(at + 1, end - at - 1).toInt();
            at = end + 1;
        }
        if (value.startsWith(u'"'))
            value = value.mid(1, value.size() - 2).replace(QLatin1String(";;"), QLatin1String(";"));
        while (rows.size() < y)
            rows << QStringList();
        QStringList& row = rows[y - 1];
        while (row.size() < x)
            row << QString();
        row[x - 1] = value;
    }
    return rows;
}

// Empty cells at a row's end are not written by SYLK.
Rows Padded(Rows rows, int width)
{
    for (QStringList& row : rows)
        while (row.size() < width)
            row << QString();
    return rows;
}

QString Export(TTableExportSource& source, TExportFormat format, const TExportOptions& options = {})
{
    const QString path = ExportFileName(kivo::test::homeFolder() + QStringLiteral("/out/export"), format);
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_EQ(ExportToFile(source, format, options, path), TExportResult::Written);
    return path;
}

} // namespace

// Every format, written from a generated table, reads back with the same cells.
TEST(ExportReadBack, EveryFormatReadsBackWithTheSameCells)
{
    Table table;
    table.open(MakeTable(), kivo::kdb::OpenMode::ReadOnly);
    const Rows expected = Rows{Header()} + Expected(table);
    ASSERT_EQ(expected[3][1], kAwkward[2]);

    struct Case {
        TExportFormat format;
        std::function<Rows(const QString&)> read;
        bool keepsLineBreaks;
    };
    const QList<Case> cases{
        {TExportFormat::Csv, [](const QString& p) { return ReadWithPython(kCsvReader, p); }, true},
        {TExportFormat::Tab, [](const QString& p) { return ReadWithPython(kCsvReader, p); }, true},
        {TExportFormat::Html, [](const QString& p) { return ReadWithPython(kHtmlReader, p); }, true},
        {TExportFormat::Excel, [](const QString& p) { return ReadWithPython(kXlsxReader, p); }, true},
        {TExportFormat::Rtf, [](const QString& p) { return ReadWithPython(kHtmlReader, p); }, true},
        {TExportFormat::Word, [](const QString& p) { return ReadWithPython(kHtmlReader, p); }, true},
        {TExportFormat::Dif, ReadDif, false},
        {TExportFormat::Sylk, [](const QString& p) { return Padded(ReadSylk(p), 4); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ExportFormatName(c.format).toStdString());
        TTableExportSource source(table, Fields());
        const Rows read = c.read(Export(source, c.format));
        EXPECT_EQ(read, c.keepsLineBreaks ? expected : Flattened(expected));
    }
}

TEST(ExportReadBack, SelectedRowsComeInSelectionOrderAndFilterAndOrderAreHonoured)
{
    Table table;
    table.open(MakeTable(), kivo::kdb::OpenMode::ReadOnly);
    const Rows all = Expected(table);
    QList<kivo::kdb::Bookmark> keys;
    for (const kivo::kdb::Row& row : table.rows(1, 10))
        keys << row.key();
    {
        // Three rows picked out of order, and a row deleted since is left out.
        TTableExportSource source(table, Fields(), {keys[7], keys[2], 999999, keys[5]});
        TExportOptions options;
        options.header = false;
        EXPECT_EQ(ReadWithPython(kCsvReader, Export(source, TExportFormat::Csv, options)), (Rows{all[7], all[2], all[5]}));
    }
    {
        table.setIndexName(QStringLiteral("STATION"));
        table.setFilter({{"COUNTRY", kivo::kdb::CompareOp::Equal, all[10][2]}});
        table.setFiltered(true);
        const Rows shown = Expected(table);
        ASSERT_GE(shown.size(), 1);
        ASSERT_LT(shown.size(), all.size());
        TTableExportSource source(table, Fields());
        EXPECT_EQ(ReadWithPython(kCsvReader, Export(source, TExportFormat::Csv)), Rows{Header()} + shown);
    }
}

TEST(ExportReadBack, HeaderAndRowNumberOptions)
{
    Table table;
    table.open(MakeTable(20), kivo::kdb::OpenMode::ReadOnly);
    const Rows rows = Expected(table);
    struct Case {
        bool header, numbers;
    };
    for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "header " << c.header << " numbers " << c.numbers);
        TExportOptions options;
        options.header = c.header;
        options.rowNumbers = c.numbers;
        Rows expected = c.header ? Rows{Header()} + rows : rows;
        if (c.numbers)
            for (int i = 0; i < expected.size(); ++i)
                expected[i].prepend(c.header && i == 0 ? QString() : QString::number(c.header ? i : i + 1));
        TTableExportSource source(table, Fields());
        EXPECT_EQ(ReadWithPython(kCsvReader, Export(source, TExportFormat::Csv, options)), expected);
    }
}

// A document's own lines beside its table, for the export date and the footer line: the first
// row of the answer holds the lines before the table, the second the lines after it, then come
// the table's rows. HTML is read by html.parser (a paragraph a line, the title left out). RTF and Word are first
// turned into HTML by unrtf, whose text lines end in <br>; unrtf 0.21 never ends a table once
// begun, so a text after the last row comes out as one more row of a single cell, which is
// read here as the lines after the table. A tab, which unrtf writes as spaces, is a tab
// again (as kHtmlReader reads it).
const char* kDocumentLinesReader = R"(
import json, re, subprocess, sys
from html.parser import HTMLParser
path = sys.argv[1]
rtf = path.endswith(('.rtf', '.doc'))
if rtf:
    html = subprocess.run(['unrtf', '--html', path], check=True, capture_output=True).stdout.decode('utf-8')
    html = re.sub('(&nbsp;)+', '&#9;', html)
else:
    html = open(path, encoding='utf-8').read()
class Lines(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.before, self.after, self.rows = [''], [''], []
        self.state, self.cell, self.body, self.title = 'before', None, False, False
    def text(self):
        return self.before if self.state == 'before' else self.after
    def handle_starttag(self, tag, attrs):
        if tag == 'body': self.body = True
        elif tag == 'h1': self.title = True
        elif tag == 'table': self.state = 'table'
        elif tag == 'tr': self.rows.append([])
        elif tag in ('td', 'th'): self.cell = ''
        elif tag == 'br':
            if self.cell is not None: self.cell += '\n'
            elif self.state != 'table': self.text().append('')
        elif tag == 'p' and self.state != 'table': self.text().append('')
    def handle_endtag(self, tag):
        if tag in ('td', 'th'):
            self.rows[-1].append(self.cell)
            self.cell = None
        elif tag == 'table': self.state = 'after'
        elif tag == 'h1': self.title = False
    def handle_data(self, data):
        if not self.body or self.title: return
        if self.cell is not None: self.cell += data.replace('\r', '').replace('\n', '')
        elif self.state != 'table': self.text()[-1] += data.replace('\r', '').replace('\n', '')
p = Lines()
p.feed(html)
rows = p.rows
if rtf and len(rows) > 1 and len(rows[-1]) == 1 and len(rows[0]) > 1:
    p.after += rows.pop()[0].split('\n')
clean = lambda lines: [l.strip() for l in lines if l.strip()]
print(json.dumps([clean(p.before), clean(p.after)] + rows))
)";

// The export date comes before the rows and the footer line after them, in every format that
// holds lines of their own; the formats of rows only hold the rows and nothing else.
TEST(ExportReadBack, ExportDateAndFooterLine)
{
    Table table;
    table.open(MakeTable(12), kivo::kdb::OpenMode::ReadOnly);
    const Rows rows = Rows{Header()} + Expected(table);
    TExportOptions options;
    options.exportDate = true;
    options.exportedOn = QDate(2026, 3, 7);
    options.footerLine = QStringLiteral("Monitored at Kew – 東京 <b>& \"Co\"</b>");
    const QString date = QStringLiteral("Created: 3/7/2026");
    EXPECT_EQ(ExportDateLine(options.exportedOn), date);

    for (const TExportFormat format : kExportFormats) {
        SCOPED_TRACE(ExportFormatName(format).toStdString());
        TTableExportSource source(table, Fields());
        const QString path = Export(source, format, options);
        switch (format) {
        case TExportFormat::Html:
        case TExportFormat::Rtf:
        case TExportFormat::Word: {
            EXPECT_TRUE(ExportHoldsLines(format));
            const Rows read = ReadWithPython(kDocumentLinesReader, path);
            ASSERT_EQ(read.size(), rows.size() + 2);
            EXPECT_EQ(read[0], QStringList{date}) << read[0].join(u'|').toStdString();
            EXPECT_EQ(read[1], QStringList{options.footerLine}) << read[1].join(u'|').toStdString();
            EXPECT_EQ(read.mid(2), rows);
            break;
        }
        case TExportFormat::Text: {
            EXPECT_TRUE(ExportHoldsLines(format));
            const QStringList lines = ReadText(path).split(u'\n');
            ASSERT_GE(lines.size(), 5);
            EXPECT_EQ(lines[0], date);
            EXPECT_EQ(lines[1], QString());
            EXPECT_TRUE(lines[2].startsWith(QLatin1String("FREQ")));
            EXPECT_EQ(lines[lines.size() - 3], QString());
            EXPECT_EQ(lines[lines.size() - 2], options.footerLine);
            EXPECT_EQ(lines.last(), QString());
            EXPECT_EQ(lines.size(), rows.size() + 5); // date, blank, rows, blank, footer, end
            break;
        }
        case TExportFormat::Excel: {
            EXPECT_TRUE(ExportHoldsLines(format));
            const Rows read = ReadWithPython(kXlsxReader, path);
            ASSERT_EQ(read.size(), rows.size() + 2);
            EXPECT_EQ(read.first(), (QStringList{date, {}, {}, {}}));
            EXPECT_EQ(read.last(), (QStringList{options.footerLine, {}, {}, {}}));
            EXPECT_EQ(read.mid(1, rows.size()), rows);
            break;
        }
        case TExportFormat::Csv:
        case TExportFormat::Tab:
            EXPECT_FALSE(ExportHoldsLines(format));
            EXPECT_EQ(ReadWithPython(kCsvReader, path), rows);
            break;
        case TExportFormat::Dif:
            EXPECT_FALSE(ExportHoldsLines(format));
            EXPECT_EQ(ReadDif(path), Flattened(rows));
            break;
        case TExportFormat::Sylk:
            EXPECT_FALSE(ExportHoldsLines(format));
            EXPECT_EQ(Padded(ReadSylk(path), 4), Flattened(rows));
            break;
        }
        if (!ExportHoldsLines(format)) {
            EXPECT_FALSE(ReadText(path).contains(QLatin1String("Kew")));
            EXPECT_FALSE(ReadText(path).contains(QLatin1String("Created:")));
        }
    }

    // Neither option: none of the lines.
    TExportOptions plain;
    TTableExportSource source(table, Fields());
    const QString text = ReadText(Export(source, TExportFormat::Text, plain));
    EXPECT_FALSE(text.contains(QLatin1String("Created:")));
    EXPECT_TRUE(text.startsWith(QLatin1String("FREQ")));

    // The clipboard's HTML holds them, its text does not.
    TTableExportSource clip(table, Fields());
    const std::optional<TExportClipboard> data = ExportToClipboard(clip, options);
    ASSERT_TRUE(data.has_value());
    EXPECT_TRUE(data->html.contains(date));
    EXPECT_FALSE(data->text.contains(QLatin1String("Created:")));
    EXPECT_FALSE(data->text.contains(QLatin1String("Kew")));
}

TEST(Export, PlainTextIsInColumnsAndCutsLongValues)
{
    Table table;
    table.open(MakeTable(20), kivo::kdb::OpenMode::ReadOnly);
    TTableExportSource source(table, {{"FREQ", "Frequency"}, {"STATION", {}}});
    const QStringList lines = ReadText(Export(source, TExportFormat::Text)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 21);
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("Frequency    STATION")));
    EXPECT_FALSE(lines.join(u'\n').contains(QLatin1String("first line\nsecond")));
    EXPECT_TRUE(lines[3].contains(QLatin1String("first line second line")));
    // FREQ is a float column, twelve wide and right-aligned.
    const QString frequency = Expected(table)[0][0];
    EXPECT_EQ(lines[1].left(12), frequency.rightJustified(12));

    TTableExportSource narrow(table, {{"STATION", {}}});
    QList<TExportColumn> columns = narrow.columns();
    columns[0].width = 8;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    auto writer = MakeExportWriter(TExportFormat::Text);
    writer->begin(buffer, columns, {}, 1);
    writer->row(buffer, 1, {QStringLiteral("Radio Nacional")});
    writer->end(buffer);
    EXPECT_EQ(QString::fromUtf8(buffer.data()), "STATION\nRadio...\n");
}

TEST(Export, DatesAndTimesUseTheExportFormats)
{
    using kivo::kdb::FieldType;
    struct Case {
        FieldType type;
        QVariant value;
        const char* text;
    };
    const QList<Case> cases{
        {FieldType::Date, QDate(2024, 5, 1), "5/1/2024"},
        {FieldType::Date, QDate(2024, 12, 31), "12/31/2024"},
        {FieldType::Time, QTime(0, 5), "12:05 AM"},
        {FieldType::Time, QTime(18, 30, 59), "6:30 PM"},
        {FieldType::DateTime, QDateTime(QDate(2024, 5, 1), QTime(13, 7)), "1:07 PM 5/1/2024"},
        {FieldType::Date, QVariant(), ""},
        {FieldType::Float, 5005.5, "5005.5"},
        {FieldType::Float, 100.0, "100"},
        {FieldType::Boolean, true, "True"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportText(c.type, c.value), c.text) << c.value.toString().toStdString();
}

TEST(Export, FileNameKeepsItsFolderAndReplacesOnlyTheSuffix)
{
    const struct {
        const char* entered;
        TExportFormat format;
        const char* path;
    } cases[] = {
        {"/data/out", TExportFormat::Csv, "/data/out.csv"},
        {"/data/out.xls", TExportFormat::Csv, "/data/out.csv"},
        {"/data/out.tar.gz", TExportFormat::Html, "/data/out.htm"},
        {"/data/my.lists/out", TExportFormat::Tab, "/data/my.lists/out.tab"},
        {"/home/u/.local/x.csv", TExportFormat::Sylk, "/home/u/.local/x.slk"},
        {"/home/u/.hidden", TExportFormat::Dif, "/home/u/.hidden.dif"},
        {"/home/u/.hidden.txt", TExportFormat::Text, "/home/u/.hidden.txt"},
        {"", TExportFormat::Csv, ""},
        {"   ", TExportFormat::Csv, ""},
        {"/data/", TExportFormat::Csv, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportFileName(QString::fromUtf8(c.entered), c.format), QString::fromUtf8(c.path)) << c.entered;
}

// An export is a document the user keeps or shares: a new file follows the umask as every
// program's new file does, in every format; an export written again keeps the mode it had.
TEST(Export, ANewExportFollowsTheUmask)
{
    Table table;
    table.open(MakeTable(3), kivo::kdb::OpenMode::ReadOnly);
    struct Case {
        mode_t umask;
        unsigned expected;
    };
    for (const Case& c : {Case{022, 0644}, Case{0, 0666}}) {
        for (TExportFormat format : kExportFormats) {
            SCOPED_TRACE(ExportFileName(QStringLiteral("x"), format).toStdString() + " umask " + std::to_string(c.umask));
            QTemporaryDir folder;
            const QString path = ExportFileName(folder.filePath(QStringLiteral("rows")), format);
            TTableExportSource source(table, Fields());
            const mode_t before = ::umask(c.umask);
            const TExportResult result = ExportToFile(source, format, {}, path);
            ::umask(before);
            ASSERT_EQ(result, TExportResult::Written);
            EXPECT_EQ(kivo::test::fileMode(path), c.expected);
        }
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("rows.csv"));
    TTableExportSource source(table, Fields());
    ASSERT_EQ(ExportToFile(source, TExportFormat::Csv, {}, path), TExportResult::Written);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    TTableExportSource again(table, Fields());
    ASSERT_EQ(ExportToFile(again, TExportFormat::Csv, {}, path), TExportResult::Written);
    EXPECT_EQ(kivo::test::fileMode(path), 0600u);
}

// A cancelled or failed export leaves the file that was there as it was, and nothing else.
TEST(Export, CancelAndFailureLeaveNoHalfFile)
{
    Table table;
    table.open(MakeTable(1200), kivo::kdb::OpenMode::ReadOnly);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("rows.csv"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents\n");
    }
    QList<int> seen;
    TTableExportSource source(table, Fields());
    const auto cancelSecond = [&](int written, int total) {
        EXPECT_EQ(total, 1200);
        seen << written;
        return seen.size() < 2;
    };
    EXPECT_EQ(ExportToFile(source, TExportFormat::Csv, {}, path, cancelSecond), TExportResult::Cancelled);
    EXPECT_EQ(seen, (QList<int>{500, 1000}));
    EXPECT_EQ(ReadText(path), "old contents\n");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"rows.csv"});

    EXPECT_THROW(ExportToFile(source, TExportFormat::Csv, {}, folder.filePath(QStringLiteral("none/rows.csv"))),
                 kivo::InOutError);
    EXPECT_FALSE(QDir(folder.filePath(QStringLiteral("none"))).exists());

    seen.clear();
    const auto all = [&](int written, int) { seen << written; return true; };
    EXPECT_EQ(ExportToFile(source, TExportFormat::Csv, {}, path, all), TExportResult::Written);
    EXPECT_EQ(seen, (QList<int>{500, 1000, 1200}));
    EXPECT_EQ(ReadWithPython(kCsvReader, path).size(), 1201);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"rows.csv"});
}

TEST(Export, AnUnknownFieldIsRefused)
{
    Table table;
    table.open(MakeTable(5), kivo::kdb::OpenMode::ReadOnly);
    EXPECT_THROW(TTableExportSource(table, {{"NOSUCH", {}}}), kivo::kdb::DatabaseError);
}

// Excel cells keep their types: numbers are numbers, dates and times are dates and times shown
// as the other formats write them, texts stay texts even when they look like numbers; every
// column is 20 wide.
TEST(ExportReadBack, ExcelCellsKeepTheirTypes)
{
    QList<TExportColumn> columns(5);
    const QStringList captions{"FREQ", "DATE", "TIME", "LOGGED", "CODE"};
    for (int i = 0; i < columns.size(); ++i)
        columns[i].caption = captions[i];
    columns[0].numeric = true;
    columns[1].temporal = TExportTemporal::Date;
    columns[2].temporal = TExportTemporal::Time;
    columns[3].temporal = TExportTemporal::DateTime;
    const QString path = kivo::test::homeFolder() + QStringLiteral("/types.xlsx");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        auto writer = MakeExportWriter(TExportFormat::Excel);
        TExportOptions options;
        options.rowNumbers = true;
        writer->begin(file, columns, options, 3);
        writer->row(file, 1, {"5005.5", "5/1/2024", "6:30 PM", "1:07 PM 12/31/2024", "0042"});
        writer->row(file, 2, {"-3", "not a date", "", "", "=1+1"});
        writer->row(file, 3, {"n/a", "", "12:05 AM", "", ""});
        writer->end(file);
    }
    const char* typed = R"(
import json, sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).active
rows = [['%d-%d:%g' % (d.min, d.max, d.width) for d in sheet.column_dimensions.values()]]
for row in sheet.iter_rows():
    rows.append([type(c.value).__name__ + ':' + (str(c.value) if c.value is not None else '') +
                 (('|' + c.number_format) if c.is_date else '') for c in row])
print(json.dumps([[str(v) for v in r] for r in rows]))
)";
    const Rows read = ReadWithPython(typed, path);
    ASSERT_EQ(read.size(), 5);
    // One width for columns 1 to 6: 20 characters, stored with Excel's padding.
    EXPECT_EQ(read[0], QStringList{"1-6:20.7109"});
    const Rows expected{
        {"NoneType:", "str:FREQ", "str:DATE", "str:TIME", "str:LOGGED", "str:CODE"},
        {"int:1", "float:5005.5", "datetime:2024-05-01 00:00:00|m/d/yyyy", "time:18:30:00|h:mm AM/PM",
         "datetime:2024-12-31 13:07:00|h:mm AM/PM m/d/yyyy", "str:0042"},
        {"int:2", "int:-3", "str:not a date", "NoneType:", "NoneType:", "str:=1+1"},
        {"int:3", "str:n/a", "NoneType:", "time:00:05:00|h:mm AM/PM", "NoneType:", "NoneType:"},
    };
    EXPECT_EQ(read.mid(1), expected);
}

// The clipboard holds the tab-separated text and the HTML table of the same rows.
TEST(ExportReadBack, ClipboardHoldsTabTextAndHtml)
{
    Table table;
    table.open(MakeTable(30), kivo::kdb::OpenMode::ReadOnly);
    TExportOptions options;
    options.rowNumbers = true;
    TTableExportSource source(table, Fields());
    const std::optional<TExportClipboard> data = ExportToClipboard(source, options);
    ASSERT_TRUE(data.has_value());
    const QString folder = kivo::test::homeFolder();
    const auto save = [&](const QString& name, const QString& text) {
        QFile file(folder + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return file.fileName();
    };
    TTableExportSource again(table, Fields());
    const Rows fromText = ReadWithPython(kCsvReader, save(QStringLiteral("clip.tab"), data->text));
    EXPECT_EQ(fromText, ReadWithPython(kCsvReader, Export(again, TExportFormat::Tab, options)));
    EXPECT_EQ(fromText.size(), 31);
    EXPECT_EQ(fromText[3][2], kAwkward[2]);
    EXPECT_EQ(ReadWithPython(kHtmlReader, save(QStringLiteral("clip.htm"), data->html)), fromText);

    TTableExportSource cancelled(table, Fields());
    EXPECT_FALSE(ExportToClipboard(cancelled, options, [](int, int) { return false; }).has_value());
}

// A cancelled Excel export leaves neither the file nor the workbook's temporary folder.
TEST(Export, CancelledExcelLeavesNothing)
{
    Table table;
    table.open(MakeTable(1200), kivo::kdb::OpenMode::ReadOnly);
    QTemporaryDir folder;
    const QString temp = folder.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    qputenv("TMPDIR", temp.toUtf8());
    TTableExportSource source(table, Fields());
    const QString path = folder.filePath(QStringLiteral("rows.xlsx"));
    EXPECT_EQ(ExportToFile(source, TExportFormat::Excel, {}, path, [](int written, int) { return written < 1000; }),
              TExportResult::Cancelled);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"tmp"});
    EXPECT_TRUE(QDir(temp).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_EQ(ExportToFile(source, TExportFormat::Excel, {}, path), TExportResult::Written);
    EXPECT_TRUE(QDir(temp).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_EQ(ReadWithPython(kXlsxReader, path).size(), 1201);
}
