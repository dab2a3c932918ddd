/*
 * The beacon configuration dialog shows a TBeaconConfigRec and builds a new one from it. SetConfig
 * keeps the record in config_ and fills the controls. Config starts from config_ and overlays the
 * control values, so fields without a control survive, such as the scheduled selections that
 * btnConfigClick edits directly in config_. Every schedule control carries the kScheduleTag
 * property, and ckScheduleClick enables or disables all tagged controls together. Every dialog it
 * opens runs through runDialog_ instead of exec() when a runner is given.
 */
#include "propagation/beaconwin/beacons_config_form.h"

#include "platform/records/date_time.h"
#include "propagation/beaconwin/beacon_selection.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QToolButton>

#include <algorithm>

namespace kivo::propagation {

namespace {

// The tag is what ckScheduleClick looks for; untagged widgets stay enabled whatever the schedule
// check says.
template <class W>
W* named(W* widget, const QString& name, bool scheduleControl = false)
{
    widget->setObjectName(name);
    if (scheduleControl)
        widget->setProperty("tag", kScheduleTag);
    return widget;
}

// Button ids equal the item index, so checkedId() is the stored value directly. Buttons are named
// after the group plus the index, for example "rgMetric0". The group box is tagged and its buttons
// are its children, so disabling the box disables them too.
QGroupBox* radioGroup(QWidget* owner, const QString& name, const QString& title, const QStringList& items,
                      QButtonGroup*& buttons)
{
    auto* group = named(new QGroupBox(title, owner), name, true);
    buttons = new QButtonGroup(group);
    auto* layout = new QVBoxLayout(group);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], group);
        button->setObjectName(name + QString::number(i));
        buttons->addButton(button, i);
        layout->addWidget(button);
    }
    return group;
}

// The picker works in UTC, to match the times BeaconTimeOfDay reads back.
QTimeEdit* timePicker(QWidget* owner, const QString& name)
{
    auto* picker = named(new QTimeEdit(owner), name, true);
    picker->setTimeSpec(Qt::UTC);
    picker->setDisplayFormat(QStringLiteral("HH:mm 'UTC'"));
    return picker;
}

QToolButton* browseButton(QWidget* owner, const QString& name, const QString& hint)
{
    auto* button = named(new QToolButton(owner), name, true);
    button->setText(QStringLiteral("..."));
    button->setToolTip(hint);
    return button;
}

// The folder the dialogs start in: the edited one when it exists.
QString existingFolder(const QString& folder)
{
    // An empty or missing folder gives an empty string, so the file dialogs fall back to their own
    // starting place.
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QString();
}

} // namespace

QTime BeaconTimeOfDay(double dayCount)
{
    // Only the time of day is taken from the stored day count; a day count that gives an invalid
    // date-time reads as midnight.
    const QDateTime at = records::fromDayCount(dayCount, Qt::UTC);
    return at.isValid() ? at.time() : QTime(0, 0);
}

double BeaconDayCountTime(const QTime& time)
{
    // The date is fixed, so the stored value depends only on the time of day. An invalid time is
    // stored as midnight.
    return records::toDayCount(QDate(1899, 12, 30), time.isValid() ? time : QTime(0, 0));
}

