/*
 * Forwards each TUpdateSettingsStore value to the settings store's function for that value, one
 * call per value, so an update run reads and writes the live settings; nothing is cached here.
 */
#include "updater/core/update_settings_store.h"

#include "core/kivo4_settings.h"

namespace kivo::update {

bool TRegistryUpdateSettings::BetaModeEnabled() { return GetBetaModeEnabled(); }
bool TRegistryUpdateSettings::LastUpdateWasBeta() { return GetLastUpdateWasBeta(); }
// The setters are qualified with kivo:: because inside the class the member of the same name would
// hide the free function, and an unqualified call would be the member calling itself.
void TRegistryUpdateSettings::SetLastUpdateWasBeta(bool value) { kivo::SetLastUpdateWasBeta(value); }
bool TRegistryUpdateSettings::RepeatRollback() { return GetRepeatRollback(); }
void TRegistryUpdateSettings::SetRepeatRollback(bool value) { kivo::SetRepeatRollback(value); }
std::int32_t TRegistryUpdateSettings::LastWebUpdate() { return GetLastWebUpdate(); }
void TRegistryUpdateSettings::SetLastWebUpdate(std::int32_t value) { kivo::SetLastWebUpdate(value); }
void TRegistryUpdateSettings::SetLastWebUpdateTime(double dayCount) { kivo::SetLastWebUpdateTime(dayCount); }
QString TRegistryUpdateSettings::ProgramFolder() { return GetProgramFolder(); }
void TRegistryUpdateSettings::SetProgramFolder(const QString& folder) { kivo::SetProgramFolder(folder); }
QString TRegistryUpdateSettings::UpdateServer() { return GetUpdateServer(); }
QString TRegistryUpdateSettings::UpdatePublicKey() { return GetUpdatePublicKey(); }

} // namespace kivo::update
