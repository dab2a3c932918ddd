/*
 * Works out what the Record Now countdown shows after a given time since the start. A recording
 * with a length shows the time left on the clock. A continuous one shows the days left on the
 * counter and the rest of the current day on the clock.
 */
#include "audio/recorderwindow/rec_countdown.h"

#include <algorithm>

namespace kivo::recorder {

namespace {

constexpr std::int64_t kDaySeconds = 24 * 60 * 60;

void setClock(TCountdownShown& shown, std::int64_t seconds)
{
    // Hours are not wrapped at 24, so a length of 30 hours first shows 30:00:00.
    shown.hours = static_cast<int>(seconds / 3600);
    shown.minutes = static_cast<int>(seconds / 60 % 60);
    shown.seconds = static_cast<int>(seconds % 60);
}

} // namespace

TCountdownShown Countdown(std::int64_t lengthSeconds, std::int64_t elapsedMs)
{
    TCountdownShown shown;
    // A negative elapsed time counts as 0, and milliseconds are cut to whole seconds: 1999 ms
    // counts as 1 s.
    const std::int64_t elapsed = std::max<std::int64_t>(0, elapsedMs) / 1000;
    if (lengthSeconds > 0) {
        // Past the end the clock holds at zero: length 90 s with 95000 ms elapsed gives max(0, -5)
        // = 0, shown as 00:00:00.
        setClock(shown, std::max<std::int64_t>(0, lengthSeconds - elapsed));
        return shown;
    }
    const std::int64_t wholeDays = elapsed / kDaySeconds;
    // For 2 days and 3 hours elapsed: 365 - 2 = 363 days, and the clock shows (86400 - 10800) %
    // 86400 = 75600 s, which is 21:00:00.
    shown.days = static_cast<int>(std::clamp<std::int64_t>(kContinuousDays - wholeDays, 0, kMaxCounterDays));
    shown.daysShown = shown.days > 0;
    // The rest of the current day; a day just begun shows 00:00:00 rather than 24:00:00.
    setClock(shown, (kDaySeconds - elapsed % kDaySeconds) % kDaySeconds);
    return shown;
}

} // namespace kivo::recorder
