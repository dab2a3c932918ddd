#include "platform/com/plugin_registration.h"

#include "platform/com/com_base.h"
#include "platform/registry/registry.h"

#include <QFileInfo>
#include <QLibrary>

namespace kivo::com {

namespace {

using Result = PluginRegistration::Result;

const char* entryName(bool unregister)
{
    return unregister ? "DllUnregisterServer" : "DllRegisterServer";
}

PluginRegistration failure(bool unregister, const QString& file, HRESULT hr)
{
    return {Result::Failed, QStringLiteral("%1 of \"%2\" failed: %3").arg(QLatin1String(entryName(unregister)), file, hresultText(hr))};
}

PluginRegistration registerFile(const QString& file, bool unregister)
{
    const QFileInfo info(file);
    if (!info.isFile())
        return {Result::CannotLoad, QStringLiteral("\"%1\" is not a file").arg(file)};
    // The class registry keeps the absolute path: hosts load the plug-in from there only.
    QLibrary library(info.canonicalFilePath());
    if (!library.load())
        return {Result::CannotLoad, QStringLiteral("cannot load \"%1\": %2").arg(file, library.errorString())};
    const char* entry = entryName(unregister);
    const auto call = reinterpret_cast<DllRegisterServerFn>(library.resolve(entry));
    if (!call) {
        library.unload();
        return {Result::NotAPlugin, QStringLiteral("\"%1\" has no %2").arg(file, QLatin1String(entry))};
    }
    // Loaded it stays (see the header): the library object goes, the library does not.
    const HRESULT hr = call();
    if (failed(hr))
        return failure(unregister, file, hr);
    return {Result::Done, QStringLiteral("%1 of \"%2\" succeeded.").arg(QLatin1String(entry), file)};
}

} // namespace

QList<PluginRegistration> RegisterPluginFiles(const QStringList& files, bool unregister)
{
    QList<PluginRegistration> outcomes;
    bool stored = true;
    {
        registry::ProcessWriteBatch batch;
        for (const QString& file : files)
            outcomes << registerFile(file, unregister);
        stored = batch.store();
    }
    if (!stored) {
        for (qsizetype i = 0; i < files.size(); ++i) {
            if (outcomes[i].done())
                outcomes[i] = failure(unregister, files[i], REGDB_E_WRITEREGDB);
        }
    }
    return outcomes;
}

} // namespace kivo::com
