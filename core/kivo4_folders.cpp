#include "core/kivo4_folders.h"

#include "core/kivo4_settings.h"
#include "platform/rtl/kivo_exceptions.h"
#include "platform/app/program_folders.h"
#include "platform/app/user_folder.h"
#include "platform/registry/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kivo {

void RelocateUserFolder(const QString& programUserFolder)
{
    const QString target = suiteDataFolder();
    const QFileInfo source(programUserFolder);
    const bool haveSource = !programUserFolder.isEmpty() && source.isDir();
    if (storedUserFolder() == target && !haveSource)
        return;

    // The folder and its files first: a settings store that cannot be written must not leave
    // the program without its folder.
    if (!makePrivateFolder(target))
        throw InOutError(QStringLiteral("Unable to create the folder %1").arg(target));
    if (haveSource) {
        const QDir from(programUserFolder);
        for (const QFileInfo& file : from.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QString copy = target + file.fileName();
            if (!QFileInfo::exists(copy))
                QFile::copy(file.absoluteFilePath(), copy);
            // The shipped files are read-only where the suite is installed; the user's copies
            // are the user's to change.
            QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
        }
    }
    SetUserFolder(target);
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
    if (!makePrivateFolder(folder))
        throw InOutError(QStringLiteral("Unable to create the folder %1").arg(folder));
    SetAudioFolder(folder);
}

void FixParadoxNetDir()
{
    if (GetParadoxNetDirChanged())
        return;
    SetParadoxNetDirChanged(true);
}

bool RemoteRadioLayerBuilt()
{
    // The radio server kivo4server and the radio window's connection to it (platform/remote).
    return true;
}

bool DCOMEnabled(const std::optional<QString>& enableDcom, bool remoteLayerBuilt)
{
    // Nothing on this system sets the machine switch: only an administrator's "N" (or any
    // other word but "Y") turns the layer off.
    if (!remoteLayerBuilt)
        return false;
    return !enableDcom || enableDcom->trimmed().compare(QStringLiteral("Y"), Qt::CaseInsensitive) == 0;
}

bool IsDCOMEnabled()
{
    std::optional<QString> value;
    try {
        const auto key = registry::Registry::localMachine().openKeyReadOnly(QStringLiteral("SOFTWARE\\Microsoft\\OLE"));
        if (key && key->valueExists(QStringLiteral("EnableDCOM")))
            value = key->readString(QStringLiteral("EnableDCOM"));
    } catch (const registry::RegistryError&) {
        // A value that is not a text switches nothing on.
    }
    return DCOMEnabled(value, RemoteRadioLayerBuilt());
}

QString GetDCOMStateText()
{
    const bool enabled = IsDCOMEnabled();
    SetDCOMAvailable(enabled);
    return enabled ? QStringLiteral("DCOM Available") : QStringLiteral("DCOM NOT Active");
}

} // namespace kivo
