/*
 * The in-process server entry points shared by the drivers: they hand out the class factory for
 * the one class that `info` describes, tell whether the module may unload, and register or
 * unregister that class with its type libraries and its receiver category.
 */
#include "drivers/common/driver_server.h"

#include "receiver/K4Receiver90LIB_TLB.h"
#include "drivers/common/cat_common.h"
#include "platform/com/class_registry.h"
#include "drivers/common/recontr_common.h"

namespace kivo::drivers {

com::HRESULT driverGetClassObject(const DriverServerInfo& info, const QUuid* clsid, const QUuid* iid, void** object)
{
    // Any null pointer fails before `*object` is touched; past this point the caller always gets
    // `*object` cleared before any lookup.
    if (!clsid || !iid || !object)
        return com::E_POINTER;
    *object = nullptr;
    // Only the class in `info` is served; any other clsid fails with `*object` left null.
    if (*clsid != info.clsid)
        return com::CLASS_E_CLASSNOTAVAILABLE;
    return com::guarded([&]() -> com::HRESULT {
        com::ComPtr<com::IClassFactory> factory(new com::ClassFactory(info.make));
        return factory->QueryInterface(*iid, object);
    });
}

com::HRESULT driverCanUnloadNow()
{
    // S_FALSE tells the caller the module must stay loaded while ModuleCount does not allow
    // unloading.
    return com::ModuleCount::canUnload() ? com::S_OK : com::S_FALSE;
}

com::HRESULT driverRegisterServer(const DriverServerInfo& info)
{
    const com::HRESULT server = com::guarded([&] {
        const QString file = ownModuleFile();
        com::ClassRegistry classes;
        // The class with its type libraries in one write of the settings file.
        classes.writeTogether([&] {
            classes.registerTypeLib(LIBID_K4Receiver90LIB, K4Receiver90LIB_MajorVersion, K4Receiver90LIB_MinorVersion,
                                    QString::fromLatin1(K4Receiver90LIB_Name), file);
            classes.registerTypeLib(info.libid, 1, 0, info.typeLibName, file);
            com::ClassEntry entry;
            entry.clsid = info.clsid;
            entry.description = info.description;
            entry.inprocServer = file;
            entry.progId = info.progId;
            entry.typeLib = info.libid;
            classes.registerClass(entry);
        });
    });
    // E_FAIL becomes SELFREG_E_CLASS and other failures pass through; the category step is then
    // not attempted.
    if (com::failed(server))
        return server == com::E_FAIL ? com::SELFREG_E_CLASS : server;
    // The class stays registered when the category step fails; the failure is reported.
    const com::HRESULT category = com::guarded([&] { com::ClassRegistry().writeTogether([&] { RegisterReceiverClass(info.clsid, true); }); });
    return com::failed(category) ? category : server;
}

com::HRESULT driverUnregisterServer(const DriverServerInfo& info)
{
    // Undoing runs in reverse: the category comes off first, and when that fails the class and its
    // type library stay registered.
    const com::HRESULT category = com::guarded([&] { RegisterReceiverClass(info.clsid, false); });
    if (com::failed(category))
        return category;
    return com::guarded([&] {
        com::ClassRegistry classes;
        classes.unregisterClass(info.clsid);
        classes.unregisterTypeLib(info.libid, 1, 0);
    });
}

} // namespace kivo::drivers
