/*
 * Reads the settings record from the user folder, sets a damaged file aside so that the defaults
 * can take its place, and writes the record whole through writeDataFile. It also turns a read
 * result into the message the window shows. ReadSettings' result tells the caller whether to fall
 * back to SetDefaultSettings, and its keptAs name is what SettingsReadMessage reports for a
 * Damaged read.
 */
#include "netcompanion/core/kivonet_settings.h"

#include "platform/app/data_files.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QDir>
#include <QFileInfo>

namespace kivo::net {

namespace {

QString settingsPath(const QString& folder)
{
    return QDir(folder).filePath(QString::fromLatin1(kSettingsFileName));
}

} // namespace

TSettingsRead ReadSettings(const QString& userFolder, TKivoNetConfigRec& rec, QString* keptAs)
{
    // keptAs is cleared first, so a caller never sees a stale name after an Ok, Missing or
    // DamagedLeft result.
    if (keptAs)
        keptAs->clear();
    const QString path = settingsPath(userFolder);
    QByteArray bytes;
    // The limit is one byte past a whole record. Either way, any file that is not exactly kSize
    // bytes ends as Damaged: a short one, one a byte too long, or two records back to back.
    switch (readDataFile(path, TKivoNetConfigRec::kSize + 1, bytes)) {
    case DataFileRead::Missing:
        return TSettingsRead::Missing;
    case DataFileRead::Ok:
        if (const auto read = TKivoNetConfigRec::decode(bytes)) {
            rec = *read;
            return TSettingsRead::Ok;
        }
        break;
    case DataFileRead::NotRegular:
        // A folder at the file's path is never moved: it is reported as DamagedLeft and left as it
        // is. Any other entry that is not a regular file falls through to being set aside.
        if (QFileInfo(path).isDir())
            return TSettingsRead::DamagedLeft;
        break;
    case DataFileRead::Unreadable:
        break;
    }
    // An empty name means the file could not be moved aside, so it stays in place and is reported
    // as DamagedLeft, with keptAs left empty.
    const QString aside = setAsideDamagedFile(path);
    if (aside.isEmpty())
        return TSettingsRead::DamagedLeft;
    if (keptAs)
        *keptAs = aside;
    return TSettingsRead::Damaged;
}

void WriteSettings(const QString& userFolder, const TKivoNetConfigRec& rec)
{
    // An empty or relative folder is refused, so the file is never written into the current
    // directory.
    if (userFolder.isEmpty() || QDir::isRelativePath(userFolder))
        throw InOutError(QStringLiteral("Cannot write %1: the user folder is not known").arg(QString::fromLatin1(kSettingsFileName)));
    const QString path = settingsPath(userFolder);
    QString why;
    if (!writeDataFile(path, rec.encode(), &why))
        throw InOutError(QStringLiteral("Cannot write %1: %2").arg(path, why));
}

void SetDefaultSettings(const QString& userFolder, TKivoNetConfigRec& rec)
{
    // The defaults are assigned before the write, so rec holds them even when WriteSettings
    // throws.
    rec = TKivoNetConfigRec();
    WriteSettings(userFolder, rec);
}

QString SettingsReadMessage(TSettingsRead result, const QString& userFolder, const QString& keptAs)
{
    const QString path = settingsPath(userFolder);
    switch (result) {
    case TSettingsRead::Damaged:
        return QStringLiteral("The settings file %1 was damaged; it was kept as %2 and the default settings are used")
            .arg(path, keptAs);
    case TSettingsRead::DamagedLeft:
        return QStringLiteral("The settings file %1 cannot be read; the default settings are used").arg(path);
    case TSettingsRead::Ok:
    case TSettingsRead::Missing:
        break;
    }
    return QString();
}

} // namespace kivo::net
