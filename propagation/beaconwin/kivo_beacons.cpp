/*
 * Builds the beacon window. The constructor loads the beacon list and the settings into a
 * TBeaconContainer, seeds TBeaconActionRules from whether the list loaded, lays out the large
 * panel with a menu button, and creates the six menu actions. Each action runs its handler under
 * RunGuarded and then showRules, which sets every action's enabled and checked state from rules_
 * again. The three monitor commands go through rules_.Monitor, which calls selectMonitor to open
 * the selection for the matching scan mode and store it in the container's config. Configure edits
 * the whole config through TFormBeaconsConfig. The destructor stops monitoring when the container
 * is still running it.
 */
#include "propagation/beaconwin/kivo_beacons.h"

#include "platform/app/user_folder.h"
#include "propagation/beaconwin/beacon_selection.h"
#include "propagation/beaconwin/beacons_config_form.h"
#include "propagation/beacons/beacon_container.h"
#include "shell/common/k4_handler_guard.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivo::propagation {

TBeacons::TBeacons(QMainWindow* owner, const QString& beaconFolder, const QString& outputFolder,
                   TRunBeaconDialog runDialog)
    : TDockableForm(owner)
    , container_(new TBeaconContainer(this))
    , runDialog_(std::move(runDialog))
{
    setObjectName(QStringLiteral("frmBeac"));
    setWindowTitle(QStringLiteral("Beacons"));
    lblCaption->setText(QStringLiteral("Beacons"));
    DisplayType = dfdLarge;

    // A list that cannot be read leaves the table empty; the settings are read all the same,
    // so that they are never written anywhere but their own key.
    RunGuarded(QStringLiteral("frmBeac"), TErrorReport::Show, [&] { container_->SetBeaconFolder(beaconFolder); });
    container_->SetOutputFolder(outputFolder);
    RunGuarded(QStringLiteral("frmBeac"), TErrorReport::Show,
               [&] { container_->SetRegistryRoot(QString::fromLatin1(kSuiteConfigKey)); });
    // This must come after both loads. When the list could not be read, BeaconsLoaded is false,
    // and the rules then start with the three monitor commands disabled.
    rules_ = TBeaconActionRules(container_->BeaconsLoaded());

    // A widget holds only one layout, so the old one must go before a new QVBoxLayout can be
    // installed on pnlLarge.
    delete pnlLarge->layout();
    auto* large = new QVBoxLayout(pnlLarge);
    large->setContentsMargins(6, 6, 6, 6);
    auto* top = new QHBoxLayout;
    btnMenu = new QToolButton(pnlLarge);
    btnMenu->setObjectName(QStringLiteral("btnMenu"));
    btnMenu->setText(QStringLiteral("Menu"));
    btnMenu->setPopupMode(QToolButton::InstantPopup);
    btnMenu->setToolButtonStyle(Qt::ToolButtonTextOnly);
    top->addWidget(btnMenu);
    top->addStretch(1);
    large->addLayout(top);
    // The stretch pushes Label1, added after it, to the bottom of the panel, while the menu button
    // stays at the top.
    large->addStretch(1);
    Label1->setText(QStringLiteral("Beacons"));
    QFont font = Label1->font();
    // Doubles the inherited point size, for example 9 pt becomes 18 pt.
    font.setPointSize(font.pointSize() * 2);
    font.setBold(true);
    Label1->setFont(font);
    large->addWidget(Label1, 0, Qt::AlignLeft | Qt::AlignBottom);

    buildActions();
    btnMenu->setMenu(mnuBeacons);
    showRules();
}

TBeacons::~TBeacons()
{
    if (container_->Monitoring())
        container_->StopMonitor();
}

