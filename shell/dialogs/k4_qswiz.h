#pragma once

// The quick-start wizard TfrmQSWizard ("KIVO 4  Quick Start Wizard") that a first run shows:
// welcome, the home place, the update choices, the first receiver, the sound devices and a
// closing page; every page between the first and the last can be skipped. The receiver and
// sound pages write the settings themselves as Next leaves them (and again when the user comes
// back and leaves them once more); the place, the update choices, the e-mail address and the
// activity log the main window reads back when the wizard has closed, however it was closed
// (shell/bases/k4_quick_start.h). What the pages decide lives in k4_qswiz_model.h.

#include "shell/dialogs/k4_qswiz_model.h"
#include "shell/bases/k4_quick_start.h"

#include <QMessageBox>
#include <QWizard>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTimer;

namespace kivo::shell {

class TfrmQSWizard : public QWizard {
    Q_OBJECT
public:
    // On this computer's serial ports (and those kept in the settings), or on `ports`.
    explicit TfrmQSWizard(QWidget* owner = nullptr);
    TfrmQSWizard(QWidget* owner, rxsetup::TSerialPortChoices ports);
    ~TfrmQSWizard() override;

    // The values for the caller: set before the wizard is shown, read after it closed.
    int Latitude() const;
    void SetLatitude(int latitude);
    int Longitude() const;
    void SetLongitude(int longitude);
    QString LocationName() const;
    void SetLocationName(const QString& name);
    QString EMailAddress() const;
    void SetEMailAddress(const QString& address);
    bool PropagationAutoUpdate() const;
    bool ProgramAutoUpdate() const;
    bool ActivityLogEnabled() const;
    bool OpenHelpNext() const;
    // All of them at once.
    TQuickStartValues values() const;
    void setValues(const TQuickStartValues& values);

    TQSPage currentPage() const { return TQSPage(currentId()); }
    const TQSFirstReceiver& receiver() const { return receiver_; }
    // Whether the driver classes have been asked for their names (half a second after the
    // wizard is shown, so that the first page is up before the drivers load).
    bool driversLoaded() const { return driversLoaded_; }
    // The drivers at once, when they are not loaded yet.
    void LoadDriverList();

    // How the wizard tells the user of an error; a message box unless a test puts its own in
    // place.
    std::function<void(const QString& text)> tell;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildIntro();
    void buildLocation();
    void buildUpdates();
    void buildReceiver();
    void buildMixer();
    void buildClosing();

    void checkPage(TQSPage page);
    bool leavePage(TQSPage page);
    void ShowLatLonSuffixes();
    TQSReceiverChoice receiverChoice() const;
    void SaveFirstReceiver();
    void BuildDeviceLists();
    void BuildSourceList();
    void SaveAudio();

    TQSFirstReceiver receiver_;
    QTimer* loadTimer_ = nullptr;
    bool driversLoaded_ = false;
    bool shownOnce_ = false;

    QCheckBox* ckSkipWizard_ = nullptr;
    QLineEdit* edLocation_ = nullptr;
    QSpinBox* spinLat_ = nullptr;
    QSpinBox* spinLon_ = nullptr;
    QCheckBox* ckSkipLocation_ = nullptr;
    QCheckBox* ckProgramUpdate_ = nullptr;
    QCheckBox* ckPropUpdate_ = nullptr;
    QLineEdit* edEMail_ = nullptr;
    QCheckBox* ckSkipUpdate_ = nullptr;
    QLineEdit* edReceiverName_ = nullptr;
    QComboBox* cboSerial_ = nullptr;
    QLabel* lblNoPorts_ = nullptr;
    QComboBox* cboDrivers_ = nullptr;
    QLabel* lblReceiverProblem_ = nullptr;
    QCheckBox* ckSkipReceiver_ = nullptr;
    QComboBox* cbWaveIn_ = nullptr;
    QComboBox* cboAudioSources_ = nullptr;
    QComboBox* cbWaveOut_ = nullptr;
    QLabel* lblAudioWarn_ = nullptr;
    QCheckBox* ckSkipMixer_ = nullptr;
    QCheckBox* ckHelp_ = nullptr;
    QCheckBox* ckLog_ = nullptr;
};

// Shows the wizard modally with `preset`, centred on the screen, and returns its values as the
// user left it.
TQuickStartValues RunQuickStartWizard(const TQuickStartValues& preset);
// Makes the wizard the one a first run of the main window shows (SetQuickStartWizard, shell/bases/k4_quick_start.h); to
// be called before the main window is made.
void InstallQuickStart();

} // namespace kivo::shell
