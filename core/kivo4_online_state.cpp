/*
 * Turns an online-state provider's report into the caller's modem flag, a status text and the
 * connected result.
 */
#include "platform/online/online_state.h"
#include "core/kivo4_common.h"

namespace kivo {

bool GetOnlineState(bool& modem, QString& text, online::OnlineStateProvider& provider)
{
    const online::OnlineState state = provider.state();
    // An unknown medium leaves `modem` as the caller had it; a connected unknown medium still
    // reads "LAN".
    if (state.medium != online::Medium::Unknown)
        modem = state.medium == online::Medium::Modem;
    if (!state.connected)
        text = QStringLiteral("OffLine");
    else
        text = state.medium == online::Medium::Modem ? QStringLiteral("Modem") : QStringLiteral("LAN");
    return state.connected;
}

bool GetOnlineState(bool& modem, QString& text)
{
    return GetOnlineState(modem, text, *online::onlineStateProvider());
}

} // namespace kivo
