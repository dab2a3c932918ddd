#include "drivers/common/signal_level.h"

#include <gtest/gtest.h>

using namespace kivo::drivers;

TEST(SignalLevel, TableStepsAndTheirEnds)
{
    const MeterTable t = {0, 15, 25, 35, 45, 55, 75, 85, 100, 120, 130, 145, 165, 190, 220, 240};
    struct Case {
        int raw, level;
    };
    const Case cases[] = {{-1, 0}, {0, 10}, {20, 25}, {25, 30}, {205, 145}, {220, 149}, {255, 149}, {100000, 149}};
    for (StepFraction f : {StepFraction::SingleQuotientTimesTen, StepFraction::SingleOfTenTimesQuotient})
        for (const Case& c : cases)
            EXPECT_EQ(tableSignalLevel(t, c.raw, f), c.level) << "raw " << c.raw;
}

TEST(SignalLevel, TheFractionsRoundDifferentlyOnlyAtHalves)
{
    // Within the step from 55 to 75: 1/20 held as a single is a little above 0.05, so ten
    // times it rounds up; 10/20 is exactly one half and rounds to even.
    const MeterTable t = {0, 15, 25, 35, 45, 55, 75, 85, 100, 120, 130, 145, 165, 190, 220, 240};
    EXPECT_EQ(tableSignalLevel(t, 56, StepFraction::SingleQuotientTimesTen), 61);
    EXPECT_EQ(tableSignalLevel(t, 56, StepFraction::SingleOfTenTimesQuotient), 60);
    EXPECT_EQ(tableSignalLevel(t, 62, StepFraction::SingleQuotientTimesTen), 63);
    EXPECT_EQ(tableSignalLevel(t, 62, StepFraction::SingleOfTenTimesQuotient), 64);
    EXPECT_EQ(tableSignalLevel(t, 65, StepFraction::SingleQuotientTimesTen), 65);
    EXPECT_EQ(tableSignalLevel(t, 65, StepFraction::SingleOfTenTimesQuotient), 65);
}
