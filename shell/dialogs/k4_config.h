#pragma once

// The main program's Properties dialog "Kivo 4 Properties": nine pages of settings from three
// homes (the settings store, the main window's settings record, and the receiver assignments
// through the receiver set-up wizard). Controls write at one of three moments:
//   at once   - as the control changes (the audio devices and source, the folder and formats,
//               the radio colours, the activity log switch, the companion's values ...);
//   on close  - when the dialog closes by any button, Cancel and Esc included (the update
//               modes, the distance unit, the e-mail address, the registry colours ...);
//   on OK     - only by OK and only when changed: the home place and the propagation inputs.
//
// The dialog reaches the main window through a TConfigHost, so that it runs without one.

#include "audio/gui/format_chooser.h"
#include "shell/dialogs/k4_config_model.h"
#include "shell/config/k4_mainconfig.h"

#include <QDialog>

#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QSpinBox;
class QTabWidget;
class QTableView;
namespace kivo::shell {
class TMainHost;
class TToolWindows;
}

namespace kivo::shell {

class TConfigPlacesModel;
class TPlacesTable;

// What the dialog needs of the main window.
struct TConfigHost {
    QString userFolder; // ends with a separator
    // The settings record: read at opening, handed back at each moment it is written.
    std::function<TMainConfigRec()> config;
    std::function<void(const TMainConfigRec&)> setConfig;
    TPlacesTable* places = nullptr;
    bool audioWindowOpen = false;
    // The receiver names of the open radio windows 1 and 2; empty while closed.
    std::array<QString, 2> openRadioNames;
    // Shows or hides the commands "Log Program Activities" and "Send Activity Log".
    std::function<void(bool)> showLogCommands;
    // The main window's copy of "Disable On Tune".
    std::function<void(bool)> setDisableOnTune;
    // Runs the receiver set-up wizard for the receivers (null: the wizard itself).
    std::function<void(QWidget* owner)> receiverSetup;
};

// The host of the main window.
TConfigHost ConfigHostOf(kivo::shell::TMainHost& main);

class TfrmConfig : public QDialog {
    Q_OBJECT
public:
    enum Page { tsSetup = 0, tsPropagation, tsLocations, tsColors, tsUpdates, tsNetwork, tsBeta, tsPreferences, tsAudio };

    // `pick` asks for a format (the format chooser unless given; tests answer for the user).
    explicit TfrmConfig(TConfigHost host, QWidget* parent = nullptr, audio::TFormatPicker pick = {});
    ~TfrmConfig() override;

    // Asks for the audio folder (a folder dialog unless replaced): the folder, or empty.
    using FolderPicker = std::function<QString(QWidget* owner, const QString& title, const QString& start)>;
    void setFolderPicker(FolderPicker pick) { pickFolder_ = std::move(pick); }

    QTabWidget* pages() const { return pages_; }
    bool homeChanged() const { return homeChanged_; }
    bool propagationChanged() const { return propChanged_; }

    // OK writes the home place and the propagation inputs when changed; every close writes the
    // closing list.
    void done(int result) override;

private:
    QWidget* buildSetup();
    QWidget* buildPropagation();
    QWidget* buildLocations();
    QWidget* buildColors();
    QWidget* buildUpdates();
    QWidget* buildNetwork();
    QWidget* buildBeta();
    QWidget* buildPreferences();
    QWidget* buildAudio();
    void FormShow();

    // The record at each moment it is written.
    void putConfig();
    void WriteOnOk();
    void WriteOnClose();

    void ShowRadioLabels();
    void btnConfigRxClick();
    void ckUseKivonetClick();
    void ShowLatLonSuffixes();
    void BuildAudioSourceCBox();
    void cbWaveInChange();
    void cbWaveOutChange();
    void cbAudioSourcesChange();
    void rgDisplaysClick();
    void edColorsChange();
    void btnColorPickClick();
    void btnResetRxClick();
    void ckErrorLogClick();
    void btnSaveRecClick();
    void btnRecordFormatClick();
    void btnPreferredCodecClick();
    void btnProgramUpdateDetailsClick();
    void gridTitleClick(int column);
    void FillSerialPorts();
    void ShowMessage(const QString& text);

    TConfigHost host_;
    audio::TFormatPicker pick_;
    FolderPicker pickFolder_;
    TMainConfigRec config_;
    TConfigColors colors_{};
    bool homeChanged_ = false;
    bool propChanged_ = false;
    bool loading_ = true;

