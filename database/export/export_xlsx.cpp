// The Excel writer: an .xlsx workbook built by libxlsxwriter in a private temporary folder and
// copied to the device when it is complete. Rows go out in order, so the library keeps only one
// row in memory (its constant-memory mode), whatever the number of rows.

#include "database/export/export_writer_base.h"
#include "platform/app/suite_module.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QFile>
#include <QTemporaryDir>


#include <xlsxwriter.h>

namespace kivo::database::detail {

namespace {

constexpr double kColumnWidth = 20;
// The longest text a cell holds; a longer one is cut and ends in "...".
constexpr int kMaxCellText = 32767;

// libxlsxwriter, loaded by the first Excel export: with its zip and crypto libraries it is
// nothing a program's start needs.
#define KIVO_XLSX_FUNCTIONS(F)                                                                  \
    F(lxw_strerror) F(workbook_new_opt) F(workbook_add_worksheet) F(workbook_add_format)        \
    F(workbook_close) F(format_set_num_format) F(worksheet_set_column) F(worksheet_write_number) \
    F(worksheet_write_datetime) F(worksheet_write_string)

struct Xlsx {
#define KIVO_XLSX_MEMBER(name) decltype(&::name) name = nullptr;
    KIVO_XLSX_FUNCTIONS(KIVO_XLSX_MEMBER)
#undef KIVO_XLSX_MEMBER
    QString error;
};

// The library's functions, or an InOutError that says why they cannot be had.
const Xlsx& xlsx()
{
    static const Xlsx api = [] {
        static LazyLibrary library(LazyLibrary::SystemLibrary, QStringLiteral("xlsxwriter"),
                                   QStringLiteral("writes Excel workbooks"), 4);
        Xlsx x;
#define KIVO_XLSX_RESOLVE(name) libraryFunction(x.name, #name),
        library.resolveAll({KIVO_XLSX_FUNCTIONS(KIVO_XLSX_RESOLVE)}, &x.error);
#undef KIVO_XLSX_RESOLVE
        return x;
    }();
    if (!api.error.isEmpty())
        throw InOutError(QStringLiteral("Excel export: %1").arg(api.error));
    return api;
}

void Check(lxw_error error)
{
    if (error != LXW_NO_ERROR)
        throw InOutError(QStringLiteral("Excel export: %1").arg(QString::fromUtf8(xlsx().lxw_strerror(error))));
}

class TXlsxWriter final : public TWriterBase {
public:
    ~TXlsxWriter() override
    {
        if (workbook_)
            xlsx_->workbook_close(workbook_); // an export given up: the folder goes with its file
    }

protected:
    void start(QIODevice&, int rowCount) override
    {
        const int beside = (options().header ? 1 : 0) + lineCount();
        if (rowCount + beside > LXW_ROW_MAX)
            throw InOutError(QStringLiteral("Excel export: %1 rows do not fit on a worksheet (%2 at most)")
                                 .arg(rowCount)
                                 .arg(LXW_ROW_MAX - beside));
        xlsx_ = &xlsx();
        if (!folder_.isValid())
            throw InOutError(QStringLiteral("Excel export: no temporary folder: %1").arg(folder_.errorString()));
        file_ = folder_.filePath(QStringLiteral("export.xlsx")).toUtf8();
        tmpdir_ = folder_.path().toUtf8();
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmpdir_.data();
        workbook_ = xlsx_->workbook_new_opt(file_.constData(), &options);
        if (!workbook_)
            throw InOutError(QStringLiteral("Excel export: the workbook cannot be made"));
        sheet_ = xlsx_->workbook_add_worksheet(workbook_, nullptr);
        dateFormat_[int(TExportTemporal::Date)] = NumberFormat("m/d/yyyy");
        dateFormat_[int(TExportTemporal::Time)] = NumberFormat("h:mm AM/PM");
        dateFormat_[int(TExportTemporal::DateTime)] = NumberFormat("h:mm AM/PM m/d/yyyy");
        if (!columns().isEmpty())
            Check(xlsx_->worksheet_set_column(sheet_, 0, lxw_col_t(columns().size() - 1), kColumnWidth, nullptr));
    }

    void cells(QIODevice&, const QStringList& values, bool header) override
    {
        for (int i = 0; i < values.size(); ++i) {
            const QString& text = values[i];
            if (text.isEmpty())
                continue;
            const auto column = lxw_col_t(i);
            const TExportTemporal temporal = header ? TExportTemporal::None : columns()[i].temporal;
            if (asNumber(i, text, header)) {
                Check(xlsx_->worksheet_write_number(sheet_, row_, column, text.toDouble(), nullptr));
            } else if (temporal != TExportTemporal::None && ExportDateTime(temporal, text).isValid()) {
                lxw_datetime moment = Moment(temporal, ExportDateTime(temporal, text));
                Check(xlsx_->worksheet_write_datetime(sheet_, row_, column, &moment, dateFormat_[int(temporal)]));
            } else {
                const QByteArray bytes = (text.size() > kMaxCellText ? text.left(kMaxCellText - 3) + QLatin1String("...")
                                                                     : text)
                                             .toUtf8();
                Check(xlsx_->worksheet_write_string(sheet_, row_, column, bytes.constData(), nullptr));
            }
        }
        ++row_;
    }

    // The export date and the footer line: a text in the first cell of a row of its own.
    void line(QIODevice&, const QString& text, bool) override
    {
        const QByteArray bytes = text.left(kMaxCellText).toUtf8();
        Check(xlsx_->worksheet_write_string(sheet_, row_, 0, bytes.constData(), nullptr));
        ++row_;
    }

    void finish(QIODevice& out) override
    {
        lxw_workbook* workbook = workbook_;
        workbook_ = nullptr;
        Check(xlsx_->workbook_close(workbook));
        QFile file(QString::fromUtf8(file_));
        if (!file.open(QIODevice::ReadOnly))
            throw InOutError(QStringLiteral("Excel export: %1").arg(file.errorString()));
        while (!file.atEnd())
            Put(out, file.read(1 << 20));
    }

private:
    lxw_format* NumberFormat(const char* pattern)
    {
        lxw_format* format = xlsx_->workbook_add_format(workbook_);
        xlsx_->format_set_num_format(format, pattern);
        return format;
    }

    // A time alone is a day's fraction, with no date.
    static lxw_datetime Moment(TExportTemporal temporal, const QDateTime& value)
    {
        const QDate date = value.date();
        const QTime time = value.time();
        lxw_datetime moment{};
        if (temporal != TExportTemporal::Time) {
            moment.year = date.year();
            moment.month = date.month();
            moment.day = date.day();
        }
        moment.hour = time.hour();
        moment.min = time.minute();
        moment.sec = time.second();
        return moment;
    }

    const Xlsx* xlsx_ = nullptr;
    QTemporaryDir folder_;
    QByteArray file_;
    QByteArray tmpdir_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* dateFormat_[4] = {};
    lxw_row_t row_ = 0;
};

} // namespace

std::unique_ptr<TExportWriter> MakeXlsxWriter() { return std::make_unique<TXlsxWriter>(); }

} // namespace kivo::database::detail