TFormBeaconsConfig::TFormBeaconsConfig(QWidget* owner, const TBeaconTable& beacons, TRunBeaconDialog runDialog)
    : QDialog(owner)
    , beacons_(beacons)
    , runDialog_(std::move(runDialog))
{
    setObjectName(QStringLiteral("FormBeaconsConfig"));
    setWindowTitle(QStringLiteral("Beacons Configuration"));

    // These four are left untagged so they stay enabled; tagging ckSchedule would let it disable
    // itself.
    cbRadio = named(new QComboBox(this), QStringLiteral("cbRadio"));
    cbRadio->addItems({QStringLiteral("Automatic"), QStringLiteral("Radio 1"), QStringLiteral("Radio 2")});
    ckSynch = named(new QCheckBox(QStringLiteral("Synchronize Clock "), this), QStringLiteral("ckSynch"));
    ckUpdate = named(new QCheckBox(QStringLiteral("Update Map and Prop"), this), QStringLiteral("ckUpdate"));
    ckSchedule = named(new QCheckBox(QStringLiteral("Schedule Beacon Recording to File"), this),
                       QStringLiteral("ckSchedule"));
    ckInclude = named(new QCheckBox(QStringLiteral("Include Propagation Info In File"), this),
                      QStringLiteral("ckInclude"), true);
    rgMetric = radioGroup(this, QStringLiteral("rgMetric"), QStringLiteral("Metric"),
                          {QStringLiteral("dBm"), QStringLiteral("Ratio")}, rgMetricButtons);
    rgDataPoints = radioGroup(this, QStringLiteral("rgDataPoints"), QStringLiteral("Data Points "),
                              {QStringLiteral("Every"), QStringLiteral("Average"), QStringLiteral("Peak")},
                              rgDataPointsButtons);
    edFileName = named(new QLineEdit(this), QStringLiteral("edFileName"), true);
    // Config also truncates to kNameLength.
    edFileName->setMaxLength(TBeaconConfigRec::kNameLength);
    btnFileName = browseButton(this, QStringLiteral("btnFileName"), QStringLiteral("Select or Create Filename"));
    edFolderName = named(new QLineEdit(this), QStringLiteral("edFolderName"), true);
    edFolderName->setMaxLength(TBeaconConfigRec::kNameLength);
    edFolderButton = browseButton(this, QStringLiteral("edFolderButton"), QStringLiteral("Select or Create Folder"));
    dtStartTime = timePicker(this, QStringLiteral("dtStartTime"));
    dtStopTime = timePicker(this, QStringLiteral("dtStopTime"));
    cbScanMode = named(new QComboBox(this), QStringLiteral("cbScanMode"), true);
    cbScanMode->addItems({QStringLiteral("Frequency"), QStringLiteral("Location"), QStringLiteral("Custom Matrix")});
    btnConfig = named(new QPushButton(QStringLiteral("Select..."), this), QStringLiteral("btnConfig"), true);

    // The captions of the schedule's controls are disabled with them.
    auto caption = [this](const QString& text, QWidget* buddy) {
        // The label's name is "lbl" plus the buddy's name without its first two characters, for
        // example "cbRadio" becomes "lblRadio" and "dtStartTime" becomes "lblStartTime". The label
        // is tagged exactly when its buddy is.
        auto* label = named(new QLabel(text, this), QStringLiteral("lbl") + buddy->objectName().mid(2),
                            buddy->property("tag").toInt() == kScheduleTag);
        label->setBuddy(buddy);
        return label;
    };

    auto* layout = new QVBoxLayout(this);
    auto* radioRow = new QHBoxLayout;
    radioRow->addWidget(caption(QStringLiteral("Preferred Radio"), cbRadio));
    radioRow->addWidget(cbRadio, 1);
    layout->addLayout(radioRow);
    layout->addWidget(ckSynch);
    layout->addWidget(ckUpdate);
    layout->addWidget(ckSchedule);

    auto* schedule = new QGridLayout;
    // The left margin indents the schedule block under its check box.
    schedule->setContentsMargins(18, 0, 0, 0);
    schedule->addWidget(ckInclude, 0, 0, 1, 3);
    auto* groups = new QHBoxLayout;
    groups->addWidget(rgMetric);
    groups->addWidget(rgDataPoints);
    schedule->addLayout(groups, 1, 0, 1, 3);
    schedule->addWidget(caption(QStringLiteral("FileName"), edFileName), 2, 0);
    schedule->addWidget(edFileName, 2, 1);
    schedule->addWidget(btnFileName, 2, 2);
    schedule->addWidget(caption(QStringLiteral("Folder"), edFolderName), 3, 0);
    schedule->addWidget(edFolderName, 3, 1);
    schedule->addWidget(edFolderButton, 3, 2);
    schedule->addWidget(caption(QStringLiteral("StartTime GMT"), dtStartTime), 4, 0);
    schedule->addWidget(dtStartTime, 4, 1);
    schedule->addWidget(caption(QStringLiteral("Stop Time GMT"), dtStopTime), 5, 0);
    schedule->addWidget(dtStopTime, 5, 1);
    schedule->addWidget(caption(QStringLiteral("Scan Mode"), cbScanMode), 6, 0);
    schedule->addWidget(cbScanMode, 6, 1);
    schedule->addWidget(btnConfig, 6, 2);
    schedule->setColumnStretch(1, 1);
    layout->addLayout(schedule);

    layout->addLayout(OkCancelRow(this, btnOk, btnCancel));

    // clicked fires only on user clicks, not on setChecked, which is why SetConfig calls
    // ckScheduleClick itself.
    connect(ckSchedule, &QCheckBox::clicked, this, &TFormBeaconsConfig::ckScheduleClick);
    connect(btnConfig, &QPushButton::clicked, this, &TFormBeaconsConfig::btnConfigClick);
    connect(edFolderButton, &QToolButton::clicked, this, &TFormBeaconsConfig::edFolderButtonClick);
    connect(btnFileName, &QToolButton::clicked, this, &TFormBeaconsConfig::btnFileNameClick);

    // Starts from a default record so config_ and the controls agree before any SetConfig.
    SetConfig(TBeaconConfigRec{});
}

