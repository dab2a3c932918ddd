/*
 * Builds and runs the event editor dialog. The constructor creates every control and lays them out
 * in an event form, a Start group, a Sampling group, the solar check box and a button row. It
 * connects the signals and fills the defaults through SetValues. SetValues and Values translate
 * between TRecEventValues and the controls: enums become combo indexes offset by one, radio masks
 * become combo texts, and weekdays become bits 1 to 7. The type decides which parts show, and
 * fitHeight shrinks the dialog to them. accept checks the text fields and confirms a continuous
 * recording before the dialog closes.
 */
#include "audio/recorderwindow/recorder_properties.h"

#include "audio/recorderwindow/rec_frequency_edit.h"
#include "platform/rtl/date_format.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace kivo::recorder {

namespace {

// Order matters: combo index i stands for TRecEventType value i + 1 (see type() and SetValues).
// kModeNames maps to TRecMode the same way.
const QStringList kTypeNames{QStringLiteral("Spectrum"), QStringLiteral("Channel"), QStringLiteral("MultiChannel"),
                             QStringLiteral("Audio")};
const QStringList kModeNames{QStringLiteral("AM"), QStringLiteral("USB"), QStringLiteral("LSB"), QStringLiteral("CW")};
// These texts are also the keys RadioMaskOf maps back to masks, so changing one changes what
// Values returns.
const QString kRadio1 = QStringLiteral("Radio 1");
const QString kRadio2 = QStringLiteral("Radio 2");
const QString kBoth = QStringLiteral("Both");

QSpinBox* spin(QWidget* parent, const QString& name, int lo, int hi, int step = 1)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(lo, hi);
    box->setSingleStep(step);
    return box;
}

