#pragma once

// The start of kivo4update before its window: the channel and whether it rolls back, the
// program folder and its check, the private temporary folder, the server, and the lines that
// open the update log (with the component reports after a failed folder check).

#include "updater/core/update_run_settings.h"
#include "updater/run/update_run.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace kivo::update {

struct TUpdateStart {
    TUpdateRunConfig Config;
    QStringList Header;
    TUpdateServer Server;
    QString ProgramFolder; // ends in '/'
};

struct TUpdateStartInput {
    QString UpdaterFolder;  // the folder of the running updater
    bool LaunchedFromKivo = false; // "/RUN"
    QString FileVersion;
    QDateTime Now;
    // The lines of the component reports, asked only after a failed folder check.
    std::function<QStringList()> ComponentReports;
    // "/ROLLBACK": the user asks to go back to the production list in this run.
    bool RollbackAsked = false;
};

// Reads (and, as the start does, writes) the settings: "Repeat Rollback" is cleared on the
// beta channel, "Program Folder" is written when the main program lies beside the updater.
// The temporary folder is emptied, or made, readable by the user alone.
TUpdateStart PrepareUpdateRun(TUpdateSettingsStore& settings, const TUpdateStartInput& input);

} // namespace kivo::update
