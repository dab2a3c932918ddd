#include "platform/kdb/field_value.h"

#include "platform/kdb/kdb_error.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kivo::kdb::field_value {

namespace {

const QString kDateForm = QStringLiteral("yyyy-MM-dd");
const QString kTimeForm = QStringLiteral("HH:mm:ss");
const QString kDateTimeForm = QStringLiteral("yyyy-MM-dd HH:mm:ss");

[[noreturn]] void notA(const QString& text, const char* what)
{
    throw kivo::ConvertError(QStringLiteral("'%1' is not a valid %2 value").arg(text, QLatin1String(what)));
}

bool isIntegerType(FieldType type)
{
    return type == FieldType::SmallInt || type == FieldType::Integer || type == FieldType::Counter
        || type == FieldType::Boolean;
}

bool isFloatType(FieldType type)
{
    return type == FieldType::Float || type == FieldType::Currency;
}

QString timeText(const QTime& time)
{
    return time.toString(time.msec() ? kTimeForm + QStringLiteral(".zzz") : kTimeForm);
}

QString dateTimeText(const QDateTime& dateTime)
{
    return dateTime.date().toString(kDateForm) + u' ' + timeText(dateTime.time());
}

QDate parseDate(const QString& text)
{
    QDate date = QDate::fromString(text.left(10), kDateForm);
    if (!date.isValid())
        date = QLocale::system().toDate(text, QLocale::ShortFormat);
    return date;
}

QTime parseTime(const QString& text)
{
    QTime time = QTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QTime::fromString(text, QStringLiteral("H:mm"));
    return time;
}

QDateTime parseDateTime(const QString& text)
{
    QDateTime dateTime = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dateTime.isValid()) {
        const QDate date = parseDate(text);
        if (date.isValid())
            dateTime = QDateTime(date, QTime(0, 0));
    }
    return dateTime;
}

double parseFloat(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        notA(text, "floating point");
    return value;
}

qint64 parseInteger(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        notA(text, "integer");
    return value;
}

qint64 checkRange(const FieldDef& field, qint64 value)
{
    qint64 low = std::numeric_limits<qint64>::min();
    qint64 high = std::numeric_limits<qint64>::max();
    if (field.type == FieldType::SmallInt) {
        low = -32768;
        high = 32767;
    } else if (field.type == FieldType::Integer) {
        low = std::numeric_limits<qint32>::min();
        high = std::numeric_limits<qint32>::max();
    }
    if (value < low || value > high)
        throw DatabaseError(DatabaseError::Kind::OutOfRange,
            QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                .arg(value).arg(field.name).arg(low).arg(high));
    return value;
}

// A date-time as days from 30 December 1899, the form it has as a number; the clock time counts,
// not the time zone.
double dayCount(const QDateTime& dateTime)
{
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return double(epoch.msecsTo(QDateTime(dateTime.date(), dateTime.time(), Qt::UTC))) / 86400000.0;
}

} // namespace

QString floatText(double value)
{
    // Qt's 'g' with a precision takes its slow exact path for every number; the forms below
    // give the same text far faster. A whole number (most frequencies) is its integer text.
    if (std::fabs(value) < 1e15 && value == std::trunc(value))
        return QString::number(qint64(value));
    if (std::isfinite(value)) {
        // The shortest digits that read back as the value tell whether rounding to 15 digits
        // can meet a tie, which Qt rounds up where the standard library rounds to even.
        char digits[40];
        const auto shortest = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific);
        const char* start = digits;
        const char* mantissaEnd = std::find(start, static_cast<const char*>(shortest.ptr), 'e');
        const auto significant = std::count_if(start, mantissaEnd, [](char c) { return c >= '0' && c <= '9'; });
        const bool tie = significant == 16 && mantissaEnd[-1] == '5';
        if (shortest.ec == std::errc() && !tie) {
            const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 15);
            if (error == std::errc() && std::find(digits, end, 'e') == end)
                return QString::fromLatin1(digits, end - digits);
        }
    }
    return QString::number(value, 'g', 15);
}

