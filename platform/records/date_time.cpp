#include "platform/records/date_time.h"

#include "platform/records/record_fields.h"

#include <cmath>

namespace kivo::records {

namespace {

const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;

} // namespace

double toDayCount(const QDate& date, const QTime& time)
{
    if (!date.isValid())
        return 0.0;
    const qint64 days = kEpoch.daysTo(date);
    const double fraction = time.isValid() ? time.msecsSinceStartOfDay() / double(kMsPerDay) : 0.0;
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

double toDayCount(const QDateTime& dt)
{
    if (!dt.isValid())
        return 0.0;
    return toDayCount(dt.date(), dt.time());
}

QDateTime fromDayCount(double dayCount, Qt::TimeSpec spec)
{
    // Years 1 .. 9999 span day counts -693593 .. 2958465.
    if (!std::isfinite(dayCount) || dayCount < -693594.0 || dayCount >= 2958466.0)
        return {};
    double whole = std::trunc(dayCount);
    qint64 ms = std::llround(std::fabs(dayCount - whole) * kMsPerDay);
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        whole += dayCount < 0 ? -1.0 : 1.0;
    }
    const QDate date = kEpoch.addDays(static_cast<qint64>(whole));
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return {};
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), spec);
}

SystemTime SystemTime::fromDateTime(const QDateTime& dt)
{
    SystemTime st;
    if (!dt.isValid())
        return st;
    const QDate d = dt.date();
    const QTime t = dt.time();
    st.year = static_cast<std::uint16_t>(d.year());
    st.month = static_cast<std::uint16_t>(d.month());
    st.dayOfWeek = static_cast<std::uint16_t>(d.dayOfWeek() % 7); // Qt: Monday 1 .. Sunday 7
    st.day = static_cast<std::uint16_t>(d.day());
    st.hour = static_cast<std::uint16_t>(t.hour());
    st.minute = static_cast<std::uint16_t>(t.minute());
    st.second = static_cast<std::uint16_t>(t.second());
    st.milliseconds = static_cast<std::uint16_t>(t.msec());
    return st;
}

QDateTime SystemTime::toDateTime(Qt::TimeSpec spec) const
{
    const QDate d(year, month, day);
    const QTime t(hour, minute, second, milliseconds);
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t, spec);
}

void SystemTime::write(RecordWriter& w) const
{
    writeRecord(w, *this);
}

SystemTime SystemTime::read(RecordReader& r)
{
    SystemTime st;
    readRecord(r, st);
    return st;
}

std::uint32_t toDosDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return 0;
    const QDate d = dt.date();
    const QTime t = dt.time();
    const int year = qBound(1980, d.year(), 2107) - 1980;
    const std::uint32_t date = (std::uint32_t(year) << 9) | (std::uint32_t(d.month()) << 5) | std::uint32_t(d.day());
    const std::uint32_t time = (std::uint32_t(t.hour()) << 11) | (std::uint32_t(t.minute()) << 5) | std::uint32_t(t.second() / 2);
    return (date << 16) | time;
}

QDateTime fromDosDateTime(std::uint32_t packed, Qt::TimeSpec spec)
{
    const std::uint32_t date = packed >> 16;
    const std::uint32_t time = packed & 0xFFFF;
    const QDate d(int(date >> 9) + 1980, int((date >> 5) & 0x0F), int(date & 0x1F));
    const QTime t(int(time >> 11), int((time >> 5) & 0x3F), int(time & 0x1F) * 2);
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t, spec);
}

} // namespace kivo::records
