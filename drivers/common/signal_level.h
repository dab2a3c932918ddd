#pragma once

// The host's signal level (0 to 150: tens are the meter's S-steps, units interpolate) of a
// raw meter reading, from a receiver's table of the 16 readings at which the steps begin.
// Several receivers share the conversion and differ only in their table and in how the
// fraction within a step is computed before it is rounded (halves to even).

#include <array>

namespace kivo::drivers {

using MeterTable = std::array<int, 16>;

enum class StepFraction {
    // (raw - T[i-1]) / (T[i] - T[i-1]) held as a single-precision number, then times 10.
    SingleQuotientTimesTen,
    // 10 x (raw - T[i-1]) / (T[i] - T[i-1]), the quotient held as a single-precision number.
    SingleOfTenTimesQuotient,
};

// i is the number of leading entries not above the reading: 0 gives 0, 15 or more 149, else
// 10 x i plus the rounded fraction.
int tableSignalLevel(const MeterTable& table, int raw, StepFraction fraction);

} // namespace kivo::drivers
