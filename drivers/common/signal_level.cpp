#include "drivers/common/signal_level.h"

#include <cmath>

namespace kivo::drivers {

int tableSignalLevel(const MeterTable& table, int raw, StepFraction fraction)
{
    int i = 0;
    while (i < static_cast<int>(table.size()) && table[i] <= raw)
        ++i;
    if (i >= 15)
        return 149;
    if (i == 0)
        return 0;
    const int from = table[i - 1];
    const int width = table[i] - from;
    double tenths = 0;
    if (fraction == StepFraction::SingleQuotientTimesTen)
        tenths = 10.0 * static_cast<double>(static_cast<float>(raw - from) / static_cast<float>(width));
    else
        tenths = static_cast<double>(static_cast<float>(10 * (raw - from)) / static_cast<float>(width));
    return 10 * i + static_cast<int>(std::nearbyint(tenths));
}

} // namespace kivo::drivers
