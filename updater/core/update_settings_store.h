#pragma once

// The update run's values in the settings store (core/kivo4_settings.h), for the
// program kivo4update. Library kivo_updater_settings: it links the settings store, which the
// core keeps away from.

#include "updater/core/update_run_settings.h"

namespace kivo::update {

class TRegistryUpdateSettings : public TUpdateSettingsStore {
public:
    bool BetaModeEnabled() override;
    bool LastUpdateWasBeta() override;
    void SetLastUpdateWasBeta(bool value) override;
    bool RepeatRollback() override;
    void SetRepeatRollback(bool value) override;
    std::int32_t LastWebUpdate() override;
    void SetLastWebUpdate(std::int32_t value) override;
    void SetLastWebUpdateTime(double dayCount) override;
    QString ProgramFolder() override;
    void SetProgramFolder(const QString& folder) override;
    QString UpdateServer() override;
    QString UpdatePublicKey() override;
};

} // namespace kivo::update
