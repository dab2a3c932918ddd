#pragma once

// Creating objects by class id: the class registry names the plug-in file, the plug-in is
// loaded once and stays loaded while it says it cannot be unloaded, and its class factory
// makes the object. The plug-in file comes only from the class registry.

#include "platform/com/com_ptr.h"

#include <QStringList>

namespace kivo::com {

// A new object of class `clsid`, asked for as `iid` (no aggregation: `outer` must be null).
// The categories manager is made here; every other class by its registered plug-in.
HRESULT CoCreateInstance(const QUuid& clsid, IUnknown* outer, const QUuid& iid, void** object);

template <class T>
HRESULT createInstance(const QUuid& clsid, ComPtr<T>& out)
{
    return CoCreateInstance(clsid, nullptr, T::IID, out.put());
}

// The class factory of `clsid`, from its plug-in.
HRESULT CoGetClassObject(const QUuid& clsid, const QUuid& iid, void** object);

// Unloads every loaded plug-in whose DllCanUnloadNow allows it.
void CoFreeUnusedLibraries();

// The plug-in files loaded now (tests, diagnostics).
QStringList loadedServers();

// The text of the last failure of the loader on this thread (which file, why).
QString lastLoaderError();

} // namespace kivo::com
