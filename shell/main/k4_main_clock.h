#pragma once

// The main window's one-second clock: what each tick does, whether a propagation or program
// update is due, and the time zone's abbreviation. Pure decisions, so that they are tested
// with a clock of our own.

#include <QDateTime>
#include <QString>

namespace kivo::shell {

// The system's abbreviation of the local time zone in force at `moment` ("CET" in winter,
// "CEST" in summer in Central Europe).
QString TimeZoneAbbreviation(const QDateTime& moment);

// What the main window does on one tick of its 1000 ms clock.
struct TTickActions {
    bool startOnlineCheck = false;    // every 10 s
    bool newMinute = false;           // the UTC minute changed: on-air refresh, propagation check
    bool checkProgramUpdate = false;  // a new UTC minute that is a multiple of 20
    bool passTimeToMap = false;       // counter 10: the map gets the time
};

class TClockSchedule {
public:
    // One tick; `utcMinute` is the minute of the present UTC time (0 .. 59).
    TTickActions tick(int utcMinute);
    int counter() const { return counter_; }

private:
    int counter_ = 0;       // runs 0 .. 59
    int lastMinute_ = -1;   // the UTC minute seen last
};

enum class TUpdateCheck {
    None, // nothing to do
    Ask,  // ask the user first
    Run,  // run the update command at once
};

// Update-check modes of the settings record.
constexpr int kUpdateManual = 0;
constexpr int kUpdateWhenOnline = 1;
constexpr int kUpdateAutomatic = 2;

// The intervals of the two checks, in days.
constexpr double kPropagationUpdateInterval = 0.125; // 3 hours
constexpr double kProgramUpdateInterval = 2.0;

// Whether an update is due: never in manual mode; else once `interval` days have passed since
// `lastUpdate` (day counts), and only while online unless the mode is automatic.
TUpdateCheck UpdateCheckDecision(int mode, bool ask, double now, double lastUpdate, double interval, bool online);

} // namespace kivo::shell