void TFormBeaconsConfig::SetConfig(const TBeaconConfigRec& config)
{
    config_ = config;
    // Out-of-range stored values are clamped, for example a PreferredRadio of 5 shows "Radio 2".
    cbRadio->setCurrentIndex(std::clamp<int>(config.PreferredRadio, 0, cbRadio->count() - 1));
    cbScanMode->setCurrentIndex(std::clamp<int>(config.ScanMode, 0, cbScanMode->count() - 1));
    ckSynch->setChecked(config.SynchronizeClock);
    ckUpdate->setChecked(config.UpdateMapAndProp);
    ckSchedule->setChecked(config.ScheduleRecording);
    ckInclude->setChecked(config.IncludePropagation);
    edFileName->setText(config.FileName);
    edFolderName->setText(config.FolderName);
    // An id with no button leaves the group as it was, which may be nothing checked; Config then
    // reads -1 and stores 0.
    if (QAbstractButton* metric = rgMetricButtons->button(config.Metric))
        metric->setChecked(true);
    if (QAbstractButton* points = rgDataPointsButtons->button(config.DataPoints))
        points->setChecked(true);
    dtStartTime->setTime(BeaconTimeOfDay(config.StartTime));
    dtStopTime->setTime(BeaconTimeOfDay(config.StopTime));
    // Brings the enabled state of the schedule controls in line with the new check.
    ckScheduleClick();
}

TBeaconConfigRec TFormBeaconsConfig::Config() const
{
    // Copying config_ keeps the scheduled selections and any field without a control.
    TBeaconConfigRec config = config_;
    config.PreferredRadio = cbRadio->currentIndex();
    // checkedId() is -1 when no button is checked; that is stored as 0.
    config.DataPoints = static_cast<std::uint8_t>(std::max(0, rgDataPointsButtons->checkedId()));
    config.ScanMode = static_cast<std::uint8_t>(std::max(0, cbScanMode->currentIndex()));
    config.FileName = edFileName->text().left(TBeaconConfigRec::kNameLength);
    config.FolderName = edFolderName->text().left(TBeaconConfigRec::kNameLength);
    config.IncludePropagation = ckInclude->isChecked();
    config.Metric = static_cast<std::uint8_t>(std::max(0, rgMetricButtons->checkedId()));
    config.ScheduleRecording = ckSchedule->isChecked();
    config.StartTime = BeaconDayCountTime(dtStartTime->time());
    config.StopTime = BeaconDayCountTime(dtStopTime->time());
    config.UpdateMapAndProp = ckUpdate->isChecked();
    config.SynchronizeClock = ckSynch->isChecked();
    return config;
}

void TFormBeaconsConfig::ckScheduleClick()
{
    const bool on = ckSchedule->isChecked();
    // findChildren searches all descendants, so tagged captions, group boxes and browse buttons
    // are reached wherever they sit in the layout.
    for (QWidget* control : findChildren<QWidget*>())
        if (control->property("tag").toInt() == kScheduleTag)
            control->setEnabled(on);
}

void TFormBeaconsConfig::btnConfigClick()
{
    // The mode shown in the combo decides which selection is edited, even before Ok. The edit
    // lands in config_ and reaches the caller only through Config(); the return value is not
    // needed, because Cancel leaves the sets unchanged.
    EditBeaconSelection(this, cbScanMode->currentIndex(), true, beacons_,
                        {config_.ScheduledBands, config_.ScheduledLocations, config_.ScheduledMatrix}, runDialog_);
}

void TFormBeaconsConfig::edFolderButtonClick()
{
    // The folder dialog starts in the folder being edited when it exists.
    QFileDialog dlgFolder(this, QStringLiteral("Select or Create a Folder"), existingFolder(edFolderName->text()));
    dlgFolder.setObjectName(QStringLiteral("dlgFolder"));
    dlgFolder.setFileMode(QFileDialog::Directory);
    dlgFolder.setOption(QFileDialog::ShowDirsOnly);
    // Cancel or an empty selection leaves the field as it was.
    if (RunBeaconDialog(runDialog_, dlgFolder) != QDialog::Accepted || dlgFolder.selectedFiles().isEmpty())
        return;
    // The field shows the path with the platform's own separators.
    edFolderName->setText(QDir::toNativeSeparators(dlgFolder.selectedFiles().constFirst()));
}

void TFormBeaconsConfig::btnFileNameClick()
{
    // The save dialog also starts in the folder field, not the file name's folder; names without a
    // suffix get ".TXT" added.
    QFileDialog dlgSave(this, QStringLiteral("Select or Create a FileName"), existingFolder(edFolderName->text()));
    dlgSave.setObjectName(QStringLiteral("dlgSave"));
    dlgSave.setAcceptMode(QFileDialog::AcceptSave);
    dlgSave.setFileMode(QFileDialog::AnyFile);
    dlgSave.setDefaultSuffix(QStringLiteral("TXT"));
    if (RunBeaconDialog(runDialog_, dlgSave) != QDialog::Accepted || dlgSave.selectedFiles().isEmpty())
        return;
    edFileName->setText(QDir::toNativeSeparators(dlgSave.selectedFiles().constFirst()));
}

} // namespace kivo::propagation

#include "moc_beacons_config_form.cpp"
