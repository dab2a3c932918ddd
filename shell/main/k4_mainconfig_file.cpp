#include "shell/main/k4_mainconfig_file.h"

#include "shell/main/k4_recent_databases.h"
#include "platform/app/data_files.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QDir>
#include <QFileInfo>

namespace kivo::shell {

namespace {

QString configPath(const QString& folder)
{
    return QDir(folder).filePath(QString::fromLatin1(kMainConfigFileName));
}

} // namespace

ConfigReadResult readMainConfig(const QString& folder, TMainConfigRec& rec, QString* keptAs)
{
    if (keptAs)
        keptAs->clear();
    const QString path = configPath(folder);
    QByteArray bytes;
    switch (readDataFile(path, TMainConfigRec::Size + 1, bytes)) {
    case DataFileRead::Missing:
        return ConfigReadResult::Missing;
    case DataFileRead::Ok:
        if (decodeMainConfig(bytes, rec)) {
            rec.Reopen = DatabaseListFromEntryTexts(rec.Reopen);
            return ConfigReadResult::Ok;
        }
        break;
    case DataFileRead::NotRegular:
        // A folder is the user's: it stays where it is (and no settings file can be written).
        if (QFileInfo(path).isDir())
            return ConfigReadResult::UnreadableLeft;
        break;
    case DataFileRead::Unreadable:
        break;
    }
    // Keep what stands there for the user instead of letting the defaults overwrite it.
    const QString aside = setAsideDamagedFile(path);
    if (aside.isEmpty())
        return ConfigReadResult::UnreadableLeft;
    if (keptAs)
        *keptAs = aside;
    return ConfigReadResult::Unreadable;
}

void writeMainConfig(const QString& folder, const TMainConfigRec& rec)
{
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        throw InOutError(QStringLiteral("Cannot write %1: the user folder is not known").arg(QString::fromLatin1(kMainConfigFileName)));
    const QString path = configPath(folder);
    TMainConfigRec stored = rec;
    stored.Reopen = DatabaseListToEntryTexts(rec.Reopen);
    QString why;
    if (!writeDataFile(path, encodeMainConfig(stored), &why))
        throw InOutError(QStringLiteral("Cannot write %1: %2").arg(path, why));
}

} // namespace kivo::shell
