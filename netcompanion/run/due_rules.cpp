/*
 * Pure functions with no state between calls: DueTasks measures the days since each stored time
 * with DaysBetween against its threshold, and NextRotation decides which time server comes next
 * after an attempt.
 */
#include "netcompanion/run/due_rules.h"

#include <limits>

namespace kivo::net {

double SyncIntervalDays(int index)
{
    switch (index) {
    case 0:
        return 0.0069;
    case 1:
        return 0.0139;
    case 2:
        return 0.0208;
    default:
        return 60.0 / 1440.0;
    }
}

double DaysBetween(const QDateTime& earlier, const QDateTime& later)
{
    // A never-set time gives the largest double, so every threshold counts as passed.
    if (!earlier.isValid() || !later.isValid())
        return std::numeric_limits<double>::max();
    return double(earlier.msecsTo(later)) / 86400000.0;
}

int DueTasks(const TRunSettings& settings, const QDateTime& keptUtc, bool reportFileExists)
{
    int flags = 0;
    if (settings.SyncClock && DaysBetween(settings.LastClockSync, keptUtc) >= SyncIntervalDays(settings.SyncInterval))
        flags |= ctSyncClock;
    if (settings.UpdatePropagation &&
        (!reportFileExists || DaysBetween(settings.LastPropagationUpdate, keptUtc) >= kReportAgeDays))
        flags |= ctPropagation;
    return flags;
}

TRotation NextRotation(int index, bool synchronised, int serverCount)
{
    if (synchronised)
        return {0, false};
    const int next = index + 1;
    // With three servers, a failure at index 2 gives {0, true}; the sixth server, index 5, is the
    // last even on longer lists.
    if (next > 5 || next > serverCount - 1)
        return {0, true};
    return {next, false};
}

} // namespace kivo::net
