// The time index: weekday bits, the on-air rule across midnight and weekdays, rows with
// unreadable times, and Find's remembered position, which each index keeps for itself.

#include "database/index/time_index.h"

#include <gtest/gtest.h>

using namespace kivo::database;
using kivo::records::SystemTime;

namespace {

enum Weekday { Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };

SystemTime utc(int hhmm, int weekday)
{
    SystemTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 13 + weekday; // 13 December 2026 is a Sunday
    t.dayOfWeek = std::uint16_t(weekday);
    t.hour = std::uint16_t(hhmm / 100);
    t.minute = std::uint16_t(hhmm % 100);
    return t;
}

} // namespace

TEST(TimeIndex, WeekdayBitsPutSundayAtBitZero)
{
    const struct {
        const char* days;
        int bits;
    } cases[] = {
        {"1234567", 127},
        {"67", (1 << 6) | 1}, // Saturday and Sunday
        {"7", 1},
        {"1", 1 << 1},
        {"1.3...7", (1 << 1) | (1 << 3) | 1},
        {".......", 0}, // every day
        {"", 0},
        {"0899", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WeekdayBits(QString::fromLatin1(c.days)), c.bits) << c.days;
}

TEST(TimeIndex, OnAirAcrossMidnightAndOnItsWeekdaysOnly)
{
    const struct {
        int start, stop;
        const char* days;
        int now;
        int weekday;
        bool onAir;
    } cases[] = {
        // Through midnight: on at 2330 and 0030, off at 0100 and 2259.
        {2300, 100, "", 2330, Monday, true},
        {2300, 100, "", 30, Tuesday, true},
        {2300, 100, "", 100, Tuesday, false},
        {2300, 100, "", 2259, Monday, false},
        {2300, 100, "", 1200, Monday, false},
        {2300, 100, "", 2300, Monday, true},
        // An ordinary schedule: start included, stop not.
        {600, 730, "", 600, Monday, true},
        {600, 730, "", 729, Monday, true},
        {600, 730, "", 730, Monday, false},
        {600, 730, "", 559, Monday, false},
        // Start equal to stop: never.
        {1200, 1200, "", 1200, Monday, false},
        {0, 0, "", 0, Monday, false},
        // 0000 to 2400: all day.
        {0, 2400, "", 0, Monday, true},
        {0, 2400, "", 1200, Wednesday, true},
        {0, 2400, "", 2359, Saturday, true},
        // "67": Saturday and Sunday only.
        {0, 2400, "67", 1200, Saturday, true},
        {0, 2400, "67", 1200, Sunday, true},
        {0, 2400, "67", 1200, Monday, false},
        {0, 2400, "67", 1200, Friday, false},
        // Dots only, or no days at all: every day.
        {0, 2400, ".......", 1200, Tuesday, true},
        {0, 2400, "", 1200, Thursday, true},
        // After midnight the weekday is the new day's.
        {2300, 100, "1", 30, Tuesday, false},
        {2300, 100, "2", 30, Tuesday, true},
        // Unreadable times (-1 from the parser) and times past 2400: never on the air.
        {-1, 2400, "", 1200, Monday, false},
        {0, 2500, "", 1200, Monday, false},
        {2459, 100, "", 2330, Monday, false},
    };
    for (const auto& c : cases) {
        TTimeIndex index;
        index.Add(7, c.start, QString::fromLatin1(c.days), 9505000, c.stop);
        index.RefreshOnAirFlags(utc(c.now, c.weekday));
        EXPECT_EQ(index.OnAirByKey(7), c.onAir ? 1 : 0)
            << c.start << "-" << c.stop << " days '" << c.days << "' at " << c.now << " weekday " << c.weekday;
        EXPECT_EQ(IsOnAir(c.start, c.stop, WeekdayBits(QString::fromLatin1(c.days)), c.now, c.weekday), c.onAir);
    }
}

TEST(TimeIndex, InvalidTimesStayInTheIndexAsNeverOnTheAir)
{
    TTimeIndex index;
    index.Add(1, -1, "67", 5000, 1200);
    ASSERT_EQ(index.Count(), 2); // the empty object at 0, then the row
    const TTimeObject& o = index.At(1);
    EXPECT_EQ(o.Start, 0);
    EXPECT_EQ(o.Stop, 0);
    EXPECT_EQ(o.Days, kEveryDay);
    EXPECT_EQ(index.FrequencyByKey(1), 5000);
}

TEST(TimeIndex, PositionZeroIsNoRowAndMissingKeysGiveTheMissingValues)
{
    TTimeIndex index;
    index.Add(1, 0, "", 6000000, 2400);
    index.Add(2, 0, "", 7000000, 2400);
    index.RefreshOnAirFlags(utc(1200, Monday));
    EXPECT_EQ(index.Find(0), -1);
    EXPECT_EQ(index.Find(3), -1);
    EXPECT_EQ(index.OnAirByKey(3), 0);
    EXPECT_EQ(index.FrequencyByKey(3), kNoFrequency);
    EXPECT_EQ(index.OnAirByPosition(0), 0);
    EXPECT_EQ(index.OnAirByPosition(2), 1);
    EXPECT_EQ(index.OnAirByPosition(3), 0);
    EXPECT_EQ(index.OnAirByPosition(-1), 0);
}

TEST(TimeIndex, UpdateChangesTheRowInPlaceAndPutAddsNewKeys)
{
    TTimeIndex index;
    index.Add(1, 600, "", 6000000, 700);
    index.Add(2, 800, "", 7000000, 900);
    EXPECT_TRUE(index.Update(2, 1000, "67", 7100000, 1100));
    EXPECT_FALSE(index.Update(5, 1000, "", 1, 1100));
    index.Put(1, 0, "", 6100000, 2400);
    index.Put(3, 1200, "", 8000000, 1300);
    ASSERT_EQ(index.Count(), 4);
    EXPECT_EQ(index.At(2).Start, 1000);
    EXPECT_EQ(index.At(2).Days, (1 << 6) | 1);
    EXPECT_EQ(index.FrequencyByKey(1), 6100000);
    EXPECT_EQ(index.Find(3), 3);
}

TEST(TimeIndex, FindFollowsKeysInAnyOrder)
{
    // Keys as a scan and later posts leave them: ascending, then one added out of order.
    TTimeIndex index;
    for (int key : {1, 2, 5, 9, 12, 3})
        index.Add(key, 0, "", key * 1000, 2400);
    // The same key again, the next keys ascending, a step back, a miss, and again.
    const struct {
        int key;
        int position;
    } steps[] = {{5, 3}, {5, 3}, {9, 4}, {12, 5}, {2, 2}, {3, 6}, {4, -1}, {9, 4}, {1, 1}, {12, 5}, {5, 3}, {3, 6}};
    for (const auto& s : steps)
        EXPECT_EQ(index.Find(s.key), s.position) << "key " << s.key;
    // A key that lies before the forward search's start although it is larger.
    TTimeIndex odd;
    for (int key : {3, 1, 2})
        odd.Add(key, 0, "", 0, 2400);
    EXPECT_EQ(odd.Find(1), 2);
    EXPECT_EQ(odd.Find(3), 1);
}

TEST(TimeIndex, TwoIndexesKeepTheirOwnRememberedPosition)
{
    // Were the remembered key and position shared, B's hit on key 3 at position 3 would send
    // A's search for key 4 forward from position 3, past the 4 at position 2.
    TTimeIndex a;
    TTimeIndex b;
    for (int key : {2, 4, 6})
        a.Add(key, 0, "", key, 2400);
    for (int key : {1, 2, 3})
        b.Add(key, 0, "", key, 2400);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(b.Find(3), 3);
        EXPECT_EQ(a.Find(4), 2);
        EXPECT_EQ(b.Find(1), 1);
        EXPECT_EQ(a.Find(6), 3);
        EXPECT_EQ(a.FrequencyByKey(2), 2);
        EXPECT_EQ(b.FrequencyByKey(2), 2);
    }
}

TEST(TimeIndex, RefreshKeepsFlagsOfUpdatedRowsUntilTheNextRefresh)
{
    TTimeIndex index;
    index.Add(1, 1000, "", 1, 1100);
    index.RefreshOnAirFlags(utc(1030, Monday));
    EXPECT_EQ(index.OnAirByKey(1), 1);
    index.Update(1, 1200, "", 1, 1300);
    EXPECT_EQ(index.OnAirByKey(1), 1) << "an update alone changes no flag";
    index.RefreshOnAirFlags(utc(1030, Monday));
    EXPECT_EQ(index.OnAirByKey(1), 0);
}
