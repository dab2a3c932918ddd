// Which levels a scan reads after a tune, and the timing that steps at a reading or, without
// one, at the interval.

#include "database/scanwindow/scan_radios.h"

#include "tests/support/kivo_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace kivo::scanwindow;

TEST(ScanReadingGate, TheOldChannelsRepliesAreNotTheNewChannelsLevel)
{
    // Events after a tune of radio 1 to 9505 kHz: "F hz" a frequency report, "L" a level
    // (with the answer whether it counts), "L2" a level of radio 2.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, bool>> events; // event, counts (for levels)
    };
    const Case cases[] = {
        {"a receiver that reports levels only: the first one", {{"L", true}, {"L", true}}},
        {"a reply of the old frequency, then the new one",
         {{"F 9500000", false}, {"L", false}, {"F 9505000", false}, {"L", true}}},
        {"the new frequency, shown to 10 Hz", {{"F 9505010", false}, {"L", true}}},
        {"the old frequency after the new one was read", {{"F 9505000", false}, {"L", true}, {"F 9500000", false}, {"L", true}}},
        {"another radio's level", {{"L2", false}, {"L", true}}},
    };
    for (const Case& c : cases) {
        TScanReadingGate gate;
        gate.Reset(1);
        gate.Tuned(1, 9505000);
        for (const auto& [event, counts] : c.events) {
            if (event[0] == 'F')
                gate.FrequencyReported(1, std::stoi(event.substr(2)));
            else
                EXPECT_EQ(gate.TakeLevel(event == "L2" ? 2 : 1), counts) << c.what << ": " << event;
        }
    }
}

TEST(PacedScanTiming, StepsAtAReadingAndAtTheIntervalWithoutOne)
{
    TPacedScanTiming timing;
    int fired = 0;
    timing.setTimeout([&] { ++fired; });

    // Nothing before start, and a reading is taken once the event loop is back.
    timing.Reading();
    QTest::qWait(5);
    EXPECT_EQ(fired, 0);
    timing.start(60000);
    timing.Reading();
    timing.Reading();
    EXPECT_EQ(fired, 0);
    ASSERT_TRUE(kivo::test::waitUntil([&] { return fired == 1; }));
    QTest::qWait(5);
    EXPECT_EQ(fired, 1);

    // A held reading (a tune under way) is dropped.
    timing.SetHeld(true);
    timing.Reading();
    timing.SetHeld(false);
    QTest::qWait(5);
    EXPECT_EQ(fired, 1);

    // Without readings the interval steps.
    timing.start(20);
    ASSERT_TRUE(kivo::test::waitUntil([&] { return fired >= 3; }));
    EXPECT_GE(timing.DeadlineFirings(), 2);
    timing.stop();
    const int now = fired;
    timing.Reading();
    QTest::qWait(50);
    EXPECT_EQ(fired, now);
    EXPECT_FALSE(timing.active());
}