QString toText(const FieldDef& field, const QVariant& stored)
{
    if (stored.isNull())
        return {};
    if (field.type == FieldType::Boolean)
        return stored.toLongLong() ? QStringLiteral("True") : QStringLiteral("False");
    switch (stored.typeId()) {
    case QMetaType::QString: return *static_cast<const QString*>(stored.constData()); // shared, not converted
    case QMetaType::Double: return floatText(*static_cast<const double*>(stored.constData()));
    case QMetaType::LongLong: return QString::number(*static_cast<const qlonglong*>(stored.constData()));
    default: return stored.toString();
    }
}

double toFloat(const FieldDef& field, const QVariant& stored)
{
    switch (stored.typeId()) {
    case QMetaType::UnknownType: return 0;
    case QMetaType::LongLong: return double(stored.toLongLong());
    case QMetaType::Double: return stored.toDouble();
    default: break;
    }
    if (field.type == FieldType::DateTime || field.type == FieldType::Date) {
        // As a day count from 30 December 1899, the form a date-time had as a number.
        return dayCount(toDateTime(field, stored));
    }
    return parseFloat(stored.toString());
}

qint64 toInteger(const FieldDef& field, const QVariant& stored)
{
    switch (stored.typeId()) {
    case QMetaType::UnknownType: return 0;
    case QMetaType::LongLong: return stored.toLongLong();
    case QMetaType::Double: {
        const double value = stored.toDouble();
        if (!std::isfinite(value) || std::fabs(value) > 9.2e18)
            notA(floatText(value), "integer");
        return qint64(std::llround(value));
    }
    default: break;
    }
    (void)field;
    return parseInteger(stored.toString());
}

bool toBoolean(const FieldDef& field, const QVariant& stored)
{
    if (stored.isNull())
        return false;
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString().trimmed().toLower();
        if (text == u"true" || text == u"t" || text == u"yes" || text == u"y")
            return true;
        if (text == u"false" || text == u"f" || text == u"no" || text == u"n")
            return false;
    }
    return toInteger(field, stored) != 0;
}

QDate toDate(const FieldDef& field, const QVariant& stored)
{
    if (stored.isNull())
        return {};
    const QDate date = parseDate(stored.toString());
    if (!date.isValid())
        notA(toText(field, stored), "date");
    return date;
}

QTime toTime(const FieldDef& field, const QVariant& stored)
{
    if (stored.isNull())
        return {};
    const QString text = stored.toString();
    QTime time = parseTime(text);
    if (!time.isValid()) {
        const QDateTime dateTime = parseDateTime(text);
        time = dateTime.time();
    }
    if (!time.isValid())
        notA(toText(field, stored), "time");
    return time;
}

QDateTime toDateTime(const FieldDef& field, const QVariant& stored)
{
    if (stored.isNull())
        return {};
    const QString text = stored.toString();
    QDateTime dateTime = parseDateTime(text);
    if (!dateTime.isValid() && field.type == FieldType::Time) {
        const QTime time = parseTime(text);
        if (time.isValid())
            dateTime = QDateTime(QDate(1899, 12, 30), time);
    }
    if (!dateTime.isValid())
        notA(text, "date and time");
    return dateTime;
}

QVariant toNatural(const FieldDef& field, const QVariant& stored)
{
    if (stored.isNull())
        return {};
    switch (field.type) {
    case FieldType::String:
    case FieldType::Memo:
        return toText(field, stored);
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Counter:
        return qlonglong(toInteger(field, stored));
    case FieldType::Boolean:
        return toBoolean(field, stored);
    case FieldType::Float:
    case FieldType::Currency:
        return toFloat(field, stored);
    case FieldType::Date:
        return toDate(field, stored);
    case FieldType::Time:
        return toTime(field, stored);
    case FieldType::DateTime:
        return toDateTime(field, stored);
    }
    return stored;
}

