/*
 * Builds the "Set Scan Parameters" dialog. It offers three time boxes, each filled from its own
 * time list, a threshold box and two check boxes. SetValues maps a TScanParameters onto the items
 * of these boxes, and Values reads them back into a new TScanParameters.
 */
#include "database/scanwindow/profile_params_dialog.h"

#include "database/scanwindow/scan_window_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

namespace kivo::scanwindow {

namespace {

// Makes a named combo box that holds the items of time list `list`.
QComboBox* timeList(QWidget* parent, const char* name, TScanTimeList list)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems(TimeItems(list));
    return box;
}

} // namespace

TfrmProfileParams::TfrmProfileParams(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmProfileParams"));
    setWindowTitle(QStringLiteral("Set Scan Parameters"));
    cbGaze = timeList(this, "cbGaze", tlGaze);
    cbDwell = timeList(this, "cbDwell", tlDwell);
    cbDead = timeList(this, "cbDead", tlDead);
    cbThreshold = new QComboBox(this);
    cbThreshold->setObjectName(QStringLiteral("cbThreshold"));
    cbThreshold->addItems(ThresholdItems());
    ckFastAgc = new QCheckBox(QStringLiteral("Use Fast AGC"), this);
    ckFastAgc->setObjectName(QStringLiteral("ckFastAgc"));
    // Shown, but not the user's to change: its value only travels to its setting.
    ckFastAgc->setEnabled(false);
    ckBackground = new QCheckBox(QStringLiteral("Use Background Scanning"), this);
    ckBackground->setObjectName(QStringLiteral("ckBackground"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Wait for Signal above Threshold"), cbGaze);
    form->addRow(QStringLiteral("Monitor Scan Record"), cbDwell);
    form->addRow(QStringLiteral("Wait for New SIgnal"), cbDead);
    form->addRow(QStringLiteral("Signal Threshold"), cbThreshold);
    form->addRow(QString(), ckFastAgc);
    form->addRow(QString(), ckBackground);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmProfileParams::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmProfileParams::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The dialog starts from the defaults of TScanParameters: all times 0, threshold 50 and both
    // options off.
    SetValues(TScanParameters{});
}

void TfrmProfileParams::SetValues(const TScanParameters& v)
{
    // Each time is shown as the item that TimeItemOf picks for it.
    cbGaze->setCurrentIndex(TimeItemOf(v.GazeTime));
    cbDwell->setCurrentIndex(TimeItemOf(v.DwellTime));
    cbDead->setCurrentIndex(TimeItemOf(v.DeadTime));
    cbThreshold->setCurrentIndex(ThresholdItemOf(v.Threshold));
    ckFastAgc->setChecked(v.FastAgc);
    ckBackground->setChecked(v.BackgroundScan);
}

TScanParameters TfrmProfileParams::Values() const
{
    TScanParameters v;
    // The three times are returned as the item index of their box. Only the threshold is mapped
    // back, through ThresholdOfItem.
    v.GazeTime = cbGaze->currentIndex();
    v.DwellTime = cbDwell->currentIndex();
    v.DeadTime = cbDead->currentIndex();
    v.Threshold = ThresholdOfItem(cbThreshold->currentIndex());
    v.FastAgc = ckFastAgc->isChecked();
    v.BackgroundScan = ckBackground->isChecked();
    return v;
}

} // namespace kivo::scanwindow

#include "moc_profile_params_dialog.cpp"
