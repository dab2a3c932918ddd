#pragma once

// TFormBeaconsConfig: the beacon settings that monitoring and a scheduled beacon recording
// would follow: the preferred radio, clock and map updates, and the schedule (file, folder,
// start and stop times in UTC, what is written, and the scheduled selection). The schedule's
// controls (tag 100) are enabled only while "Schedule Beacon Recording to File" is checked.

#include "propagation/beaconwin/beacon_dialog.h"
#include "propagation/beacons/beacon_records.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QToolButton;

namespace kivo::propagation {

// The tag the schedule's controls carry (the property "tag").
inline constexpr int kScheduleTag = 100;

// A day-count time of day (UTC) as the time pickers show it, and back.
QTime BeaconTimeOfDay(double dayCount);
double BeaconDayCountTime(const QTime& time);

class TFormBeaconsConfig : public QDialog {
    Q_OBJECT
public:
    TFormBeaconsConfig(QWidget* owner, const TBeaconTable& beacons, TRunBeaconDialog runDialog = {});

    // Fills the controls from the settings (the dialog keeps a copy for the scheduled
    // selections).
    void SetConfig(const TBeaconConfigRec& config);
    // The settings as the controls give them back, with the scheduled selections as
    // btnConfig left them; the monitor selections stay as given.
    TBeaconConfigRec Config() const;

    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QComboBox* cbRadio = nullptr;
    QCheckBox* ckSynch = nullptr;
    QCheckBox* ckUpdate = nullptr;
    QCheckBox* ckSchedule = nullptr;
    QCheckBox* ckInclude = nullptr;
    QGroupBox* rgMetric = nullptr;
    QButtonGroup* rgMetricButtons = nullptr;
    QGroupBox* rgDataPoints = nullptr;
    QButtonGroup* rgDataPointsButtons = nullptr;
    QLineEdit* edFileName = nullptr;
    QToolButton* btnFileName = nullptr;
    QLineEdit* edFolderName = nullptr;
    QToolButton* edFolderButton = nullptr;
    QTimeEdit* dtStartTime = nullptr;
    QTimeEdit* dtStopTime = nullptr;
    QComboBox* cbScanMode = nullptr;
    QPushButton* btnConfig = nullptr;

    // The handlers, as the controls run them.
    void ckScheduleClick();
    void btnConfigClick();
    void edFolderButtonClick();
    void btnFileNameClick();

private:
    TBeaconTable beacons_;
    TRunBeaconDialog runDialog_;
    TBeaconConfigRec config_;
};

} // namespace kivo::propagation
