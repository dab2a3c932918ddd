// The sample matrix, its reduction to dBm and the Spectrum duration estimate.

#include "audio/recorder/rec_sampling.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kivo::recorder;

namespace {

TEST(SampleLevels, RawLevelsBecomeDbm)
{
    const struct {
        int level;
        int dbm;
    } cases[] = {
        {-1, -131},  // a row without readings
        {0, -131},   // -130.68
        {1, -130},   // -129.99
        {100, -62},  // -62.44
        {191, 0},    // -0.35
        {255, 43},   // 43.32
        {160, -22},  // -21.50002
    };
    for (const auto& c : cases)
        EXPECT_EQ(LevelToDbm(c.level), c.dbm) << c.level;
}

struct ReduceCase {
    const char* name;
    std::vector<int> readings; // columns 1, 2, ...
    int samples;
    TSampleReduction how;
    int expected;
};

class SampleReduction : public ::testing::TestWithParam<ReduceCase> {};

TEST_P(SampleReduction, ReducesTheRowOverItsSamples)
{
    const ReduceCase& c = GetParam();
    TSampleMatrix m;
    for (std::size_t k = 0; k < c.readings.size(); ++k)
        m.Set(3, static_cast<int>(k) + 1, c.readings[k]);
    // Neighbouring rows never leak into the row.
    m.Set(2, 1, 250);
    m.Set(4, 1, 250);
    EXPECT_EQ(m.Reduce(3, c.samples, c.how), c.expected);
}

using R = TSampleReduction;
INSTANTIATE_TEST_SUITE_P(
    Rows, SampleReduction,
    ::testing::ValuesIn(std::vector<ReduceCase>{
        {"instant takes the last reading", {10, 20, 30}, 3, R::Instantaneous, 30},
        {"instant skips a missing last reading", {10, 20, -1}, 3, R::Instantaneous, 20},
        {"instant ignores columns after Samples", {10, 20, 30}, 2, R::Instantaneous, 20},
        {"instant without readings", {-1, -1}, 2, R::Instantaneous, -1},
        {"peak keeps the greatest", {40, 90, 60}, 3, R::Peak, 90},
        {"peak of readings of zero", {0, 0}, 2, R::Peak, 0},
        {"peak without readings", {}, 5, R::Peak, -1},
        {"average of the readings only", {10, -1, 20}, 3, R::Average, 15},
        {"average halves go to the even neighbour", {10, 11}, 2, R::Average, 10},
        {"average halves go to the even neighbour upwards", {11, 12}, 2, R::Average, 12},
        {"average rounds to the nearest", {10, 10, 11}, 3, R::Average, 10},
        {"average without readings", {-1, -1, -1}, 3, R::Average, -1},
        {"thirty samples", std::vector<int>(30, 7), 30, R::Average, 7},
        {"more samples than columns", std::vector<int>(30, 7), 45, R::Peak, 7},
        {"no samples", {10}, 0, R::Peak, -1},
    }),
    [](const auto& info) { return kivo::test::caseName(info.index, info.param.name); });

TEST(SampleMatrix, ClearForgetsEveryReadingAndCellsOutsideAreNone)
{
    TSampleMatrix m;
    for (int row = 1; row <= kSampleRows; ++row)
        for (int column = 1; column <= kSampleColumns; ++column)
            m.Set(row, column, row * 100 + column);
    EXPECT_EQ(m.At(10, 30), 1030);
    m.Set(0, 1, 5);
    m.Set(11, 1, 5);
    m.Set(1, 31, 5);
    EXPECT_EQ(m.At(11, 1), kNoReading);
    EXPECT_EQ(m.At(1, 0), kNoReading);
    m.Clear();
    for (int row = 1; row <= kSampleRows; ++row)
        EXPECT_EQ(m.ReduceToDbm(row, kSampleColumns, TSampleReduction::Peak), -131);
}

TEST(SpectrumDuration, EstimatesTheSweep)
{
    const struct {
        const char* name;
        std::int32_t start, stop, step;
        int samples, interval, sleep;
        std::int64_t seconds;
    } cases[] = {
        {"three points without sleep", 7000000, 7010000, 5000, 3, 400, 0, 6},          // 5 x 0.4 x 3
        {"three points a minute apart", 7000000, 7010000, 5000, 3, 400, 1, 180},
        {"a stop between steps", 7000000, 7012000, 5000, 1, 1000, 0, 9},              // 3 points
        {"beyond sixteen bits", 0, 30000000, 30000, 1, 300, 30, 1001LL * 30 * 60},     // 1001 points
        {"a step of zero counts one point", 7000000, 7010000, 0, 2, 500, 0, 2},
        {"an empty stop counts one point", 7000000, -1, 5000, 2, 500, 0, 2},
        {"a stop below the start counts one point", 9000000, 7000000, 5000, 1, 300, 2, 120},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpectrumDurationSeconds(c.start, c.stop, c.step, c.samples, c.interval, c.sleep), c.seconds) << c.name;
}

} // namespace
