#include "shell/main/k4_online_check.h"

#include "core/kivo4_common.h"

TOnlineCheckResult CheckOnline()
{
    TOnlineCheckResult r;
    r.online = kivo::GetOnlineState(r.modem, r.text);
    return r;
}
