#pragma once

// The receiver set-up wizard TfrmRxSetup: the user registers or removes receiver drivers, keeps
// the list of installed receivers (a name, a driver and a serial port each) and assigns
// receivers to the main program's two radio slots, or the radio server's receiver. Three routes
// lead through its four pages: changing the assignments (intro, assignments), setting up a new
// receiver (receivers, assignments) and registering drivers by hand (drivers, receivers,
// assignments). What it does lives in rx_setup_model.h; this is its window.

#include "shell/rxsetup/rx_setup_model.h"

#include <QMessageBox>
#include <QWizard>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace kivo::rxsetup {

class TfrmRxSetup : public QWizard {
    Q_OBJECT
public:
    TfrmRxSetup(QWidget* owner, TRxSetupKind kind);
    ~TfrmRxSetup() override;

    TRxSetupModel& model() { return model_; }
    TRxSetupRoute route() const { return route_; }
    TRxSetupPage currentPage() const { return TRxSetupPage(currentId()); }

    // Where the open dialog of "Add" starts (the program's plug-in folder).
    void setDriverFolder(const QString& folder) { driverFolder_ = folder; }
    // How the wizard tells the user something (a warning, an error, a result); a message box
    // unless a test puts its own in place.
    std::function<void(QMessageBox::Icon icon, const QString& text)> tell;
    // How the wizard asks for a driver file: the title, the file or folder to start from; an
    // empty answer is a cancel. The file dialog unless a test puts its own in place.
    std::function<QString(const QString& title, const QString& preset)> chooseDriverFile;

    int nextId() const override;

private:
    void buildIntro();
    void buildDrivers();
    void buildReceivers();
    void buildAssignments();

    bool leaveIntro();
    void fillDrivers();
    void addDriver();
    void removeDriver();
    // Asks for a driver file (starting at `preset`) and registers or unregisters it.
    void registerDriver(const QString& preset, bool doRegister);
    void registrationEnded(const TRegistrationResult& r);
    void showRegistering(bool registering);
    void fillGrid();
    void setGridRow(int row, const TReceiverRow& cells);
    void addReceiver();
    bool leaveReceivers();
    void fillAssignments();
    void radioChosen(int slot);
    TAssignmentChoice choiceOf(int slot) const;
    bool assignmentsComplete() const;
    bool finish();

    TRxSetupModel model_;
    TRxSetupRoute route_ = TRxSetupRoute::RadioRoute;
    QString driverFolder_;

    QWizardPage* tabIntro_ = nullptr;
    QButtonGroup* rgIntro_ = nullptr;
    QWizardPage* tabDrivers_ = nullptr;
    QListWidget* lboxDrivers_ = nullptr;
    QPushButton* btnAddDriver_ = nullptr;
    QPushButton* btnRemoveDriver_ = nullptr;
    QWizardPage* tabReceivers_ = nullptr;
    QLabel* lblInstalledReceivers_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QWizardPage* tabAssignments_ = nullptr;
    QGroupBox* gbRadio_[2] = {};
    QComboBox* cbRadio_[2] = {};
    QLineEdit* edRadioIP_[2] = {};
    QCheckBox* ckRadioTls_[2] = {};
    bool filling_ = false;
};

} // namespace kivo::rxsetup
