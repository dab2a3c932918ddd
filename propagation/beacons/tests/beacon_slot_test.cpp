#include "propagation/beacons/beacon_container.h"

#include "platform/records/date_time.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

namespace kivo::propagation {
namespace {

struct SlotCase {
    QTime time;
    int second;
};

class SlotSecondTest : public ::testing::TestWithParam<SlotCase> {};

TEST_P(SlotSecondTest, IsThePositionInTheThreeMinuteCycle)
{
    const double t = records::toDayCount(QDate(2026, 12, 14), GetParam().time);
    EXPECT_EQ(SlotSecond(t), GetParam().second) << GetParam().time.toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Times, SlotSecondTest,
    ::testing::Values(SlotCase {QTime(12, 4, 30), 90}, SlotCase {QTime(12, 6, 0), 0}, SlotCase {QTime(0, 0, 0), 0},
        SlotCase {QTime(12, 5, 59), 179}, SlotCase {QTime(23, 59, 59), 179}, SlotCase {QTime(12, 3, 0), 0},
        SlotCase {QTime(12, 7, 10), 70},
        // A time a fraction of a millisecond short of the second still counts as that second.
        SlotCase {QTime(12, 4, 29, 999), 89}));

} // namespace
} // namespace kivo::propagation