void TBeacons::buildActions()
{
    mnuBeacons = new QMenu(this);
    mnuBeacons->setObjectName(QStringLiteral("mnuBeacons"));
    // Every call passes a string literal as `name`, so the slot can keep the pointer for the life
    // of the action.
    const auto make = [this](const char* name, const QString& text, bool checkable, void (TBeacons::*handler)()) {
        auto* a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(checkable);
        // The check follows the rules, not the click.
        connect(a, &QAction::triggered, this, [this, name, handler] {
            RunGuarded(QLatin1String(name), TErrorReport::Show, [&] { (this->*handler)(); });
            // Runs after every trigger, so a checkable action that the rules did not change gets
            // its old check state back.
            showRules();
        });
        return a;
    };
    acFrequencyScan = make("acFrequencyScan", QStringLiteral("Monitor Frequencies"), true,
                           &TBeacons::acFrequencyScanExecute);
    acLocationScan = make("acLocationScan", QStringLiteral("Monitor Locations"), true, &TBeacons::acLocationScanExecute);
    acMatrixScan = make("acMatrixScan", QStringLiteral("Monitor Matrix"), true, &TBeacons::acMatrixScanExecute);
    acBeaconConfig = make("acBeaconConfig", QStringLiteral("Configure"), false, &TBeacons::acBeaconConfigExecute);
    acUseLastSetting = make("acUseLastSetting", QStringLiteral("Use Last Setting"), true,
                            &TBeacons::acUseLastSettingExecute);
    acClose = make("acClose", QStringLiteral("Close"), false, &TBeacons::acCloseExecute);

    mnuBeacons->addAction(acFrequencyScan);
    mnuBeacons->addAction(acLocationScan);
    mnuBeacons->addAction(acMatrixScan);
    mnuBeacons->addSeparator();
    mnuBeacons->addAction(acUseLastSetting);
    mnuBeacons->addAction(acBeaconConfig);
    mnuBeacons->addAction(acClose);
}

QAction* TBeacons::action(TBeaconAction which) const
{
    switch (which) {
    case baFrequencyScan: return acFrequencyScan;
    case baLocationScan: return acLocationScan;
    case baMatrixScan: return acMatrixScan;
    case baBeaconConfig: return acBeaconConfig;
    case baUseLastSetting: return acUseLastSetting;
    case baClose: return acClose;
    // showRules dereferences the result for every value below kBeaconActionCount, so each of those
    // values must map to one of the six actions.
    default: return nullptr;
    }
}

void TBeacons::showRules()
{
    for (int a = 0; a < kBeaconActionCount; ++a) {
        QAction* command = action(TBeaconAction(a));
        command->setEnabled(rules_.enabled(TBeaconAction(a)));
        // Only the three monitor commands and Use Last Setting are checkable, so only those four
        // get a check state from the rules.
        if (command->isCheckable())
            command->setChecked(rules_.checked(TBeaconAction(a)));
    }
}

void TBeacons::SetOnline(bool online)
{
    online_ = online;
    container_->SetOnline(online);
}

void TBeacons::SetOpenRadios(std::uint8_t radios)
{
    container_->SetOpenRadios(radios);
}

void TBeacons::monitor(TBeaconAction which)
{
    // The rules decide whether to ask for a selection. The callback reports whether a selection
    // was chosen and stored.
    rules_.Monitor(which, [this, which] { return selectMonitor(which); });
}

bool TBeacons::selectMonitor(TBeaconAction which)
{
    // The monitor commands come in the order of the scan modes.
    static_assert(baLocationScan - baFrequencyScan == TBeaconConfigRec::kScanLocation
                  && baMatrixScan - baFrequencyScan == TBeaconConfigRec::kScanMatrix);
    // Example: baMatrixScan gives kScanMatrix, as the static_assert above requires. This value
    // chooses which selection dialog EditBeaconSelection opens.
    const int scanMode = which - baFrequencyScan;
    TBeaconConfigRec config = container_->GetConfig();
    // On Cancel nothing is stored. Otherwise the local config, holding whatever the dialog wrote
    // into those three sets, goes back to the container as a whole.
    if (!EditBeaconSelection(this, scanMode, false, container_->Beacons(),
                             {config.MonitorBands, config.MonitorLocations, config.MonitorMatrix}, runDialog_))
        return false;
    container_->SetConfig(config);
    return true;
}

void TBeacons::acFrequencyScanExecute()
{
    monitor(baFrequencyScan);
}

void TBeacons::acLocationScanExecute()
{
    monitor(baLocationScan);
}

void TBeacons::acMatrixScanExecute()
{
    monitor(baMatrixScan);
}

void TBeacons::acUseLastSettingExecute()
{
    rules_.ToggleUseLastSetting();
}

void TBeacons::acBeaconConfigExecute()
{
    // The form is filled from the config as it stands when opened. Its result replaces the
    // container's config only on Ok.
    TFormBeaconsConfig form(this, container_->Beacons(), runDialog_);
    form.SetConfig(container_->GetConfig());
    if (RunBeaconDialog(runDialog_, form) == QDialog::Accepted)
        container_->SetConfig(form.Config());
}

void TBeacons::acCloseExecute()
{
    // The main window's command closes its tool windows; without one the window closes itself.
    if (OnCloseRequest)
        OnCloseRequest(this);
    else
        close();
}

} // namespace kivo::propagation

#include "moc_kivo_beacons.cpp"
