#include "platform/online/online_state.h"
#include "shell/common/kivo4_common.h"

namespace kivo {

bool GetOnlineState(bool& modem, QString& text)
{
    return GetOnlineState(modem, text, *online::onlineStateProvider());
}

} // namespace kivo
