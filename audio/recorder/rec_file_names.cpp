/*
 * Checks a name for an event's files and derives the names that recordings are written under.
 */
#include "audio/recorder/rec_file_names.h"

#include "platform/app/file_name_rules.h"

#include <QDir>
#include <QFileInfo>

namespace kivo::recorder {

QString RecFileNameFault(const QString& name)
{
    // The longest of the extensions an event's files take (".wav", ".txt") counts for the length.
    switch (FileNameFaultOf(name, u".wav")) {
    case FileNameFault::None: return {};
    case FileNameFault::ControlCharacter: return QStringLiteral("holds a control character");
    case FileNameFault::Empty: return QStringLiteral("is empty");
    case FileNameFault::DotName: return QStringLiteral("names a folder");
    case FileNameFault::Separator: return QStringLiteral("holds a folder");
    case FileNameFault::TooLong: return QStringLiteral("is too long");
    }
    return QStringLiteral("is not a file name");
}

QString UnusedFileName(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    // Counts upward until a free name is found: an existing "log.wav" gives "log (2).wav".
    // completeBaseName keeps inner dots, so "a.b.wav" gives "a.b (2).wav".
    for (int n = 2;; ++n) {
        const QString candidate = info.dir().filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString RunFileName(const QString& fileName, const QDateTime& runStart, bool recurring)
{
    if (!recurring || !runStart.isValid())
        return fileName;
    // The start is converted to UTC before formatting, so the appended "_yyyyMMdd_HHmm" does not
    // depend on the time zone the start was given in.
    return fileName + runStart.toUTC().toString(QStringLiteral("'_'yyyyMMdd'_'HHmm"));
}

} // namespace kivo::recorder