    QTabWidget* pages_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    // Setup
    QLineEdit* edLocationName_ = nullptr;
    QSpinBox* spinLatitude_ = nullptr;
    QSpinBox* spinLongitude_ = nullptr;
    QPushButton* btnConfigRx_ = nullptr;
    QLabel* lblShowR1_ = nullptr;
    QLabel* lblShowR2_ = nullptr;
    // Propagation
    QSpinBox* spinConfigFlux_ = nullptr;
    QSpinBox* spinConfigK_ = nullptr;
    QSpinBox* spinConfigGain_ = nullptr;
    QComboBox* cbConfigNoise_ = nullptr;
    QSpinBox* spinConfigTxGain_ = nullptr;
    QSpinBox* spinConfigPower_ = nullptr;
    QCheckBox* ckUseKivonet_ = nullptr;
    QCheckBox* ckUseAverageFlux_ = nullptr;
    // Locations
    TConfigPlacesModel* placesModel_ = nullptr;
    QSortFilterProxyModel* placesSort_ = nullptr;
    QTableView* gridLocations_ = nullptr;
    // Colors
    QButtonGroup* rgDisplays_ = nullptr;
    QLineEdit* edColors_ = nullptr;
    QLabel* lblColorSample_ = nullptr;
    // Updates
    QButtonGroup* rgProgramUpdate_ = nullptr;
    QCheckBox* ckProgramUpdateAsk_ = nullptr;
    QLabel* lblLastProgramUpdate_ = nullptr;
    QPushButton* btnProgramUpdateDetails_ = nullptr;
    QButtonGroup* rgPropagationUpdate_ = nullptr;
    QCheckBox* ckPropagationUpdateAsk_ = nullptr;
    QLabel* lblLastPropagationUpdate_ = nullptr;
    // Network
    QLineEdit* edEMailAddress_ = nullptr;
    QString storedEMail_;
    QCheckBox* ckUseCallbacks_ = nullptr;
    QLabel* lblPreferredCodec_ = nullptr;
    QPushButton* btnPreferredCodec_ = nullptr;
    // Beta
    QPushButton* btnResetRx_ = nullptr;
    QCheckBox* ckErrorLog_ = nullptr;
    QCheckBox* ckEnableBeta_ = nullptr;
    // Preferences
    QComboBox* cbDistanceIn_ = nullptr;
    QComboBox* ckColorfulBar_ = nullptr;
    QCheckBox* ckUseAlternateSerial_ = nullptr;
    QCheckBox* ckSupportSVue_ = nullptr;
    QComboBox* cboSVue_ = nullptr;
    // Audio
    QLabel* lblAudioWarning_ = nullptr;
    QWidget* audioControls_ = nullptr;
    QLabel* lblAudioFolder_ = nullptr;
    QPushButton* btnSaveRec_ = nullptr;
    QLabel* lblRecordFormat_ = nullptr;
    QPushButton* btnRecordFormat_ = nullptr;
    QCheckBox* ckDisableOnTune_ = nullptr;
    QComboBox* cbWaveIn_ = nullptr;
    QComboBox* cbWaveOut_ = nullptr;
    QComboBox* cbAudioSources_ = nullptr;
    QSpinBox* spinBuffers_ = nullptr;
};

// The sound-device boxes that the Properties dialog and the quick-start wizard share. A device
// box (`capture`: the input devices, else the output devices) gets the devices present and
// the stored one (ConfigDeviceList), a choice only with two or more; when nothing was stored
// the first device is written. A source box gets the recording sources that the mixer of the
// two boxes' devices offers, the first chosen, a choice only with two or more.
void FillWaveDeviceBox(QComboBox* box, bool capture);
void FillAudioSourceBox(QComboBox* sources, const QComboBox* waveIn, const QComboBox* waveOut);

// What follows the dialog where windows built elsewhere must learn of it (radio colours, the
// map's distance unit), given the record as it was before the dialog.
using TPropertiesApplied = std::function<void(const TMainConfigRec& before)>;
// Makes the Properties command (View menu, Ctrl+F12) the main window's: it shows the dialog,
// reads the assigned receivers again afterwards and then runs `applied`.
void InstallPropertiesCommand(kivo::shell::TMainHost& main, TPropertiesApplied applied = {});
// The command's action, once installed.
QAction* PropertiesAction(const kivo::shell::TToolWindows& main);

} // namespace kivo::shell