QVariant fromText(const FieldDef& field, const QString& text)
{
    if (isTextType(field.type))
        return text.isEmpty() ? QVariant() : QVariant(text);
    if (text.trimmed().isEmpty())
        return {};
    if (field.type == FieldType::Boolean)
        return fromBoolean(field, toBoolean(field, text));
    if (isIntegerType(field.type))
        return qlonglong(checkRange(field, parseInteger(text)));
    if (isFloatType(field.type))
        return fromFloat(field, parseFloat(text));
    if (field.type == FieldType::Date) {
        const QDate date = parseDate(text.trimmed());
        if (!date.isValid())
            notA(text, "date");
        return fromDate(field, date);
    }
    if (field.type == FieldType::Time) {
        const QTime time = parseTime(text.trimmed());
        if (!time.isValid())
            notA(text, "time");
        return fromTime(field, time);
    }
    const QDateTime dateTime = parseDateTime(text.trimmed());
    if (!dateTime.isValid())
        notA(text, "date and time");
    return fromDateTime(field, dateTime);
}

QVariant fromFloat(const FieldDef& field, double value)
{
    if (!std::isfinite(value))
        notA(floatText(value), "floating point");
    if (isFloatType(field.type))
        return value;
    if (isTextType(field.type))
        return floatText(value);
    if (isIntegerType(field.type)) {
        if (std::fabs(value) > 9.2e18)
            notA(floatText(value), "integer");
        return fromInteger(field, qint64(std::llround(value)));
    }
    // A day count from 30 December 1899 for dates and times.
    const QDateTime dateTime = QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(qint64(std::llround(value * 86400000.0)));
    return fromDateTime(field, QDateTime(dateTime.date(), dateTime.time()));
}

QVariant fromInteger(const FieldDef& field, qint64 value)
{
    if (isIntegerType(field.type))
        return qlonglong(field.type == FieldType::Boolean ? (value != 0) : checkRange(field, value));
    if (isFloatType(field.type))
        return double(value);
    if (isTextType(field.type))
        return QString::number(value);
    return fromFloat(field, double(value));
}

QVariant fromBoolean(const FieldDef& field, bool value)
{
    if (isTextType(field.type))
        return value ? QStringLiteral("True") : QStringLiteral("False");
    if (field.type == FieldType::Date || field.type == FieldType::Time || field.type == FieldType::DateTime)
        notA(value ? QStringLiteral("True") : QStringLiteral("False"), "date and time");
    return fromInteger(field, value ? 1 : 0);
}

QVariant fromDate(const FieldDef& field, const QDate& date)
{
    if (!date.isValid())
        return {};
    return fromDateTime(field, QDateTime(date, QTime(0, 0)));
}

QVariant fromTime(const FieldDef& field, const QTime& time)
{
    if (!time.isValid())
        return {};
    if (field.type == FieldType::Time || isTextType(field.type))
        return timeText(time);
    return fromDateTime(field, QDateTime(QDate(1899, 12, 30), time));
}

QVariant fromDateTime(const FieldDef& field, const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return {};
    switch (field.type) {
    case FieldType::Date:
        return dateTime.date().toString(kDateForm);
    case FieldType::Time:
        return timeText(dateTime.time());
    case FieldType::DateTime:
    case FieldType::String:
    case FieldType::Memo:
        return dateTimeText(dateTime);
    default:
        break;
    }
    return fromFloat(field, dayCount(dateTime));
}

QVariant fromVariant(const FieldDef& field, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::Bool:
        return fromBoolean(field, value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return fromInteger(field, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return fromFloat(field, value.toDouble());
    case QMetaType::QDate:
        return fromDate(field, value.toDate());
    case QMetaType::QTime:
        return fromTime(field, value.toTime());
    case QMetaType::QDateTime:
        return fromDateTime(field, value.toDateTime());
    default:
        break;
    }
    if (value.isNull())
        return {};
    return fromText(field, value.toString());
}

} // namespace kivo::kdb::field_value
