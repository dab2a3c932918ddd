#pragma once

// TBeacons ("frmBeac"), the beacon window: the user chooses which beacons of the time-slotted
// HF beacon network to follow (by band, by beacon place, or a custom matrix of beacons and
// bands) and configures a scheduled beacon recording. Every choice goes into the beacon
// settings of its TBeaconContainer; monitoring itself is not carried out. The main window
// tells the window whether the computer is online and which radio windows are open.

#include "propagation/beaconwin/beacon_actions.h"
#include "propagation/beaconwin/beacon_dialog.h"
#include "shell/bases/DockForm.h"

#include <cstdint>
#include <memory>

class QAction;
class QMenu;
class QToolButton;

namespace kivo::propagation {

class TBeaconContainer;

class TBeacons : public TDockableForm {
    Q_OBJECT
public:
    // Reads "BEACONS1.CSV" from `beaconFolder` and the settings (the key Beacons below the
    // suite's Config key). A list that cannot be read is reported (shown once) and leaves the
    // table empty and the three monitor commands disabled; the settings are read all the same.
    // `runDialog` shows the dialogs (exec() when empty).
    TBeacons(QMainWindow* owner, const QString& beaconFolder, const QString& outputFolder,
             TRunBeaconDialog runDialog = {});
    ~TBeacons() override;

    TBeaconContainer& container() const { return *container_; }
    const TBeaconActionRules& rules() const { return rules_; }

    void SetOnline(bool online);
    bool Online() const { return online_; }
    // The open radio windows: bit 2 radio 1, bit 4 radio 2.
    void SetOpenRadios(std::uint8_t radios);

    QToolButton* btnMenu = nullptr;
    QMenu* mnuBeacons = nullptr;
    QAction* acFrequencyScan = nullptr;
    QAction* acLocationScan = nullptr;
    QAction* acMatrixScan = nullptr;
    QAction* acBeaconConfig = nullptr;
    QAction* acUseLastSetting = nullptr;
    QAction* acClose = nullptr;

    // The commands' handlers, as the actions run them.
    void acFrequencyScanExecute();
    void acLocationScanExecute();
    void acMatrixScanExecute();
    void acBeaconConfigExecute();
    void acUseLastSettingExecute();
    void acCloseExecute();

private:
    void buildActions();
    void monitor(TBeaconAction action);
    // Asks for the monitor selection of `action`; true when one was chosen and stored.
    bool selectMonitor(TBeaconAction action);
    QAction* action(TBeaconAction action) const;
    // The actions follow the rules' checks and enables.
    void showRules();

    TBeaconContainer* container_;
    TBeaconActionRules rules_;
    TRunBeaconDialog runDialog_;
    bool online_ = false;
};

} // namespace kivo::propagation
