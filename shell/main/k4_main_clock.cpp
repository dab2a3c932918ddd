#include "shell/main/k4_main_clock.h"

namespace kivo::shell {

TTickActions TClockSchedule::tick(int utcMinute)
{
    TTickActions a;
    counter_ = counter_ >= 59 ? 0 : counter_ + 1;
    a.startOnlineCheck = counter_ % 10 == 0;
    if (utcMinute != lastMinute_) {
        lastMinute_ = utcMinute;
        a.newMinute = true;
        a.checkProgramUpdate = utcMinute % 20 == 0;
    }
    a.passTimeToMap = counter_ == 10;
    return a;
}

TUpdateCheck UpdateCheckDecision(int mode, bool ask, double now, double lastUpdate, double interval, bool online)
{
    if (mode == kUpdateManual)
        return TUpdateCheck::None;
    if (now - lastUpdate < interval)
        return TUpdateCheck::None;
    if (mode != kUpdateAutomatic && !online)
        return TUpdateCheck::None;
    return ask ? TUpdateCheck::Ask : TUpdateCheck::Run;
}

} // namespace kivo::shell
