#include "audio/recorder/rec_file_names.h"

#include <QDir>
#include <QFileInfo>

namespace kivo::recorder {

QString UnusedFileName(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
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
    return fileName + runStart.toUTC().toString(QStringLiteral("'_'yyyyMMdd'_'HHmm"));
}

} // namespace kivo::recorder
