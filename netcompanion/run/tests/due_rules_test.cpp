// When the clock and the report are due, and where the walk over the time servers goes.

#include "netcompanion/run/due_rules.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace kivo::net;

namespace {

const QDateTime kNow(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// Fractional minutes become milliseconds before the time is shifted back from kNow.
QDateTime minutesAgo(double minutes)
{
    return kNow.addMSecs(qint64(-minutes * 60000));
}

struct DueCase {
    const char* name;
    TRunSettings settings;
    bool reportFileExists;
    int expected;
};

// The report is switched off here, so only the clock settings decide the result.
TRunSettings sync(int interval, QDateTime last)
{
    TRunSettings s;
    s.UpdatePropagation = false;
    s.SyncClock = true;
    s.SyncInterval = interval;
    s.LastClockSync = last;
    return s;
}

// The clock fields keep TRunSettings' defaults. The "report switched off, file deleted" case
// expects 0, which shows that these defaults never make the clock due.
TRunSettings report(bool on, QDateTime last)
{
    TRunSettings s;
    s.UpdatePropagation = on;
    s.LastPropagationUpdate = last;
    return s;
}

class DueTasksTable : public testing::TestWithParam<DueCase> {};

TEST_P(DueTasksTable, Case)
{
    const DueCase& c = GetParam();
    // DueTasks returns the flags of the due tasks OR-ed together, or 0 when nothing is due.
    EXPECT_EQ(DueTasks(c.settings, kNow, c.reportFileExists), c.expected);
}

// 31 minutes exceeds the 30-minute interval of index 2, and 181 minutes exceeds the three hours
// after which the report is due.
TRunSettings both()
{
    TRunSettings s = sync(2, minutesAgo(31));
    s.UpdatePropagation = true;
    s.LastPropagationUpdate = minutesAgo(181);
    return s;
}

// The interval index picks 10, 20 or 30 minutes for 0, 1 and 2, and an hour for 3, a negative
// index or one past the list. The 20-minute step carries an extra second, so exactly 20 minutes is
// not due but 21 is. The report is due after three hours, or when its file is missing or it was
// never updated, but never when switched off.
INSTANTIATE_TEST_SUITE_P(
    DueRules, DueTasksTable,
    testing::Values(
        DueCase{"hourly, synchronised 59 minutes ago", sync(3, minutesAgo(59)), true, 0},
        DueCase{"hourly, synchronised 61 minutes ago", sync(3, minutesAgo(61)), true, ctSyncClock},
        DueCase{"an index beyond the list is hourly", sync(9, minutesAgo(59)), true, 0},
        DueCase{"a negative index is hourly", sync(-1, minutesAgo(60)), true, ctSyncClock},
        DueCase{"every 10 minutes, 9 minutes ago", sync(0, minutesAgo(9)), true, 0},
        DueCase{"every 10 minutes, 10 minutes ago", sync(0, minutesAgo(10)), true, ctSyncClock},
        // 0.0139 day is 20 minutes and a second.
        DueCase{"every 20 minutes, exactly 20 minutes ago", sync(1, minutesAgo(20)), true, 0},
        DueCase{"every 20 minutes, 21 minutes ago", sync(1, minutesAgo(21)), true, ctSyncClock},
        DueCase{"every 30 minutes, 29 minutes ago", sync(2, minutesAgo(29)), true, 0},
        DueCase{"every 30 minutes, 30 minutes ago", sync(2, minutesAgo(30)), true, ctSyncClock},
        DueCase{"never synchronised", sync(3, QDateTime()), true, ctSyncClock},
        DueCase{"synchronisation switched off", [] { auto s = sync(0, QDateTime()); s.SyncClock = false; return s; }(),
                true, 0},
        DueCase{"report 2 h 59 min old", report(true, minutesAgo(179)), true, 0},
        DueCase{"report 3 h old", report(true, minutesAgo(180)), true, ctPropagation},
        DueCase{"report file deleted", report(true, minutesAgo(1)), false, ctPropagation},
        DueCase{"report never updated", report(true, QDateTime()), true, ctPropagation},
        DueCase{"report switched off, file deleted", report(false, QDateTime()), false, 0},
        DueCase{"both due", both(), true, ctSyncClock | ctPropagation}),
    [](const testing::TestParamInfo<DueCase>& info) { return kivo::test::caseName(info.index, info.param.name); });

struct RotationCase {
    const char* name;
    int index;
    bool synchronised;
    int servers;
    TRotation expected;
};

class RotationTable : public testing::TestWithParam<RotationCase> {};

TEST_P(RotationTable, Case)
{
    const RotationCase& c = GetParam();
    // NextRotation gives the next server index and whether the failure ended a pass.
    EXPECT_EQ(NextRotation(c.index, c.synchronised, c.servers), c.expected);
}

// A success always goes back to 0 without ending a pass. A failure moves to the next index, but
// failing the last server, index 5 or an index past the list ends the pass at 0. With ten servers,
// index 4 still moves on to 5, while index 5 ends the pass. An empty list ends the pass at once.
INSTANTIATE_TEST_SUITE_P(
    DueRules, RotationTable,
    testing::Values(RotationCase{"success goes back to the first", 2, true, 3, {0, false}},
                    RotationCase{"first of three failed", 0, false, 3, {1, false}},
                    RotationCase{"second of three failed", 1, false, 3, {2, false}},
                    RotationCase{"last of three failed: pass over", 2, false, 3, {0, true}},
                    RotationCase{"sixth of ten failed: pass over", 5, false, 10, {0, true}},
                    RotationCase{"fifth of ten failed", 4, false, 10, {5, false}},
                    RotationCase{"the only server failed", 0, false, 1, {0, true}},
                    RotationCase{"an empty list", 0, false, 0, {0, true}},
                    RotationCase{"an index left beyond a shortened list", 4, false, 2, {0, true}}),
    [](const testing::TestParamInfo<RotationCase>& info) { return kivo::test::caseName(info.index, info.param.name); });

} // namespace