// Returns the widget, so creating and naming fit in one expression.
template <class T>
T* named(T* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

// Any other text gives 0, and that includes the empty text of a radio box with no current item.
int TfrmRecorderProperties::RadioMaskOf(const QString& text)
{
    if (text == kRadio1)
        return kRecRadio1;
    if (text == kRadio2)
        return kRecRadio2;
    if (text == kBoth)
        return kRecBothRadios;
    return 0;
}

TfrmRecorderProperties::TfrmRecorderProperties(int assignedRadios, QWidget* parent)
    : QDialog(parent), ask_(MessageBoxAsk(this)),
      folderExists_([](const QString& folder) { return QFileInfo(folder).isDir(); })
{
    setObjectName(QStringLiteral("frmRecorderProperties"));
    setWindowTitle(QStringLiteral("Recorder Configuration"));
    chooseFolder_ = [this](const QString& current) {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Select or Create a Folder"), current);
    };

    cboType = named(new QComboBox(this), QStringLiteral("cboType"));
    cboType->addItems(kTypeNames);
    cboRadio = named(new QComboBox(this), QStringLiteral("cboRadio"));
    // Only assigned radios are offered, and Both only when both bits are set. For example, 2 gives
    // "Radio 1" alone and 6 gives all three entries.
    if (assignedRadios & kRecRadio1)
        cboRadio->addItem(kRadio1);
    if (assignedRadios & kRecRadio2)
        cboRadio->addItem(kRadio2);
    if ((assignedRadios & kRecBothRadios) == kRecBothRadios)
        cboRadio->addItem(kBoth);
    edFileName = named(new QLineEdit(this), QStringLiteral("edFileName"));
    edFolderName = named(new QLineEdit(this), QStringLiteral("edFolderName"));
    edFolderName->setReadOnly(true);
    btnFolder = named(new QPushButton(QStringLiteral("..."), this), QStringLiteral("btnFolder"));
    edLabel = named(new QLineEdit(this), QStringLiteral("edLabel"));
    edFrequency = named(new QLineEdit(this), QStringLiteral("edFrequency"));
    btnFrequency = named(new QPushButton(QStringLiteral("..."), this), QStringLiteral("btnFrequency"));
    cboMode = named(new QComboBox(this), QStringLiteral("cboMode"));
    cboMode->addItems(kModeNames);
    dtDate = named(new QDateEdit(this), QStringLiteral("dtDate"));
    dtDate->setCalendarPopup(true);
    // Both edits are set to UTC, so the date and time that Values combines are UTC.
    dtDate->setTimeSpec(Qt::UTC);
    dtTime = named(new QTimeEdit(this), QStringLiteral("dtTime"));
    dtTime->setDisplayFormat(QStringLiteral("HH:mm 'UTC'"));
    dtTime->setTimeSpec(Qt::UTC);
    lblDuration = new QLabel(QStringLiteral("Duration (minutes, 0 = continuous)"), this);
    // 0 to 1439 minutes, one minute short of a day (24 × 60 = 1440); the label gives 0 as
    // continuous.
    spinDuration = spin(this, QStringLiteral("spinDuration"), 0, 1439);
    rbInstant = named(new QRadioButton(QStringLiteral("Instant"), this), QStringLiteral("rbInstant"));
    rbPeak = named(new QRadioButton(QStringLiteral("Peak"), this), QStringLiteral("rbPeak"));
    rbAverage = named(new QRadioButton(QStringLiteral("Average"), this), QStringLiteral("rbAverage"));
    spinSleep = spin(this, QStringLiteral("spinSleep"), 0, kRecMaxSleep);
    spinPoints = spin(this, QStringLiteral("spinPoints"), 1, kRecMaxSamples);
    // The arrows move the interval in steps of 25 ms within the allowed range.
    spinInterval = spin(this, QStringLiteral("spinInterval"), kRecMinInterval, kRecMaxInterval, 25);
    rbCalendar = named(new QRadioButton(QStringLiteral("Date by Calendar UTC"), this), QStringLiteral("rbCalendar"));
    rbDay = named(new QRadioButton(QStringLiteral("Date by Day Of Week UTC"), this), QStringLiteral("rbDay"));
    ckDays = named(new QListWidget(this), QStringLiteral("ckDays"));
    const QStringList days = kivo::rtl::DateFormatSettings::system().shortDayNames;
    // One checkable item per short day name. SetValues and Values read item d - 1 for weekday bit
    // d, with d from 1 to 7.
    for (const QString& day : days) {
        auto* item = new QListWidgetItem(day, ckDays);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Exactly seven rows plus the frame on both sides. For example, 18 px rows and a 1 px frame
    // give 126 + 2 = 128 px, so every day shows without scrolling.
    ckDays->setFixedHeight(ckDays->sizeHintForRow(0) * 7 + 2 * ckDays->frameWidth());
    ckShowPropagation = named(new QCheckBox(QStringLiteral("Show Current Solar Conditions in Report"), this),
                              QStringLiteral("ckShowPropagation"));
    lblHistory = named(new QLabel(this), QStringLiteral("lblHistory"));
    // Stays hidden until SetHistory gives it non-empty text.
    lblHistory->setVisible(false);
    for (QPushButton* chooser : {btnFolder, btnFrequency})
        chooser->setMaximumWidth(chooser->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    btnOK = named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("btnOK"));
    // Enter presses OK, so it also goes through accept's checks.
    btnOK->setDefault(true);
    btnCancel = named(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("btnCancel"));

    // The event: what, where, which radio.
    auto* event = new QFormLayout;
    event->addRow(QStringLiteral("Type"), cboType);
    event->addRow(QStringLiteral("Radio"), cboRadio);
    event->addRow(QStringLiteral("Info"), edLabel);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(edFolderName, 1);
    folderRow->addWidget(btnFolder);
    event->addRow(QStringLiteral("Data Folder"), folderRow);
    event->addRow(QStringLiteral("File Name"), edFileName);
    auto* frequencyRow = new QHBoxLayout;
    frequencyRow->addWidget(edFrequency, 1);
    frequencyRow->addWidget(btnFrequency);
    event->addRow(QStringLiteral("Frequency (kHz)"), frequencyRow);
    event->addRow(QStringLiteral("Mode"), cboMode);

    // When.
    auto* when = new QGroupBox(QStringLiteral("Start"), this);
    auto* whenLayout = new QGridLayout(when);
    whenLayout->addWidget(rbCalendar, 0, 0);
    whenLayout->addWidget(rbDay, 0, 1);
    whenLayout->addWidget(dtDate, 1, 0, Qt::AlignTop);
    whenLayout->addWidget(ckDays, 1, 1);
    whenLayout->addWidget(new QLabel(QStringLiteral("Time"), when), 2, 0);
    whenLayout->addWidget(dtTime, 2, 1);
    whenLayout->addWidget(lblDuration, 3, 0);
    whenLayout->addWidget(spinDuration, 3, 1);

    // How levels are sampled.
    grpSampling = named(new QGroupBox(QStringLiteral("Sampling"), this), QStringLiteral("grpSampling"));
    auto* sampling = new QGridLayout(grpSampling);
    sampling->addWidget(rbInstant, 0, 0);
    sampling->addWidget(rbPeak, 0, 1);
    sampling->addWidget(rbAverage, 0, 2);
    sampling->addWidget(new QLabel(QStringLiteral("Points per Sample"), grpSampling), 1, 0, 1, 2);
    sampling->addWidget(spinPoints, 1, 2);
    sampling->addWidget(new QLabel(QStringLiteral("Interval (ms)"), grpSampling), 2, 0, 1, 2);
    sampling->addWidget(spinInterval, 2, 2);
    sampling->addWidget(new QLabel(QStringLiteral("Sleep (minutes)"), grpSampling), 3, 0, 1, 2);
    sampling->addWidget(spinSleep, 3, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblHistory, 1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(event);
    layout->addWidget(when);
    layout->addWidget(grpSampling);
    layout->addWidget(ckShowPropagation);
    layout->addLayout(buttons);

    // Both type and date-kind changes re-fit the height. A toggle of rbCalendar fires when it is
    // checked and when it is unchecked, so switching either way is seen.
    connect(cboType, &QComboBox::currentIndexChanged, this, [this] { typeChanged(); });
    connect(rbCalendar, &QRadioButton::toggled, this, [this] { dateKindChanged(); });
    // Averaging needs more than one point per sample, so Average is disabled at 1.
    connect(spinPoints, &QSpinBox::valueChanged, this, [this](int points) { rbAverage->setEnabled(points > 1); });
    connect(btnFrequency, &QPushButton::clicked, this, [this] { editFrequencies(); });
    connect(btnFolder, &QPushButton::clicked, this, [this] { chooseFolder(); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Default values give a valid state from the start. filling_ stops typeChanged from clearing
    // fields during this fill.
    SetValues(TRecEventValues{});
}

TRecEventType TfrmRecorderProperties::type() const
{
    // Combo index 0 gives enum value 1.
    return static_cast<TRecEventType>(cboType->currentIndex() + 1);
}

void TfrmRecorderProperties::layoutForType()
{
    const TRecEventType t = type();
    // Spectrum and MultiChannel get their frequency text from an editor dialog, so the field is
    // read-only and "..." shows. Spectrum has no duration, and Audio has no sampling and no solar
    // report.
    const bool listed = t == TRecEventType::Spectrum || t == TRecEventType::MultiChannel;
    lblDuration->setVisible(t != TRecEventType::Spectrum);
    spinDuration->setVisible(t != TRecEventType::Spectrum);
    btnFrequency->setVisible(listed);
    edFrequency->setReadOnly(listed);
    grpSampling->setVisible(t != TRecEventType::Audio);
    ckShowPropagation->setVisible(t != TRecEventType::Audio);
    fitHeight();
}

void TfrmRecorderProperties::fitHeight()
{
    if (QLayout* l = layout()) {
        // Invalidating and activating recompute the size hint without the hidden widgets. Only the
        // height changes and the width is kept.
        l->invalidate();
        l->activate();
        resize(width(), sizeHint().height());
    }
}

void TfrmRecorderProperties::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Sized before it was shown, the dialog measured parts that are hidden now.
    fitHeight();
}

void TfrmRecorderProperties::typeChanged()
{
    layoutForType();
    // During SetValues only the layout follows the type. When the user changes it, the frequency
    // text is cleared because its form depends on the type, and Spectrum also gets a sleep of 0.
    if (filling_)
        return;
    edFrequency->clear();
    if (type() == TRecEventType::Spectrum)
        spinSleep->setValue(0);
}

void TfrmRecorderProperties::dateKindChanged()
{
    dtDate->setVisible(rbCalendar->isChecked());
    ckDays->setVisible(!rbCalendar->isChecked());
    fitHeight();
}

void TfrmRecorderProperties::SetValues(const TRecEventValues& v)
{
    // filling_ stays set for the whole fill and is cleared at the end, after layoutForType.
    filling_ = true;
    // An out-of-range type is clamped first: 0 selects index 0 (Spectrum) and 7 selects index 3
    // (Audio). The mode works the same way.
    cboType->setCurrentIndex(std::clamp(static_cast<int>(v.EventType), 1, 4) - 1);
    // The last item whose mask equals v.Radios is chosen. With no match the index is -1 and the
    // box is empty, so Values then gives 0. For example, Radios 4 with only radio 1 assigned gives
    // -1.
    int radio = -1;
    for (int i = 0; i < cboRadio->count(); ++i)
        if (RadioMaskOf(cboRadio->itemText(i)) == v.Radios)
            radio = i;
    cboRadio->setCurrentIndex(radio);
    edFileName->setText(v.FileName);
    edFolderName->setText(v.Folder);
    edLabel->setText(v.Label);
    edFrequency->setText(v.FrequencyText);
    cboMode->setCurrentIndex(std::clamp(static_cast<int>(v.Mode), 1, 4) - 1);
    // An invalid start falls back to the current UTC time.
    const QDateTime start = v.Start.isValid() ? v.Start.toUTC() : QDateTime::currentDateTimeUtc();
    dtDate->setDate(start.date());
    // Seconds are dropped, so the start is kept to the minute.
    dtTime->setTime(QTime(start.time().hour(), start.time().minute()));
    spinDuration->setValue(v.Duration);
    spinPoints->setValue(v.Samples);
    spinInterval->setValue(v.Interval);
    spinSleep->setValue(v.Sleep);
    // Set directly because valueChanged fires only when the value actually changes.
    rbAverage->setEnabled(spinPoints->value() > 1);
    rbInstant->setChecked(v.Sampling == TRecSamplingKind::Instantaneous);
    rbPeak->setChecked(v.Sampling == TRecSamplingKind::Peak);
    rbAverage->setChecked(v.Sampling == TRecSamplingKind::Average);
    for (int d = 1; d <= 7; ++d)
        ckDays->item(d - 1)->setCheckState((v.Weekdays >> d) & 1 ? Qt::Checked : Qt::Unchecked);
    // Any weekday bit selects the day-of-week choice, and no bits select the calendar date.
    rbDay->setChecked(v.Weekdays != 0);
    rbCalendar->setChecked(v.Weekdays == 0);
    // Called directly because toggled does not fire when the choice is already set.
    dateKindChanged();
    ckShowPropagation->setChecked(v.Solar);
    // Kept only so that Values can return it unchanged.
    lastRun_ = v.LastRun;
    // Called again for the case where the type index did not change and no signal ran typeChanged.
    layoutForType();
    filling_ = false;
}

TRecEventValues TfrmRecorderProperties::Values() const
{
    TRecEventValues v;
    v.EventType = type();
    // An empty radio box gives mask 0.
    v.Radios = static_cast<std::uint8_t>(RadioMaskOf(cboRadio->currentText()));
    v.FileName = edFileName->text();
    v.Folder = edFolderName->text();
    v.Label = edLabel->text();
    v.FrequencyText = edFrequency->text();
    v.Mode = static_cast<TRecMode>(cboMode->currentIndex() + 1);
    const QTime time = dtTime->time();
    // The start is UTC and its seconds are zero.
    v.Start = QDateTime(dtDate->date(), QTime(time.hour(), time.minute()), Qt::UTC);
    v.Duration = spinDuration->value();
    v.Samples = spinPoints->value();
    v.Interval = spinInterval->value();
    v.Sleep = spinSleep->value();
    // Peak is tested first, then Average, so with no button checked the result is Instantaneous.
    v.Sampling = rbPeak->isChecked()      ? TRecSamplingKind::Peak
                 : rbAverage->isChecked() ? TRecSamplingKind::Average
                                          : TRecSamplingKind::Instantaneous;
    // Ticked days count only under the day-of-week choice; with the calendar they give 0. For
    // example, items 0 and 2 ticked give bits 1 and 3, which is 10.
    v.Weekdays = 0;
    if (rbDay->isChecked())
        for (int d = 1; d <= 7; ++d)
            if (ckDays->item(d - 1)->checkState() == Qt::Checked)
                v.Weekdays |= static_cast<std::uint8_t>(1u << d);
    v.Solar = ckShowPropagation->isChecked();
    v.LastRun = lastRun_;
    return v;
}

void TfrmRecorderProperties::SetMinimumDate(const QDate& utcDate)
{
    dtDate->setMinimumDate(utcDate);
}

void TfrmRecorderProperties::SetHistory(const QString& lastRun)
{
    lblHistory->setText(lastRun);
    lblHistory->setVisible(!lastRun.isEmpty());
}

// Only Spectrum and MultiChannel have an editor; for any other type the button is hidden and
// nothing opens. Cancelling the editor leaves the text as it was.
void TfrmRecorderProperties::editFrequencies()
{
    std::unique_ptr<TRecFrequencyDialog> editor;
    if (type() == TRecEventType::Spectrum)
        editor = std::make_unique<TfrmRecSpectrumEdit>(edFrequency->text(), this);
    else if (type() == TRecEventType::MultiChannel)
        editor = std::make_unique<TfrmRecMultiEdit>(edFrequency->text(), this);
    else
        return;
    if (editor->exec() == QDialog::Accepted)
        edFrequency->setText(editor->FrequencyText());
}

void TfrmRecorderProperties::chooseFolder()
{
    const QString folder = chooseFolder_(edFolderName->text());
    // An empty result (dialog cancelled) keeps the current folder.
    if (!folder.isEmpty())
        edFolderName->setText(folder);
}

void TfrmRecorderProperties::accept()
{
    const TRecEventEntry entry{static_cast<int>(type()), edFolderName->text(), edFileName->text(), edLabel->text(),
                               edFrequency->text()};
    if (const auto refusal = CheckRecEvent(entry, folderExists_)) {
        ask_(QMessageBox::Critical, refusal->message, QMessageBox::Retry);
        // fields is indexed by refusal->field, so its order (folder, file name, label, frequency)
        // must match that field's values. After Retry the dialog stays open on the refused field.
        QLineEdit* fields[] = {edFolderName, edFileName, edLabel, edFrequency};
        QLineEdit* field = fields[static_cast<int>(refusal->field)];
        field->setFocus();
        field->selectAll();
        return;
    }
    // A sweep's length comes from its range, not from the hidden duration.
    if (type() != TRecEventType::Spectrum && spinDuration->value() == 0
        && ask_(QMessageBox::Question, QStringLiteral("Confirm Continuous Recording"),
                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    QDialog::accept();
}

} // namespace kivo::recorder

#include "moc_recorder_properties.cpp"
