#pragma once

// Helpers for the classes that implement interfaces: reference counting, the interface query
// over a list of interfaces, the count of live objects and locks that decides whether a
// plug-in may be unloaded, and a class factory.

#include "platform/com/com_ptr.h"

#include <atomic>
#include <functional>
#include <type_traits>

namespace kivo::com {

// Live objects and server locks of this module (a plug-in, or the host program). Each plug-in
// has its own count: the code is linked into it privately.
class ModuleCount {
public:
    static void objectCreated();
    static void objectDestroyed();
    static void lock();
    static void unlock();
    // True when no object lives and no lock is held.
    static bool canUnload();
    static long objects();
    static long locks();
};

// Implements IUnknown for an object that offers the interfaces `Interfaces...` (each with its
// `IID`; IUnknown is the first of them). Objects start with no reference; whoever creates one
// takes the first reference through a ComPtr or QueryInterface. The last Release deletes the
// object.
template <class First, class... Rest>
class ComImplements : public First, public Rest... {
public:
    ComImplements() { ModuleCount::objectCreated(); }
    ComImplements(const ComImplements&) = delete;
    ComImplements& operator=(const ComImplements&) = delete;

    HRESULT QueryInterface(const QUuid& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid == IUnknown::IID)
            *object = static_cast<IUnknown*>(static_cast<First*>(this));
        else
            findInterface<First, Rest...>(iid, object);
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return ++refs_; }
    std::uint32_t Release() override
    {
        const std::uint32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    std::uint32_t referenceCount() const { return refs_; }

protected:
    virtual ~ComImplements() { ModuleCount::objectDestroyed(); }

private:
    template <class I, class... More>
    void findInterface(const QUuid& iid, void** object)
    {
        if (iid == I::IID) {
            *object = static_cast<I*>(this);
            return;
        }
        if constexpr (sizeof...(More) > 0)
            findInterface<More...>(iid, object);
    }

    std::atomic<std::uint32_t> refs_{0};
};

// A class factory that makes objects with `make` (a new object with no reference yet).
class ClassFactory final : public ComImplements<IClassFactory> {
public:
    using Maker = std::function<IUnknown*()>;
    explicit ClassFactory(Maker make);

    HRESULT CreateInstance(IUnknown* outer, const QUuid& iid, void** object) override;
    HRESULT LockServer(bool lock) override;

private:
    Maker make_;
};

// Runs an interface member's body and turns any error into a failure result, so that no
// exception ever crosses an interface. `onError` receives the error (for the log) first.
template <class Body>
HRESULT guarded(Body&& body, const std::function<void(const std::exception&)>& onError = {}) noexcept
{
    try {
        if constexpr (std::is_same_v<std::invoke_result_t<Body>, HRESULT>)
            return body();
        else {
            body();
            return S_OK;
        }
    } catch (const std::exception& e) {
        if (onError) {
            try {
                onError(e);
            } catch (...) {
            }
        }
        return resultOf(e);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

} // namespace kivo::com
