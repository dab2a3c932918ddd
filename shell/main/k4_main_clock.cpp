#include "shell/main/k4_main_clock.h"

#include <QTimeZone>

#include <ctime>

namespace kivo::shell {

QString TimeZoneAbbreviation(const QDateTime& moment)
{
    const std::time_t at = moment.toSecsSinceEpoch();
    std::tm local{};
    ::tzset();
    if (::localtime_r(&at, &local) && local.tm_zone && *local.tm_zone)
        return QString::fromLocal8Bit(local.tm_zone);
    return QTimeZone::systemTimeZone().abbreviation(moment);
}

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
