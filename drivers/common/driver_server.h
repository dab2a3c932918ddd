#pragma once

// The four entry points of a driver plug-in. A plug-in describes its class once and exports
// the entry points with KIVO_DRIVER_SERVER:
//
//     kivo::drivers::DriverServerInfo serverInfo() { return {CLSID_..., LIBID_..., ...}; }
//     KIVO_DRIVER_SERVER(serverInfo)

#include "platform/com/com_object.h"

#include <functional>

namespace kivo::drivers {

struct DriverServerInfo {
    QUuid clsid;
    QUuid libid;
    QString typeLibName;   // the driver's own type library ("kivo_r8ab")
    QString progId;        // "kivo_r8ab.KivoR8AB"
    QString description;   // the class's help text
    std::function<com::IUnknown*()> make; // a new driver object, no reference yet
};

com::HRESULT driverGetClassObject(const DriverServerInfo& info, const QUuid* clsid, const QUuid* iid, void** object);
com::HRESULT driverCanUnloadNow();
// Registers the class (plug-in file, apartment threading, program id, type library), the
// driver's type library and the receiver interfaces' type library, then the class in the
// receiver category. The result is that of the class registration; a failing category
// registration makes it a failure too.
com::HRESULT driverRegisterServer(const DriverServerInfo& info);
// Unregisters the class from the receiver category first, then the class and its type library.
com::HRESULT driverUnregisterServer(const DriverServerInfo& info);

} // namespace kivo::drivers

#define KIVO_DRIVER_EXPORT extern "C" __attribute__((visibility("default")))

#define KIVO_DRIVER_SERVER(infoFunction)                                                                      \
    KIVO_DRIVER_EXPORT kivo::com::HRESULT DllGetClassObject(const QUuid* clsid, const QUuid* iid, void** object) \
    {                                                                                                         \
        return kivo::drivers::driverGetClassObject(infoFunction(), clsid, iid, object);                       \
    }                                                                                                         \
    KIVO_DRIVER_EXPORT kivo::com::HRESULT DllCanUnloadNow() { return kivo::drivers::driverCanUnloadNow(); }   \
    KIVO_DRIVER_EXPORT kivo::com::HRESULT DllRegisterServer()                                                 \
    {                                                                                                         \
        return kivo::drivers::driverRegisterServer(infoFunction());                                           \
    }                                                                                                         \
    KIVO_DRIVER_EXPORT kivo::com::HRESULT DllUnregisterServer()                                               \
    {                                                                                                         \
        return kivo::drivers::driverUnregisterServer(infoFunction());                                         \
    }
