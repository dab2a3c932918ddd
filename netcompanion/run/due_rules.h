#pragma once

// When the companion's work is due: the clock-synchronisation intervals, the age at which the
// propagation report is renewed, and the walk over the time-server list after each attempt.

#include "netcompanion/run/companion_run_host.h"
#include "netcompanion/run/companion_steps.h"

#include <QDateTime>

namespace kivo::net {

// The synchronisation interval of the Properties page's choice, in days: 0 every 10 minutes,
// 1 every 20, 2 every 30, 3 and any other value every hour. The first three are the stored
// day fractions (0.0139 day is a little over 20 minutes).
double SyncIntervalDays(int index);

// The report is renewed three hours after the last successful update.
inline constexpr double kReportAgeDays = 0.125;

// The tasks (TCompanionTask flags) due at a minute change at `keptUtc`, before the
// connection is taken into account; `reportFileExists` tells whether "propagation.txt" is in
// the user folder. A time that was never set is long past.
int DueTasks(const TRunSettings& settings, const QDateTime& keptUtc, bool reportFileExists);

// Where the walk over the time-server list goes after an attempt at `index`: back to the
// first server after a success; to the next after a failure, and back to the first, with
// the pass over (the next attempt then waits a full interval), past the sixth server or the
// end of the list.
struct TRotation {
    int Next = 0;
    bool PassEnded = false;
    friend bool operator==(const TRotation&, const TRotation&) = default;
};
TRotation NextRotation(int index, bool synchronised, int serverCount);

// The time between two UTC times in days (`later` - `earlier`); a never-set `earlier` gives
// a very large value.
double DaysBetween(const QDateTime& earlier, const QDateTime& later);

} // namespace kivo::net
