#pragma once

// The online check of the main window's clock: asks the online-state provider
// (platform/online/online_state.h; a test puts a fake in place) on a worker thread, one check
// at a time, and tells the answer on the GUI thread.

#include "shell/main/k4_background_check.h"

#include <QString>

// What the online check found.
struct TOnlineCheckResult {
    bool online = false;
    bool modem = false;
    QString text; // "LAN", "Modem" or "OffLine"
};

// One check: the provider's answer (safe on any thread).
TOnlineCheckResult CheckOnline();

using TCheckOnline = kivo::shell::TBackgroundCheck<TOnlineCheckResult>;
