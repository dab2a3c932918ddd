#include "shell/main/k4_update_checks.h"

#include "shell/main/k4_main_clock.h"
#include "core/kivo4_settings.h"

#include <QScopeGuard>

namespace kivo::shell {

void TUpdateChecks::CheckPropagationUpdate(int mode, bool ask, bool online, double now)
{
    run(mode, ask, online, now, GetLastPropagationUpdateTime(), kPropagationUpdateInterval,
        QStringLiteral("Do you wish to Update Propagation now?"), &SetLastPropagationUpdateTime, propagationCommand_);
}

void TUpdateChecks::CheckProgramUpdate(int mode, bool ask, bool online, double now)
{
    run(mode, ask, online, now, GetLastWebUpdateTime(), kProgramUpdateInterval,
        QStringLiteral("Do you wish to Check for a Program Update now?"), &SetLastWebUpdateTime, programCommand_);
}

void TUpdateChecks::run(int mode, bool ask, bool online, double now, double lastUpdate, double interval,
                        const QString& question, void (*storeLastUpdate)(double), const Command& command)
{
    switch (UpdateCheckDecision(mode, ask, now, lastUpdate, interval, online)) {
    case TUpdateCheck::None:
        return;
    case TUpdateCheck::Ask: {
        const std::optional<bool> yes = askOnce(question);
        if (!yes)
            return;
        if (!*yes) {
            // No: the question comes back once the interval has passed again.
            storeLastUpdate(now);
            return;
        }
    }
        [[fallthrough]];
    case TUpdateCheck::Run:
        if (command)
            command();
        return;
    }
}

std::optional<bool> TUpdateChecks::askOnce(const QString& question)
{
    // The clock goes on ticking while a question waits for its answer; a check that comes due
    // meanwhile asks nothing (it comes back at a later minute).
    if (questionOpen_ || !confirm_)
        return std::nullopt;
    questionOpen_ = true;
    const auto done = qScopeGuard([this] { questionOpen_ = false; });
    return confirm_(question);
}

} // namespace kivo::shell
