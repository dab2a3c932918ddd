#pragma once

// The countdown of the Record Now dialog, without widgets: what its clock and its day counter
// show a moment after the start.

#include <cstdint>

namespace kivo::recorder {

struct TCountdownShown {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int days = 0;          // the day counter (continuous recordings only)
    bool daysShown = false; // the counter is shown while it is above 0

    bool operator==(const TCountdownShown&) const = default;
};

// A continuous recording runs a year: its counter starts at 365 days.
constexpr int kContinuousDays = 365;
// The day counter's three digits.
constexpr int kMaxCounterDays = 999;

// `lengthSeconds` is the recording's length (0: continuous), `elapsedMs` the time since the
// start. A recording with a length counts down to 0 and stays there; a continuous one shows the
// days left on the counter and the time to the next whole day on the clock.
TCountdownShown Countdown(std::int64_t lengthSeconds, std::int64_t elapsedMs);

} // namespace kivo::recorder
