#include "platform/com/com_object.h"

namespace kivo::com {

namespace {
std::atomic<long> liveObjects{0};
std::atomic<long> serverLocks{0};
} // namespace

void ModuleCount::objectCreated() { ++liveObjects; }
void ModuleCount::objectDestroyed() { --liveObjects; }
void ModuleCount::lock() { ++serverLocks; }
void ModuleCount::unlock()
{
    if (serverLocks > 0)
        --serverLocks;
}
bool ModuleCount::canUnload() { return liveObjects == 0 && serverLocks == 0; }
long ModuleCount::objects() { return liveObjects; }
long ModuleCount::locks() { return serverLocks; }

ClassFactory::ClassFactory(Maker make)
    : make_(std::move(make))
{
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, const QUuid& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    return guarded([&]() -> HRESULT {
        IUnknown* made = make_();
        if (!made)
            return E_OUTOFMEMORY;
        made->AddRef();
        const HRESULT hr = made->QueryInterface(iid, object);
        made->Release();
        return hr;
    });
}

HRESULT ClassFactory::LockServer(bool lock)
{
    if (lock)
        ModuleCount::lock();
    else
        ModuleCount::unlock();
    return S_OK;
}

} // namespace kivo::com
