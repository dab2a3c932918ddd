#include "platform/app/user_folder.h"

#include "platform/registry/registry.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

namespace kivo {

QString withTrailingSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString suiteDataFolder()
{
    return withTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) + QStringLiteral("Halvex/Kivo4/");
}

QString storedUserFolder()
{
    try {
        const auto key = registry::Registry::currentUser().openKeyReadOnly(QString::fromLatin1(kSuiteConfigKey));
        const QString name = QString::fromLatin1(kUserFolderValue);
        if (!key || key->valueType(name) != registry::ValueType::String)
            return {};
        return key->readString(name);
    } catch (const std::exception&) {
        return {};
    }
}

void storeUserFolder(const QString& folder)
{
    registry::Registry& store = registry::Registry::currentUser();
    store.openKey(QString::fromLatin1(kSuiteConfigKey), true)->writeString(QString::fromLatin1(kUserFolderValue), folder);
    if (!store.backend().lastWriteOk())
        throw registry::RegistryWriteError(QStringLiteral("Failed to set data for '%1'").arg(QString::fromLatin1(kUserFolderValue)));
}

QString userFolder()
{
    const QString stored = storedUserFolder();
    if (stored.isEmpty() || QDir::isRelativePath(stored))
        return suiteDataFolder();
    return withTrailingSlash(stored);
}

bool makePrivateFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    // From the top down: each missing folder is made, then given 0700 (mkdir's mode is cut by
    // the umask, which may take the owner's bits too).
    const QStringList names = absolute.split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString& name : names) {
        current += u'/' + name;
        const QByteArray native = QFile::encodeName(current);
        struct stat st {};
        if (::stat(native.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return false;
            continue;
        }
        if (::mkdir(native.constData(), 0700) != 0) {
            if (errno != EEXIST)
                return false;
            continue; // made by another program a moment ago: theirs to keep
        }
        ::chmod(native.constData(), 0700);
    }
    struct stat st {};
    return ::stat(QFile::encodeName(absolute).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace kivo
