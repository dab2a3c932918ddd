#pragma once

// What the quick-start wizard of a first run hands the main window, and what the main window
// makes of it. The wizard itself (shell/dialogs/k4_qswiz.h) writes the receiver and the sound
// devices on its own as the user leaves those pages; the place, the update choices, the e-mail
// address and the activity log it only holds, and the main window takes them when the wizard
// has closed, however it was closed (TKIVO4MF::RunQuickStart).

#include <QString>

#include <functional>

namespace kivo::shell {

struct TMainConfigRec;

// The values the wizard shows at its start (place and e-mail address) and hands back.
struct TQuickStartValues {
    int Latitude = 0;  // whole degrees, north positive
    int Longitude = 0; // whole degrees, east positive
    QString LocationName;
    QString EMailAddress;
    bool PropagationAutoUpdate = true; // fetch the propagation values when on-line
    bool ProgramAutoUpdate = false;    // look for program updates when on-line
    bool ActivityLogEnabled = true;
    bool OpenHelpNext = false;

    friend bool operator==(const TQuickStartValues&, const TQuickStartValues&) = default;
};

// Shows the wizard modally with `preset` and returns its values as the user left them.
using TQuickStart = std::function<TQuickStartValues(const TQuickStartValues& preset)>;

// The wizard's place and update choices into the settings record: the home place (its name cut
// to the record's 32 characters); with the propagation box the companion's values and their
// average flux taken, automatically when on-line and without asking; with the program-update
// box the program-update check automatically when on-line, asking first. A box left unticked
// leaves its mode as it was.
void ApplyQuickStart(const TQuickStartValues& values, TMainConfigRec& config);

// The wizard a first run shows; set before the main window is made, since the first run shows
// it while the window starts (none: a first run goes without).
void SetQuickStartWizard(TQuickStart run);
const TQuickStart& QuickStartWizard();

} // namespace kivo::shell
