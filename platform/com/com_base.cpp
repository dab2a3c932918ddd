#include "platform/com/com_base.h"

#include <new>

namespace kivo::com {

QString guidToString(const QUuid& id)
{
    return id.toString(QUuid::WithBraces).toUpper();
}

std::optional<QUuid> guidFromString(const QString& text)
{
    // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}": hex digits, a hyphen after the 8th, 12th, 16th
    // and 20th. Told without a regular expression, whose first use costs a start about a
    // millisecond (the class registry's names are read at every start).
    constexpr qsizetype kLength = 38;
    const auto hyphenAt = [](qsizetype i) { return i == 9 || i == 14 || i == 19 || i == 24; };
    const auto hexDigit = [](char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); };
    if (text.size() != kLength || text.front() != u'{' || text.back() != u'}')
        return std::nullopt;
    for (qsizetype i = 1; i < kLength - 1; ++i) {
        const char16_t c = text[i].unicode();
        if (hyphenAt(i) ? c != u'-' : !hexDigit(c))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QString hresultText(HRESULT hr)
{
    static const struct {
        HRESULT code;
        const char* name;
    } names[] = {
        {S_OK, "S_OK"},
        {S_FALSE, "S_FALSE"},
        {E_NOTIMPL, "E_NOTIMPL"},
        {E_NOINTERFACE, "E_NOINTERFACE"},
        {E_POINTER, "E_POINTER"},
        {E_ABORT, "E_ABORT"},
        {E_FAIL, "E_FAIL"},
        {E_UNEXPECTED, "E_UNEXPECTED"},
        {E_ACCESSDENIED, "E_ACCESSDENIED"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {E_WRITEFAULT, "E_WRITEFAULT"},
        {E_READFAULT, "E_READFAULT"},
        {DISP_E_OVERFLOW, "DISP_E_OVERFLOW"},
        {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
        {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
        {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
        {REGDB_E_WRITEREGDB, "REGDB_E_WRITEREGDB"},
        {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND"},
        {CO_E_ERRORINDLL, "CO_E_ERRORINDLL"},
        {SELFREG_E_TYPELIB, "SELFREG_E_TYPELIB"},
        {SELFREG_E_CLASS, "SELFREG_E_CLASS"},
        {TYPE_E_LIBNOTREGISTERED, "TYPE_E_LIBNOTREGISTERED"},
    };
    const QString hex = QStringLiteral("0x%1").arg(static_cast<std::uint32_t>(hr), 8, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QLatin1String("0x"));
    for (const auto& n : names)
        if (n.code == hr)
            return QStringLiteral("%1 (%2)").arg(hex, QLatin1String(n.name));
    return hex;
}

QString ownedCopy(const QString& text)
{
    if (text.isNull() || text.data_ptr().isMutable())
        return text;
    return QString(text.constData(), text.size());
}

QByteArray ownedCopy(const QByteArray& bytes)
{
    if (bytes.isNull() || const_cast<QByteArray&>(bytes).data_ptr().isMutable()) // reads the pointer only
        return bytes;
    return QByteArray(bytes.constData(), bytes.size());
}

ComError::ComError(HRESULT hr, const QString& message)
    : OperationError(message.isEmpty() ? hresultText(hr) : message + QStringLiteral(": ") + hresultText(hr))
    , hr_(hr)
{
}

void check(HRESULT hr, const QString& what)
{
    if (failed(hr))
        throw ComError(hr, what);
}

HRESULT resultOf(const std::exception& e)
{
    if (const auto* com = dynamic_cast<const ComError*>(&e))
        return com->result();
    if (dynamic_cast<const RangeError*>(&e) || dynamic_cast<const std::out_of_range*>(&e))
        return E_INVALIDARG;
    if (dynamic_cast<const InOutError*>(&e))
        return E_WRITEFAULT;
    if (dynamic_cast<const OutOfMemoryError*>(&e) || dynamic_cast<const std::bad_alloc*>(&e))
        return E_OUTOFMEMORY;
    return E_FAIL;
}

} // namespace kivo::com
