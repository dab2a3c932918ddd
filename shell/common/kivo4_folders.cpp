#include "shell/common/kivo4_folders.h"

#include "shell/common/kivo4_settings.h"
#include "platform/rtl/kivo_exceptions.h"
#include "platform/app/program_folders.h"
#include "platform/registry/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kivo {

namespace {

QString withSlash(QString path)
{
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    return path;
}

// The folder the programs of the suite keep in common, whatever the program's own name.
QString suiteFolderIn(QStandardPaths::StandardLocation location)
{
    return withSlash(QStandardPaths::writableLocation(location)) + QStringLiteral("Halvex/Kivo4/");
}

} // namespace

QString PerUserDataFolder()
{
    return suiteFolderIn(QStandardPaths::GenericDataLocation);
}

void RelocateUserFolder(const QString& programUserFolder)
{
    const QString target = PerUserDataFolder();
    const QFileInfo source(programUserFolder);
    const bool haveSource = !programUserFolder.isEmpty() && source.isDir();
    if (GetUserFolder() == target && !haveSource)
        return;

    SetUserFolder(target);
    if (!QFileInfo(target).isDir()) {
        if (!QDir().mkpath(target))
            throw InOutError(QStringLiteral("Unable to create the folder %1").arg(target));
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    if (!haveSource)
        return;

    const QDir from(programUserFolder);
    for (const QFileInfo& file : from.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString copy = target + file.fileName();
        if (!QFileInfo::exists(copy))
            QFile::copy(file.absoluteFilePath(), copy);
        // The shipped files are read-only where the suite is installed; the user's copies are
        // the user's to change.
        QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    }
}

void RelocateUserFolder()
{
    RelocateUserFolder(shippedDataFolder() + QStringLiteral("User/"));
}

void SetDefaultAudioFolder()
{
    const QString stored = GetAudioFolder();
    if (!stored.isEmpty() && stored.compare(QStringLiteral("C:\\Kivo_Audio"), Qt::CaseInsensitive) != 0)
        return;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return;
    const QString folder = QDir(documents).filePath(QStringLiteral("Kivo_Audio"));
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw InOutError(QStringLiteral("Unable to create the folder %1").arg(folder));
    SetAudioFolder(folder);
}

void FixParadoxNetDir()
{
    if (GetParadoxNetDirChanged())
        return;
    SetParadoxNetDirChanged(true);
}

bool IsDCOMEnabled()
{
    const auto key = registry::Registry::localMachine().openKeyReadOnly(QStringLiteral("SOFTWARE\\Microsoft\\OLE"));
    if (!key || !key->valueExists(QStringLiteral("EnableDCOM")))
        return true;
    return key->readString(QStringLiteral("EnableDCOM")).compare(QStringLiteral("Y"), Qt::CaseInsensitive) == 0;
}

QString GetDCOMStateText()
{
    const bool enabled = IsDCOMEnabled();
    SetDCOMAvailable(enabled);
    return enabled ? QStringLiteral("DCOM Available") : QStringLiteral("DCOM NOT Active");
}

} // namespace kivo
