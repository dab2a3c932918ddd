#include "netcompanion/transfer/upload_file.h"

#include <QFile>
#include <QSaveFile>

namespace kivo::net {

QStringList AssembleUploadLines(const QStringList& reportLines, const QStringList& linkLines)
{
    return reportLines + linkLines;
}

QStringList ReadTextLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

bool WriteUploadFile(const QString& userFolder, QString* error)
{
    const QStringList lines = AssembleUploadLines(ReadTextLines(userFolder + QLatin1String(kReportFileName)),
                                                  ReadTextLines(userFolder + QLatin1String(kLinksFileName)));
    QSaveFile file(userFolder + QLatin1String(kUploadFileName));
    bool ok = file.open(QIODevice::WriteOnly);
    for (const QString& line : lines) {
        if (!ok)
            break;
        ok = file.write(line.toUtf8() + '\n') >= 0;
    }
    ok = ok && file.commit();
    if (!ok && error)
        *error = QStringLiteral("%1 cannot be written: %2").arg(file.fileName(), file.errorString());
    return ok;
}

} // namespace kivo::net
