/*
 * Builds the upload file in the user folder from the report file's lines followed by the links
 * file's lines. ReadTextLines splits a UTF-8 file into lines without their LF or CRLF endings, and
 * WriteUploadFile joins the lines with LF and writes the result, passing on the writer's error
 * text when the write fails.
 */
#include "netcompanion/transfer/upload_file.h"

#include "platform/app/file_writer.h"

#include <QFile>

namespace kivo::net {

QStringList AssembleUploadLines(const QStringList& reportLines, const QStringList& linkLines)
{
    // Report lines come first; either list may be empty.
    return reportLines + linkLines;
}

QStringList ReadTextLines(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file counts as no lines, so the upload file is still written from
    // the other one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    // Without this check, split would give one empty line for an empty file.
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final LF leaves an empty last element: "a\nb\n" splits to "a", "b" and "", and the empty
    // one is dropped. An unended last line is kept.
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    for (QString& line : lines) {
        // Only one trailing CR is removed, which turns CRLF lines into plain ones.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

bool WriteUploadFile(const QString& userFolder, QString* error)
{
    const QStringList lines = AssembleUploadLines(ReadTextLines(userFolder + QLatin1String(kReportFileName)),
                                                  ReadTextLines(userFolder + QLatin1String(kLinksFileName)));
    QByteArray text;
    for (const QString& line : lines)
        text += line.toUtf8() + '\n';
    FileWriteError failure;
    const bool ok = writeFile(userFolder + QLatin1String(kUploadFileName), text, &failure, FileAccess::UserOnly);
    // error may be null; the failure text is copied only when a place for it is given.
    if (!ok && error)
        *error = failure.text;
    return ok;
}

} // namespace kivo::net
