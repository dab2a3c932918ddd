#include "database/export/export_file.h"

#include "platform/rtl/kivo_exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace kivo::database {

namespace {
constexpr int kBatchRows = 500;
}

QString ExportFileName(const QString& entered, TExportFormat format)
{
    const QString name = entered.trimmed();
    if (name.isEmpty() || name.endsWith(u'/'))
        return {};
    const int slash = int(name.lastIndexOf(u'/'));
    const QString folder = name.left(slash + 1);
    QString base = name.mid(slash + 1);
    const int dot = int(base.indexOf(u'.', 1)); // a hidden name's leading dot is part of the name
    if (dot > 0)
        base.truncate(dot);
    if (base.isEmpty() || base == QLatin1String("."))
        return {};
    return folder + base + u'.' + ExportSuffix(format);
}

TExportResult ExportToFile(TTableExportSource& source, TExportFormat format,
                           const TExportOptions& options, const QString& path,
                           const TExportProgress& progress)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw InOutError(QStringLiteral("Cannot write \"%1\": %2")
                             .arg(QDir::toNativeSeparators(path), file.errorString()));
    const auto writer = MakeExportWriter(format);
    const int total = source.rowCount();
    writer->begin(file, source.columns(), options, total);
    int read = 0;
    int number = 0;
    while (read < total) {
        const QList<QStringList> rows = source.rows(read, kBatchRows);
        read = qMin(total, read + kBatchRows);
        for (const QStringList& row : rows)
            writer->row(file, ++number, row);
        if (progress && !progress(read, total)) {
            file.cancelWriting();
            return TExportResult::Cancelled;
        }
    }
    writer->end(file);
    if (!file.commit())
        throw InOutError(QStringLiteral("Cannot write \"%1\": %2")
                             .arg(QDir::toNativeSeparators(path), file.errorString()));
    return TExportResult::Written;
}

} // namespace kivo::database
