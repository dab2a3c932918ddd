/*
 * Keeps the companion's log as a list of lines, newest first, trimmed to kMaxLines after every add
 * and every load. The list moves to and from kivonet.log in the user folder as UTF-8 text, with a
 * line end after each line. Load replaces the list only when the file can be read; Save writes the
 * whole list and throws InOutError when it cannot.
 */
#include "netcompanion/core/kivonet_log.h"

#include "platform/app/data_files.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QDir>

namespace kivo::net {

namespace {

QString logPath(const QString& folder)
{
    return QDir(folder).filePath(QString::fromLatin1(kLogFileName));
}

// A log file much longer than 50 lines of text is not the companion's.
constexpr qint64 kMaxLogBytes = 1 << 20;

} // namespace

QString TKivoNetLog::LogLine(const QDateTime& keptUtc, const QString& text)
{
    if (text.isEmpty())
        return QString();
    // For example, 2026-12-14 15:30 UTC with the text "Started" gives "2026 12 14 15:30:00
    // Started".
    return keptUtc.toUTC().toString(QStringLiteral("yyyy MM dd HH:mm:ss")) + QStringLiteral("  ") + text;
}

void TKivoNetLog::AddLogLine(const QDateTime& keptUtc, const QString& text)
{
    // The new line goes in at the top, so once there are 51 lines trim drops the oldest one at the
    // bottom.
    lines_.prepend(LogLine(keptUtc, text));
    trim();
}

void TKivoNetLog::trim()
{
    while (lines_.size() > kMaxLines)
        lines_.removeLast();
}

bool TKivoNetLog::Load(const QString& userFolder)
{
    QByteArray bytes;
    if (readDataFile(logPath(userFolder), kMaxLogBytes, bytes) != DataFileRead::Ok)
        return false;
    QString text = QString::fromUtf8(bytes);
    // Turning CRLF into LF before splitting keeps a stray '\r' off the end of every line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A file ends with its last line's end, not with an empty line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    lines_ = lines;
    trim();
    return true;
}

void TKivoNetLog::Save(const QString& userFolder) const
{
    // An empty or relative folder is refused, so the log is never written into the current
    // directory.
    if (userFolder.isEmpty() || QDir::isRelativePath(userFolder))
        throw InOutError(QStringLiteral("Cannot write %1: the user folder is not known").arg(QString::fromLatin1(kLogFileName)));
    QByteArray bytes;
    for (const QString& line : lines_)
        bytes += line.toUtf8() + '\n';
    QString why;
    if (!writeDataFile(logPath(userFolder), bytes, &why))
        throw InOutError(QStringLiteral("Cannot write %1: %2").arg(logPath(userFolder), why));
}

} // namespace kivo::net
