#pragma once

// "Set Scan Parameters": how long a scan list waits on a channel for a signal, how long it
// stays with one, how long it waits for a new one after it dropped, the signal threshold, and
// the two scan settings.

#include <QDialog>

class QCheckBox;
class QComboBox;

namespace kivo::scanwindow {

struct TScanParameters {
    int GazeTime = 0;  // seconds
    int DwellTime = 0;
    int DeadTime = 0;
    int Threshold = 50;
    bool FastAgc = false;
    bool BackgroundScan = false;
};

class TfrmProfileParams : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProfileParams(QWidget* parent = nullptr);

    void SetValues(const TScanParameters& values);
    TScanParameters Values() const;

    QComboBox* cbGaze = nullptr;
    QComboBox* cbDwell = nullptr;
    QComboBox* cbDead = nullptr;
    QComboBox* cbThreshold = nullptr;
    QCheckBox* ckFastAgc = nullptr;
    QCheckBox* ckBackground = nullptr;
};

} // namespace kivo::scanwindow
