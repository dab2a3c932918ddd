#pragma once

// "Edit Profile": where a profile starts, its step, its number of steps, its mode, its
// description and radar mode (offered only with the 9 kHz step). A label shows where the
// profile ends.

#include "database/scanwindow/scan_edit_record_dialog.h"

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace kivo::scanwindow {

struct TProfileValues {
    std::int32_t StartFrequency = 9500000; // Hz
    std::int32_t Step = 5000;              // Hz
    int Count = 20;
    int Mode = 1; // generic mode
    QString Description;
    bool Radar = false;
};

class TfrmEditProfile : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEditProfile(QWidget* parent = nullptr);

    void SetValues(const TProfileValues& values);
    // What OK accepted; radar mode only while its box is offered and ticked.
    TProfileValues Values() const;

    QLineEdit* edStart = nullptr;
    QComboBox* cbStep = nullptr;
    QSpinBox* spCount = nullptr;
    QComboBox* cbMode = nullptr;
    QLineEdit* edDescription = nullptr;
    QCheckBox* ckRadar = nullptr;
    QLabel* lblEnding = nullptr;

    void setShowError(ShowError show) { showError_ = std::move(show); }
    void setDecimalSeparator(QChar decimal) { decimal_ = decimal; }

public slots:
    // A start that is not a number shows "Invalid Frequency Entry" and keeps the dialog open.
    void accept() override;

private:
    void updateEnding();
    void updateRadar();

    std::int32_t start_ = 0;
    QChar decimal_ = u'.';
    ShowError showError_;
};

} // namespace kivo::scanwindow
