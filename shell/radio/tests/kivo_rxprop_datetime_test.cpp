// The value of a date-time property (the R8's timers) and what the properties grid shows of it.

#include "shell/radio/kivo_rxprop_datetime.h"

#include "platform/records/date_time.h"
#include "shell/radio/tests/radio_test_support.h"

#include <gtest/gtest.h>

using namespace kivo::radio;

namespace {

std::int32_t packed(int y, int mo, int d, int h, int mi, int s = 0)
{
    return static_cast<std::int32_t>(kivo::records::toDosDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s))));
}

} // namespace

TEST(PropertyDateTime, ZeroAndDatesBefore2000AreTimesOfDay)
{
    struct Case {
        const char* what;
        std::int32_t value;
        QDateTime shown;
        bool timeOnly;
        QString text;
    };
    const QDateTime noDate(QDate(1999, 1, 1), QTime(0, 0));
    const Case cases[] = {
        {"zero: midnight, time only", 0, noDate, true, "00:00"},
        {"a time of day on 1 January 1999", packed(1999, 1, 1, 6, 30), QDateTime(QDate(1999, 1, 1), QTime(6, 30)), true, "06:30"},
        {"a date in 1985", packed(1985, 7, 4, 23, 59), QDateTime(QDate(1985, 7, 4), QTime(23, 59)), true, "23:59"},
        {"a date from 2000 on", packed(2026, 12, 14, 13, 45), QDateTime(QDate(2026, 12, 14), QTime(13, 45)), false,
         "14/12/2026  13:45"},
        {"seconds kept to two", packed(2000, 1, 1, 0, 0, 59), QDateTime(QDate(2000, 1, 1), QTime(0, 0, 58)), false,
         "01/01/2000  00:00"},
        {"day 0 of January 1980: as zero", static_cast<std::int32_t>(0x00200000u), noDate, true, "00:00"},
        {"minutes out of range: as zero", static_cast<std::int32_t>((1u << 21) | (1u << 16) | (63u << 5)), noDate, true, "00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PropertyDateTime(c.value), c.shown) << c.what;
        EXPECT_EQ(PropertyIsTimeOnly(c.value), c.timeOnly) << c.what;
        EXPECT_EQ(PropertyDateTimeText(c.value), c.text) << c.what;
    }
}

TEST(PropertyDateTime, WhatThePackedFormCannotHoldBecomesZero)
{
    EXPECT_EQ(PropertyDateTimeValue(QDateTime(QDate(1979, 12, 31), QTime(23, 59))), 0);
    EXPECT_EQ(PropertyDateTimeValue(QDateTime(QDate(2100, 1, 1), QTime(0, 0))), 0);
    EXPECT_EQ(PropertyDateTimeValue(QDateTime()), 0);
    EXPECT_EQ(PropertyDateTimeValue(QDateTime(QDate(2099, 12, 31), QTime(23, 58))), packed(2099, 12, 31, 23, 58));
    // There and back for every kind of value the picker makes.
    for (const QDateTime& dt : {QDateTime(QDate(1980, 1, 1), QTime(0, 0)), QDateTime(QDate(1999, 1, 1), QTime(18, 5)),
                                QDateTime(QDate(2031, 2, 28), QTime(7, 42, 10))})
        EXPECT_EQ(PropertyDateTime(PropertyDateTimeValue(dt)), dt) << dt.toString().toStdString();
}
