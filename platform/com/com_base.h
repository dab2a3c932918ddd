#pragma once

// The suite's component layer: class ids and interface ids, result codes, reference counting
// and interface queries. Receiver drivers are plug-ins built on it; hosts create them by class
// id through the class registry (class_registry.h) and the loader (com_loader.h).

#include "platform/rtl/kivo_exceptions.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace kivo::com {

// ---- Ids --------------------------------------------------------------------------------

using Guid = QUuid;

// The registry form of an id: braces, upper-case hex ("{B15EF74F-80D4-11D4-B196-0010A4F7C898}").
QString guidToString(const QUuid& id);
// Reads the registry form (braces required, any case); nothing for any other text.
std::optional<QUuid> guidFromString(const QString& text);

// ---- Result codes -----------------------------------------------------------------------

using HRESULT = std::int32_t;

constexpr HRESULT hresult(std::uint32_t code) { return static_cast<HRESULT>(code); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = hresult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = hresult(0x80004002);
inline constexpr HRESULT E_POINTER = hresult(0x80004003);
inline constexpr HRESULT E_ABORT = hresult(0x80004004);
inline constexpr HRESULT E_FAIL = hresult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = hresult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = hresult(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = hresult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = hresult(0x80070057);
// A file could not be written or read (the system's write-fault code).
inline constexpr HRESULT E_WRITEFAULT = hresult(0x8007001D);
inline constexpr HRESULT E_READFAULT = hresult(0x8007001E);
inline constexpr HRESULT DISP_E_OVERFLOW = hresult(0x8002000A);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = hresult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hresult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = hresult(0x80040154);
inline constexpr HRESULT REGDB_E_WRITEREGDB = hresult(0x80040151);
inline constexpr HRESULT CO_E_DLLNOTFOUND = hresult(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = hresult(0x800401F9);
inline constexpr HRESULT SELFREG_E_TYPELIB = hresult(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = hresult(0x80040201);
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = hresult(0x8002801D);

constexpr bool succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool failed(HRESULT hr) { return hr < 0; }

// "0x80004005 (E_FAIL)" for the codes above, "0x........" for others.
QString hresultText(HRESULT hr);

// A failed call of the component layer, carrying its result code.
class ComError : public OperationError {
public:
    ComError(HRESULT hr, const QString& message);
    const char* className() const override { return "ComError"; }
    HRESULT result() const { return hr_; }

private:
    HRESULT hr_;
};

// Throws ComError when hr is a failure; `what` names the call.
void check(HRESULT hr, const QString& what);

// The result code that an error escaping an interface member becomes: a ComError keeps its
// code, a range error is an invalid argument, an input/output error a fault of the file, an
// out-of-memory error E_OUTOFMEMORY, anything else E_FAIL.
HRESULT resultOf(const std::exception& e);

// ---- Texts and bytes that leave a plug-in ---------------------------------------------------

// A copy that owns its characters. What a plug-in hands out through an interface (an out
// text, an event's text or bytes) goes as such a copy: a literal's characters lie in the
// plug-in's own memory, which is gone once the plug-in is unloaded, while the host may keep
// the text longer. Text that already owns its characters is shared, not copied.
QString ownedCopy(const QString& text);
QByteArray ownedCopy(const QByteArray& bytes);

// ---- Interfaces -------------------------------------------------------------------------

// Every interface derives from IUnknown and names its id as `IID`. Objects count their
// references; the last Release frees the object. Interface pointers travel between the host
// and plug-ins, so interfaces hold nothing but pure virtual members.
struct IUnknown {
    static constexpr QUuid IID{0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

    virtual HRESULT QueryInterface(const QUuid& iid, void** object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

// Makes the objects of one class.
struct IClassFactory : IUnknown {
    static constexpr QUuid IID{0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

    // A new object, asked for as `iid`; `outer` must be null (no aggregation).
    virtual HRESULT CreateInstance(IUnknown* outer, const QUuid& iid, void** object) = 0;
    // Keeps the plug-in loaded while `lock` calls outnumber unlock calls.
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

// The text of the last failure of an object's members, for the host's log (an object that
// offers it answers a query for this interface).
struct IErrorText : IUnknown {
    static constexpr QUuid IID{0x6A1C2E80, 0x3B52, 0x4F7D, 0x9E, 0x0B, 0x51, 0x8C, 0x27, 0xD4, 0x60, 0x13};

    // Empty when no member has failed yet.
    virtual HRESULT GetErrorText(QString* text) = 0;

protected:
    ~IErrorText() = default;
};

// ---- The four entry points of a plug-in ---------------------------------------------------

using DllGetClassObjectFn = HRESULT (*)(const QUuid* clsid, const QUuid* iid, void** object);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

} // namespace kivo::com
