#include "platform/com/com_loader.h"

#include "platform/com/class_registry.h"
#include "platform/com/component_categories.h"

#include <QFileInfo>
#include <QLibrary>

#include <map>
#include <memory>

namespace kivo::com {

namespace {

struct Server {
    std::unique_ptr<QLibrary> library;
    DllGetClassObjectFn getClassObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
};

// The loaded plug-ins by file. Everything here runs on the GUI thread.
std::map<QString, Server>& servers()
{
    static std::map<QString, Server> loaded;
    return loaded;
}

// The loader runs on the GUI thread only.
QString loaderError;

HRESULT fail(HRESULT hr, const QString& why)
{
    loaderError = why;
    return hr;
}

HRESULT serverFor(const QUuid& clsid, Server** out)
{
    const QString path = ClassRegistry().inprocServerPath(clsid);
    if (path.isEmpty())
        return fail(REGDB_E_CLASSNOTREG, QStringLiteral("The class %1 is not registered").arg(guidToString(clsid)));
    const QFileInfo info(path);
    if (!info.isAbsolute() || !info.isFile())
        return fail(CO_E_DLLNOTFOUND, QStringLiteral("The plug-in \"%1\" of the class %2 is not a file").arg(path, guidToString(clsid)));
    const QString file = info.canonicalFilePath();
    auto& loaded = servers();
    auto it = loaded.find(file);
    if (it == loaded.end()) {
        Server s;
        s.library = std::make_unique<QLibrary>(file);
        if (!s.library->load())
            return fail(CO_E_DLLNOTFOUND, QStringLiteral("Cannot load \"%1\": %2").arg(file, s.library->errorString()));
        s.getClassObject = reinterpret_cast<DllGetClassObjectFn>(s.library->resolve("DllGetClassObject"));
        s.canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(s.library->resolve("DllCanUnloadNow"));
        if (!s.getClassObject || !s.canUnloadNow) {
            s.library->unload();
            return fail(CO_E_ERRORINDLL, QStringLiteral("\"%1\" is not a plug-in of this system").arg(file));
        }
        it = loaded.emplace(file, std::move(s)).first;
    }
    *out = &it->second;
    return S_OK;
}

} // namespace

HRESULT CoGetClassObject(const QUuid& clsid, const QUuid& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid == CLSID_StdComponentCategoriesMgr) {
        ComPtr<IClassFactory> factory(new ClassFactory([] { return makeComponentCategoriesManager(); }));
        return factory->QueryInterface(iid, object);
    }
    Server* server = nullptr;
    if (const HRESULT hr = serverFor(clsid, &server); failed(hr))
        return hr;
    const HRESULT hr = server->getClassObject(&clsid, &iid, object);
    if (failed(hr))
        return fail(hr, QStringLiteral("The plug-in of %1 has no such class").arg(guidToString(clsid)));
    return hr;
}

HRESULT CoCreateInstance(const QUuid& clsid, IUnknown* outer, const QUuid& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    ComPtr<IClassFactory> factory;
    if (const HRESULT hr = CoGetClassObject(clsid, IClassFactory::IID, factory.put()); failed(hr))
        return hr;
    const HRESULT hr = factory->CreateInstance(nullptr, iid, object);
    if (failed(hr))
        return fail(hr, QStringLiteral("The class %1 could not make the object").arg(guidToString(clsid)));
    return hr;
}

void CoFreeUnusedLibraries()
{
    auto& loaded = servers();
    for (auto it = loaded.begin(); it != loaded.end();) {
        if (it->second.canUnloadNow() == S_OK) {
            it->second.library->unload();
            it = loaded.erase(it);
        } else {
            ++it;
        }
    }
}

QStringList loadedServers()
{
    QStringList out;
    for (const auto& [file, server] : servers())
        out << file;
    return out;
}

QString lastLoaderError()
{
    return loaderError;
}

} // namespace kivo::com
