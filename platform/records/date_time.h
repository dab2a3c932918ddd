#pragma once

// The suite's stored time formats: day-count date-times (days since 1899-12-30 as a double,
// the fraction being the time of day), the 16-byte SYSTEMTIME record and the DOS packed
// date-time of CAB and ZIP entries.

#include <QDateTime>

#include <cstdint>

namespace kivo::records {

class RecordWriter;
class RecordReader;

// A day-count date-time for the wall-clock date and time of `dt` (its zone is not applied:
// a UTC QDateTime gives a UTC day count, a local one a local day count). An invalid
// QDateTime gives 0.
double toDayCount(const QDateTime& dt);
double toDayCount(const QDate& date, const QTime& time = QTime(0, 0));

// The wall-clock date and time of a day count, as a QDateTime of the given spec. Before
// 1899-12-30 the integral part counts days back and the fraction is still the time of that
// day (-1.25 is 1899-12-29 06:00). NaN, infinities and values outside years 1..9999 give an
// invalid QDateTime.
QDateTime fromDayCount(double dayCount, Qt::TimeSpec spec = Qt::LocalTime);

// The SYSTEMTIME record: eight 16-bit fields, 16 bytes.
struct SystemTime {
    static constexpr int kSize = 16;

    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t dayOfWeek = 0; // 0 = Sunday
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;

    static SystemTime fromDateTime(const QDateTime& dt);
    // The wall-clock time of the record as a QDateTime of `spec`; invalid for a record that
    // holds no valid date or time.
    QDateTime toDateTime(Qt::TimeSpec spec = Qt::LocalTime) const;

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.year);
        f(r.month);
        f(r.dayOfWeek);
        f(r.day);
        f(r.hour);
        f(r.minute);
        f(r.second);
        f(r.milliseconds);
    }
    void write(RecordWriter& w) const;
    static SystemTime read(RecordReader& r);

    friend bool operator==(const SystemTime&, const SystemTime&) = default;
};

// DOS packed date-time: date in the high word (year - 1980 in bits 9-15, month 5-8, day 0-4),
// time in the low word (hour 11-15, minute 5-10, seconds / 2 in 0-4).
std::uint32_t toDosDateTime(const QDateTime& dt);
// Invalid QDateTime for a value that holds no valid date or time.
QDateTime fromDosDateTime(std::uint32_t packed, Qt::TimeSpec spec = Qt::LocalTime);

} // namespace kivo::records
