#include "core/shipped_plugins.h"

#include "platform/app/dsx_version.h"
#include "platform/app/program_folders.h"
#include "platform/app/suite_module.h"
#include "platform/com/class_registry.h"
#include "platform/com/plugin_registration.h"
#include "platform/gui/suite_program.h"
#include "platform/registry/registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>

#ifndef KIVO_PLUGIN_FOLDER_FROM_PROGRAM
#define KIVO_PLUGIN_FOLDER_FROM_PROGRAM "../lib/kivo4"
#endif

namespace kivo::shell {

QString ShippedPluginFolder()
{
    const QString installed = QDir::cleanPath(programFolder() + QStringLiteral(KIVO_PLUGIN_FOLDER_FROM_PROGRAM));
    if (QFileInfo(installed).isDir())
        return installed + u'/';
    return programFolder();
}

namespace {

// The canonical paths of the plug-ins that registered classes name.
QSet<QString> registeredPluginPaths()
{
    const com::ClassRegistry classes;
    QSet<QString> named;
    for (const QUuid& clsid : classes.classes())
        named.insert(QFileInfo(classes.inprocServerPath(clsid)).canonicalFilePath());
    return named;
}

// Whether `file` may be a plug-in to register: every library beside the drivers but the
// signal-processing library and the suite's modules, which are none; one that cannot be
// registered is reported by the registration. Told by name, without loading anything: a start
// would otherwise load the signal-processing library and the modules each time.
bool mayBeAPlugin(const QFileInfo& file)
{
    const QString name = file.fileName();
    const QString signalLibrary = QStringLiteral("lib" KIVO_DSX_LIBRARY_NAME ".so");
    return name != signalLibrary && !name.startsWith(signalLibrary + u'.') && !isSuiteModuleFile(name);
}

// The names of the shared libraries in `dir` (ending ".so" in any case, as the toolkit's
// caseless "*.so" filter took them), in name order. Told by their ending: a wildcard filter
// builds a regular expression for every listing.
QStringList sharedLibraryNames(const QDir& dir)
{
    QStringList names = dir.entryList(QDir::Files, QDir::Name);
    names.removeIf([](const QString& name) { return !name.endsWith(QLatin1String(".so"), Qt::CaseInsensitive); });
    return names;
}

} // namespace

QStringList UnregisteredPlugins(const QString& folder)
{
    const QSet<QString> named = registeredPluginPaths();
    QStringList unregistered;
    const QDir dir(folder);
    for (const QString& name : sharedLibraryNames(dir)) {
        const QFileInfo plugin(dir.filePath(name));
        const QString path = plugin.canonicalFilePath();
        if (!named.contains(path) && mayBeAPlugin(plugin))
            unregistered << path;
    }
    return unregistered;
}

QString PluginFolderStamp(const QString& folder)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto add = [&hash](const QString& text) {
        hash.addData(text.toUtf8());
        hash.addData(QByteArrayView("\n"));
    };
    add(QFileInfo(folder).canonicalFilePath());
    const QDir dir(folder);
    for (const QString& name : sharedLibraryNames(dir)) {
        struct stat st {};
        if (!mayBeAPlugin(QFileInfo(name)) || ::stat(QFile::encodeName(dir.filePath(name)).constData(), &st) != 0)
            continue;
        add(QStringLiteral("%1 %2 %3 %4.%5")
                .arg(name)
                .arg(qulonglong(st.st_ino))
                .arg(qlonglong(st.st_size))
                .arg(qlonglong(st.st_mtim.tv_sec))
                .arg(qlonglong(st.st_mtim.tv_nsec)));
    }
    for (const QUuid& clsid : com::ClassRegistry().classes())
        add(clsid.toString());
    return QString::fromLatin1(hash.result().toHex());
}

namespace {

// Where a start keeps the stamp of the plug-in folder whose plug-ins it found all registered.
const registry::KeyPath kPluginsKey(QStringLiteral("Software\\Halvex\\Kivo4\\Plug-ins"));
const QString kRegisteredStamp = QStringLiteral("Registered Folder Stamp");

QString keptStamp()
{
    const auto key = registry::Registry::currentUser().openKeyReadOnly(kPluginsKey);
    if (!key || key->valueType(kRegisteredStamp) != registry::ValueType::String)
        return {};
    return key->readString(kRegisteredStamp);
}

// The key and its value in one write of the store.
void keepStamp(const QString& stamp)
{
    registry::WriteBatch batch(registry::Registry::currentUser());
    if (auto key = registry::Registry::currentUser().openKey(kPluginsKey, true))
        key->writeString(kRegisteredStamp, stamp);
    if (!batch.store())
        throw registry::RegistryWriteError(QStringLiteral("Failed to set data for '%1'").arg(kRegisteredStamp));
}

// Registers `plugins` in this program: a line for each that could not be registered, also said
// on the standard error output under `program`'s name.
QStringList registerHere(const char* program, const QStringList& plugins)
{
    const QList<com::PluginRegistration> outcomes = com::RegisterPluginFiles(plugins);
    QStringList problems;
    for (qsizetype i = 0; i < plugins.size(); ++i) {
        if (outcomes[i].done())
            continue;
        problems << QStringLiteral("The plug-in \"%1\" could not be registered: %2").arg(plugins[i], outcomes[i].text);
        SayOnStandardError(program, problems.last());
    }
    return problems;
}

} // namespace

void RegisterShippedPluginsThen(const char* program, QObject* context, std::function<void(const QStringList&)> done,
                                const QString& folder)
{
    RegisterShippedPluginsThen(
        program, context,
        [done = std::move(done)](const QStringList& problems, const std::function<void()>& keep) {
            if (keep)
                keep();
            done(problems);
        },
        folder);
}

void RegisterShippedPluginsThen(const char* program, QObject* context,
                                std::function<void(const QStringList&, std::function<void()> keepStamp)> done,
                                const QString& folder)
{
    const QString from = folder.isEmpty() ? ShippedPluginFolder() : folder;
    const QString stamp = PluginFolderStamp(from);
    const bool unchanged = !stamp.isEmpty() && stamp == keptStamp();
    const QStringList plugins = unchanged ? QStringList() : UnregisteredPlugins(from);
    const QStringList problems = registerHere(program, plugins);
    // The stamp of the folder as it now is, once every plug-in of it is registered.
    std::function<void()> keep;
    if (!unchanged && problems.isEmpty())
        keep = [stamp = plugins.isEmpty() ? stamp : PluginFolderStamp(from)] { keepStamp(stamp); };
    QMetaObject::invokeMethod(
        context, [done = std::move(done), problems, keep = std::move(keep)] { done(problems, keep); }, Qt::QueuedConnection);
}

} // namespace kivo::shell
