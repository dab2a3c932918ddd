#include "platform/rtl/kivo_exceptions.h"

#include <new>
#include <typeinfo>

namespace kivo {

ErrorDescription describeError(const std::exception& e)
{
    if (auto k = dynamic_cast<const Error*>(&e))
        return {QString::fromLatin1(k->className()), k->message()};
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return {QStringLiteral("OutOfMemoryError"), QStringLiteral("Out of memory")};
    if (dynamic_cast<const std::bad_cast*>(&e))
        return {QStringLiteral("InvalidCastError"), QString::fromLocal8Bit(e.what())};
    if (dynamic_cast<const std::out_of_range*>(&e))
        return {QStringLiteral("RangeError"), QString::fromLocal8Bit(e.what())};
    if (dynamic_cast<const std::overflow_error*>(&e))
        return {QStringLiteral("OverflowError"), QString::fromLocal8Bit(e.what())};
    return {QStringLiteral("Error"), QString::fromLocal8Bit(e.what())};
}

} // namespace kivo
