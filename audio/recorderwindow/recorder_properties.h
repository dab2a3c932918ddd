#pragma once

// The event editor "Recorder Configuration" (TfrmRecorderProperties): type, radio, file,
// folder, label, frequency, mode, start, duration and sampling of one recorder event. The
// recorder window fills it (SetValues) and takes the values back after OK (Values). OK checks
// the fields (rec_event_check.h): a refusal is shown with Retry and its field gets the focus;
// a continuous recording is confirmed first.

#include "audio/recorder/rec_object.h"
#include "audio/recorderwindow/rec_event_check.h"
#include "audio/recorderwindow/rec_message.h"

#include <QDate>
#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

namespace kivo::recorder {

class TfrmRecorderProperties : public QDialog {
    Q_OBJECT
public:
    // `assignedRadios` (2 radio 1, 4 radio 2) decides what the radio box offers.
    explicit TfrmRecorderProperties(int assignedRadios, QWidget* parent = nullptr);

    // Fills every control from `values` (the weekday box and the calendar choice from its
    // Weekdays).
    void SetValues(const TRecEventValues& values);
    // The values of the controls; LastRun is the one given to SetValues.
    TRecEventValues Values() const;
    // The start date cannot be set before `utcDate`.
    void SetMinimumDate(const QDate& utcDate);
    // The last run's text, shown only when not empty.
    void SetHistory(const QString& lastRun);

    // The radio mask of a radio box text: "Radio 1" 2, "Radio 2" 4, "Both" 6, else 0.
    static int RadioMaskOf(const QString& text);

    // What tests and the window replace: the boxes, the folder check and the folder dialog.
    void setAsk(TRecAsk ask) { ask_ = std::move(ask); }
    void setFolderExists(TFolderExists exists) { folderExists_ = std::move(exists); }
    void setChooseFolder(std::function<QString(const QString& current)> choose) { chooseFolder_ = std::move(choose); }

    void accept() override;

    QComboBox* cboType = nullptr;
    QComboBox* cboRadio = nullptr;
    QLineEdit* edFileName = nullptr;
    QLineEdit* edFolderName = nullptr;
    QPushButton* btnFolder = nullptr;
    QLineEdit* edLabel = nullptr;
    QLineEdit* edFrequency = nullptr;
    QPushButton* btnFrequency = nullptr;
    QComboBox* cboMode = nullptr;
    QDateEdit* dtDate = nullptr;
    QTimeEdit* dtTime = nullptr;
    QLabel* lblDuration = nullptr;
    QSpinBox* spinDuration = nullptr;
    QGroupBox* grpSampling = nullptr;
    QRadioButton* rbInstant = nullptr;
    QRadioButton* rbPeak = nullptr;
    QRadioButton* rbAverage = nullptr;
    QSpinBox* spinSleep = nullptr;
    QSpinBox* spinPoints = nullptr;
    QSpinBox* spinInterval = nullptr;
    QRadioButton* rbCalendar = nullptr;
    QRadioButton* rbDay = nullptr;
    QListWidget* ckDays = nullptr;
    QCheckBox* ckShowPropagation = nullptr;
    QLabel* lblHistory = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The dialog takes the height of what it shows: no empty space where a hidden part was.
    void fitHeight();
    TRecEventType type() const;
    // Shows and hides what the type uses.
    void layoutForType();
    void typeChanged();
    void dateKindChanged();
    void editFrequencies();
    void chooseFolder();

    TRecAsk ask_;
    TFolderExists folderExists_;
    std::function<QString(const QString&)> chooseFolder_;
    QString lastRun_;
    bool filling_ = false;
};

} // namespace kivo::recorder
