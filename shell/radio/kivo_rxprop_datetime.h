#pragma once

// The value of a date-time property (the R8's timers) as the properties dialog shows it: the
// packed file date-time (platform/records/date_time.h: date in the high 16 bits from 1980, time
// in the low 16 bits to 2 seconds) in a 32-bit integer.
//
// 0 stands for 1 January 1999 00:00:00. A date before 2000 means the value is a time of day
// only (a timer that fires every day): it is shown as "hh:nn". Later dates are shown with the
// short date, two blanks and the time ("ddddd  hh:nn"). What the packed form cannot hold
// (years outside 1980..2099, or bits that make no date) becomes 0.

#include "platform/rtl/date_format.h"

#include <QDateTime>

#include <cstdint>

namespace kivo::radio {

// The date and time a value stands for (local wall-clock time, no zone arithmetic).
QDateTime PropertyDateTime(std::int32_t value);
// The value for a date and time; 0 outside 1980..2099 or for an invalid one.
std::int32_t PropertyDateTimeValue(const QDateTime& dt);
// Whether the value is a time of day only (its date lies before 2000).
bool PropertyIsTimeOnly(std::int32_t value);
// "hh:nn" for a time of day, else "ddddd  hh:nn".
QString PropertyDateTimeText(std::int32_t value, const rtl::DateFormatSettings& settings = rtl::DateFormatSettings());

} // namespace kivo::radio
