#include "platform/records/date_time.h"
#include "platform/records/le_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kivo::records;

TEST(DayCount, KnownValues)
{
    struct Case {
        QDate date;
        QTime time;
        double dayCount;
    };
    const Case cases[] = {
        {QDate(1899, 12, 30), QTime(0, 0), 0.0},
        {QDate(1900, 1, 1), QTime(0, 0), 2.0},
        {QDate(2000, 1, 1), QTime(12, 0), 36526.5},
        {QDate(1899, 12, 29), QTime(6, 0), -1.25},
        {QDate(2026, 12, 13), QTime(18, 0), 46369.75},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(toDayCount(c.date, c.time), c.dayCount) << c.date.toString().toStdString();
        const QDateTime back = fromDayCount(c.dayCount, Qt::UTC);
        EXPECT_EQ(back.date(), c.date);
        EXPECT_EQ(back.time(), c.time);
    }
}

TEST(DayCount, MillisecondsSurviveTheRoundTrip)
{
    const QDateTime dt(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC);
    EXPECT_EQ(fromDayCount(toDayCount(dt), Qt::UTC), dt);
}

TEST(DayCount, UnusableValuesGiveAnInvalidDateTime)
{
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -1e9, 1e9, 3e6})
        EXPECT_FALSE(fromDayCount(v).isValid()) << v;
    EXPECT_EQ(toDayCount(QDateTime()), 0.0);
}

TEST(SystemTime, SixteenBytesInFieldOrder)
{
    const QDateTime dt(QDate(2026, 12, 13), QTime(18, 36, 33, 250), Qt::UTC); // a Sunday
    const SystemTime st = SystemTime::fromDateTime(dt);
    EXPECT_EQ(st.dayOfWeek, 0);
    RecordWriter w(SystemTime::kSize);
    st.write(w);
    const QByteArray rec = w.finish();
    ASSERT_EQ(rec.size(), 16);
    EXPECT_EQ(quint8(rec[0]) | quint8(rec[1]) << 8, 2026);
    EXPECT_EQ(quint8(rec[2]), 12);
    EXPECT_EQ(quint8(rec[4]), 0);
    EXPECT_EQ(quint8(rec[6]), 13);
    EXPECT_EQ(quint8(rec[14]), 250);
    RecordReader r(rec);
    const SystemTime back = SystemTime::read(r);
    EXPECT_EQ(back, st);
    EXPECT_EQ(back.toDateTime(Qt::UTC), dt);
    EXPECT_FALSE(SystemTime{}.toDateTime().isValid());
}

TEST(SystemTime, EveryFieldInItsPlace)
{
    const SystemTime st{2031, 11, 5, 27, 21, 43, 58, 999};
    RecordWriter w(SystemTime::kSize);
    st.write(w);
    const QByteArray rec = w.finish();
    RecordReader r(rec);
    for (int expected : {2031, 11, 5, 27, 21, 43, 58, 999})
        EXPECT_EQ(r.u16(), expected);
    RecordReader back(rec);
    EXPECT_EQ(SystemTime::read(back), st);
}

TEST(DosDateTime, PacksAndUnpacks)
{
    const QDateTime dt(QDate(2026, 12, 13), QTime(18, 36, 34), Qt::UTC);
    const std::uint32_t packed = toDosDateTime(dt);
    EXPECT_EQ(packed >> 16, ((2026u - 1980u) << 9) | (12u << 5) | 13u);
    EXPECT_EQ(packed & 0xFFFF, (18u << 11) | (36u << 5) | 17u);
    EXPECT_EQ(fromDosDateTime(packed, Qt::UTC), dt);
    EXPECT_FALSE(fromDosDateTime(0).isValid()); // month 0
}
