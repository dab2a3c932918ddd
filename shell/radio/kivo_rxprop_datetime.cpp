#include "shell/radio/kivo_rxprop_datetime.h"

#include "platform/records/date_time.h"

namespace kivo::radio {

namespace {

const QDateTime& noDate()
{
    static const QDateTime kNoDate(QDate(1999, 1, 1), QTime(0, 0), Qt::LocalTime);
    return kNoDate;
}

} // namespace

QDateTime PropertyDateTime(std::int32_t value)
{
    if (value == 0)
        return noDate();
    const QDateTime dt = records::fromDosDateTime(static_cast<std::uint32_t>(value), Qt::LocalTime);
    return dt.isValid() ? dt : noDate();
}

std::int32_t PropertyDateTimeValue(const QDateTime& dt)
{
    if (!dt.isValid() || dt.date().year() < 1980 || dt.date().year() > 2099)
        return 0;
    return static_cast<std::int32_t>(records::toDosDateTime(dt));
}

bool PropertyIsTimeOnly(std::int32_t value)
{
    return PropertyDateTime(value).date().year() < 2000;
}

QString PropertyDateTimeText(std::int32_t value, const rtl::DateFormatSettings& settings)
{
    const QDateTime dt = PropertyDateTime(value);
    return rtl::formatDateTime(PropertyIsTimeOnly(value) ? QStringLiteral("hh:nn") : QStringLiteral("ddddd  hh:nn"), dt,
                               settings);
}

} // namespace kivo::radio
