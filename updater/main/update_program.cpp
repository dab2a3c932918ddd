#include "updater/main/update_program.h"

#include "updater/install/update_folders.h"

namespace kivo::update {

TUpdateStart PrepareUpdateRun(TUpdateSettingsStore& settings, const TUpdateStartInput& input)
{
    TUpdateStart start;
    TChannelChoice choice = ChooseChannel(settings);
    // The user's own request rolls back to the production list, which may be older than the
    // last list installed; the beta channel never rolls back.
    const bool rollbackAsked = input.RollbackAsked && !choice.channel.IsBeta();
    choice.rollback = choice.rollback || rollbackAsked;
    const TFolderCheck folder = CheckProgramFolder(settings, input.UpdaterFolder);
    start.ProgramFolder = folder.programFolder;
    start.Server = ParseUpdateServer(settings.UpdateServer());

    const QString temp = TempUpdateFolderOf(folder.programFolder);
    const bool tempReady = PrepareTempUpdateFolder(temp);

    start.Config.ServerProblem = start.Server.problem;
    start.Config.Channel = choice.channel;
    start.Config.Rollback = choice.rollback;
    start.Config.RollbackAsked = rollbackAsked;
    start.Config.TempFolder = temp;
    start.Config.TempFolderReady = tempReady;

    start.Header = StartLogLines({input.FileVersion, input.LaunchedFromKivo, input.Now, choice,
                                  tempReady ? temp : QString(), folder});
    if (!folder.ok && input.ComponentReports)
        start.Header << input.ComponentReports();
    return start;
}

} // namespace kivo::update
