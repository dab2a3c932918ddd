#pragma once

// The suite's error classes. Every error that code of the suite raises is one of these; the
// activity log filters on the exact class (a derived class such as DivideByZeroError is a
// different class from its base MathError), so each class names itself.

#include <QString>

#include <stdexcept>

namespace kivo {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()) {}
    virtual ~Error() = default;

    // The exact class of the error, as the activity log writes it.
    virtual const char* className() const { return "Error"; }
    QString message() const { return QString::fromStdString(what()); }
};

#define KIVO_DECLARE_ERROR(Name, Base)                                  \
    class Name : public Base {                                          \
    public:                                                             \
        using Base::Base;                                               \
        const char* className() const override { return #Name; }        \
    };

// Floating-point arithmetic: the general class and the specific ones.
KIVO_DECLARE_ERROR(MathError, Error)
KIVO_DECLARE_ERROR(InvalidOpError, MathError)
KIVO_DECLARE_ERROR(ZeroDivideError, MathError)
KIVO_DECLARE_ERROR(OverflowError, MathError)
KIVO_DECLARE_ERROR(UnderflowError, MathError)
// Integer arithmetic.
KIVO_DECLARE_ERROR(IntError, Error)
KIVO_DECLARE_ERROR(DivByZeroError, IntError)
KIVO_DECLARE_ERROR(RangeError, IntError)
KIVO_DECLARE_ERROR(IntOverflowError, IntError)
// Memory.
KIVO_DECLARE_ERROR(OutOfMemoryError, Error)
KIVO_DECLARE_ERROR(InvalidPointerError, Error)
// Input and output (files, ports, sockets).
KIVO_DECLARE_ERROR(InOutError, Error)
// A value of the wrong type.
KIVO_DECLARE_ERROR(InvalidCastError, Error)
// Text that is not a number or a date.
KIVO_DECLARE_ERROR(ConvertError, Error)
// Everything the suite's own logic refuses (bad names, bad records, failed operations).
KIVO_DECLARE_ERROR(OperationError, Error)

#undef KIVO_DECLARE_ERROR

// The class name and message of any exception, mapping the standard library's own errors onto
// the suite's classes (std::bad_alloc is an OutOfMemoryError, std::bad_cast an
// InvalidCastError).
struct ErrorDescription {
    QString className;
    QString message;
};
ErrorDescription describeError(const std::exception& e);

} // namespace kivo
