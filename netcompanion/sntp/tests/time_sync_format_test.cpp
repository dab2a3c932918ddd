// How the synchronisation's offset and the test's delay are written in the status texts.

#include "netcompanion/sntp/time_sync.h"

#include <gtest/gtest.h>

namespace kivo::net {
namespace {

using namespace std::chrono;

// Traced rows: two leading spaces, then an optional minus sign, unpadded hours, two-digit minutes
// and seconds, and three-digit milliseconds. Sub-millisecond parts are cut off (999 µs gives 000),
// and hours do not wrap at 24.
TEST(TimeSyncTexts, OffsetIsWrittenAsHoursMinutesSecondsAndMilliseconds)
{
    struct Row {
        nanoseconds offset;
        const char* text;
    };
    for (const Row& row : {
             Row {nanoseconds(0), "  0.00.00.000"},
             Row {microseconds(999), "  0.00.00.000"},
             Row {milliseconds(1500), "  0.00.01.500"},
             Row {milliseconds(-250), "  -0.00.00.250"},
             Row {hours(1) + minutes(2) + seconds(3) + milliseconds(4), "  1.02.03.004"},
             Row {-(minutes(59) + seconds(59) + milliseconds(999)), "  -0.59.59.999"},
             Row {hours(25), "  25.00.00.000"},
         })
        EXPECT_EQ(TTimeSync::formatOffset(row.offset).toStdString(), row.text);
}

// Only the milliseconds within the second are shown: 1234 ms gives 234, and 250.9 ms is cut to
// 250. A negative delay shows as 000.
TEST(TimeSyncTexts, PingIsTheDelaysMillisecondPartInThreeDigits)
{
    struct Row {
        nanoseconds delay;
        const char* text;
    };
    for (const Row& row : {
             Row {nanoseconds(0), "000"},
             Row {microseconds(300), "000"},
             Row {milliseconds(7), "007"},
             Row {microseconds(250900), "250"},
             Row {milliseconds(1234), "234"},
             Row {milliseconds(-3), "000"},
         })
        EXPECT_EQ(TTimeSync::formatPing(row.delay).toStdString(), row.text);
}

} // namespace
} // namespace kivo::net
