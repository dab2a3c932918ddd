#pragma once

// The main program's side of the program updater kivo4update, a program of its own in the
// program folder: the Program Update command starts it, and the updater swap puts in place
// the newer copy of itself that the updater leaves beside it ("new_kivo4update"), once at the
// start, while no updater runs. The updater verifies what it downloads before it writes it;
// the swap is one rename, so "kivo4update" is at every moment either the old or the new copy.

#include "shell/main/k4_background_check.h"

#include <QString>

namespace kivo::shell {

inline constexpr char kUpdaterProgram[] = "kivo4update";
inline constexpr char kNewUpdaterProgram[] = "new_kivo4update";

// Whether an updater runs: it owns its name on the session bus while it does.
bool UpdaterRunning();

enum class TUpdaterSwap {
    UpdaterRunning, // nothing was touched
    NothingNew,     // no new copy waits
    Swapped,        // the new copy is the updater now
    Failed,         // the rename failed; both files are as they were (see `error`)
};

// Puts "new_kivo4update" of `programFolder` in place of "kivo4update" by one rename, unless
// `updaterRunning`. Only a regular file is taken.
TUpdaterSwap SwapNewUpdater(const QString& programFolder, bool updaterRunning, QString* error = nullptr);

enum class TUpdaterStart {
    Started,
    AlreadyRunning, // a second updater would work on the same files: none is started
    NotInstalled,   // no "kivo4update" in the program folder
    FailedToStart,
};

// Starts "kivo4update" of `programFolder` with "/RUN" on its own, unless an updater runs.
TUpdaterStart StartProgramUpdate(const QString& programFolder, bool updaterRunning, QString* error = nullptr);

// The swap as the start runs it, on a worker thread: asks whether an updater runs and swaps.
struct TUpdaterSwapResult {
    TUpdaterSwap swap = TUpdaterSwap::NothingNew;
    QString error;
};
TUpdaterSwapResult CheckNewUpdateExe(const QString& programFolder);
using TCheckNewUpdateExe = TBackgroundCheck<TUpdaterSwapResult>;

} // namespace kivo::shell
