/*
 * Holds one process-wide quick-start wizard callable, built empty on first use, replaced by
 * SetQuickStartWizard and read by QuickStartWizard. Separately, it copies the wizard's answers
 * into the main configuration.
 */
#include "shell/bases/k4_quick_start.h"

#include "shell/config/k4_mainconfig.h"

namespace kivo::shell {

namespace {

// The home name's room in the settings record.
constexpr int kHomeNameLength = 32;

TQuickStart& quickStartWizard()
{
    static TQuickStart wizard;
    return wizard;
}

} // namespace

void SetQuickStartWizard(TQuickStart run)
{
    quickStartWizard() = std::move(run);
}

const TQuickStart& QuickStartWizard()
{
    return quickStartWizard();
}

void ApplyQuickStart(const TQuickStartValues& values, TMainConfigRec& config)
{
    config.HomeLat = values.Latitude;
    config.HomeLon = values.Longitude;
    // A longer name is cut, so a 40-character name keeps only its first 32 characters.
    config.HomeName = values.LocationName.left(kHomeNameLength);
    // A false answer leaves the existing update settings as they were; an option is only ever
    // switched on here.
    if (values.PropagationAutoUpdate) {
        config.UseCompanionValues = true;
        config.UseAverageFlux = true;
        config.PropagationUpdateMode = std::int32_t(TUpdateMode::AutomaticWhenOnline);
        config.PropagationUpdateAsk = false;
    }
    // Replacing the program's files is asked for each time.
    if (values.ProgramAutoUpdate) {
        config.ProgramUpdateMode = std::int32_t(TUpdateMode::AutomaticWhenOnline);
        config.ProgramUpdateAsk = true;
    }
}

} // namespace kivo::shell
