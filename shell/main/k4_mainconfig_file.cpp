#include "shell/main/k4_mainconfig_file.h"

#include "shell/bases/k4_recent_databases.h"
#include "platform/app/data_files.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace kivo::shell {

namespace {

QString configPath(const QString& folder)
{
    return QDir(folder).filePath(QString::fromLatin1(kMainConfigFileName));
}

// Whether `path` is already the user's own regular file holding exactly `bytes`, as the writer
// would leave it: then there is nothing to write.
bool alreadyStored(const QString& path, const QByteArray& bytes)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) != 0
        || st.st_size != bytes.size())
        return false;
    QByteArray stored;
    return readDataFile(path, bytes.size() + 1, stored) == DataFileRead::Ok && stored == bytes;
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
    const QByteArray bytes = encodeMainConfig(stored);
    // Most exits change no setting: the file is then left as it is, not written anew.
    if (alreadyStored(path, bytes))
        return;
    QString why;
    if (!writeDataFile(path, bytes, &why))
        throw InOutError(QStringLiteral("Cannot write %1: %2").arg(path, why));
}

} // namespace kivo::shell
