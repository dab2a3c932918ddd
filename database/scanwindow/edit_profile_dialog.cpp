/*
 * Builds the profile editor's widgets and keeps the start frequency, in Hz, in start_, separate
 * from the kHz text shown. Each edit of the start, the count or the step redraws the ending label
 * through updateEnding. A step change also shows or hides the radar box through updateRadar.
 * SetValues fills the widgets, Values reads them back, and accept lets OK close the dialog only
 * when the start entry parses.
 */
#include "database/scanwindow/edit_profile_dialog.h"

#include "database/scanwindow/scan_window_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kivo::scanwindow {

TfrmEditProfile::TfrmEditProfile(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEditProfile"));
    setWindowTitle(QStringLiteral("Edit Profile"));
    edStart = new QLineEdit(this);
    edStart->setObjectName(QStringLiteral("edStart"));
    cbStep = new QComboBox(this);
    cbStep->setObjectName(QStringLiteral("cbStep"));
    for (const TProfileStep& s : kProfileSteps)
        cbStep->addItem(QString::fromLatin1(s.caption));
    spCount = new QSpinBox(this);
    spCount->setObjectName(QStringLiteral("spCount"));
    spCount->setRange(kProfileCountMin, kProfileCountMax);
    spCount->setValue(kProfileCountMin);
    // The count changes by its arrows only.
    spCount->findChild<QLineEdit*>()->setReadOnly(true);
    cbMode = new QComboBox(this);
    cbMode->setObjectName(QStringLiteral("cbMode"));
    cbMode->addItems(ScanModeNames());
    edDescription = new QLineEdit(this);
    edDescription->setObjectName(QStringLiteral("edDescription"));
    edDescription->setMaxLength(kDescriptionChars);
    ckRadar = new QCheckBox(QStringLiteral("Radar Mode"), this);
    ckRadar->setObjectName(QStringLiteral("ckRadar"));
    lblEnding = new QLabel(this);
    lblEnding->setObjectName(QStringLiteral("lblEnding"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Start Frequency in kHz"), edStart);
    form->addRow(QStringLiteral("Step Size"), cbStep);
    form->addRow(QStringLiteral("Count"), spCount);
    form->addRow(QStringLiteral("Mode"), cbMode);
    form->addRow(QStringLiteral("Description"), edDescription);
    form->addRow(QString(), ckRadar);
    form->addRow(QString(), lblEnding);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmEditProfile::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmEditProfile::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(edStart, &QLineEdit::textChanged, this, &TfrmEditProfile::updateEnding);
    connect(spCount, &QSpinBox::valueChanged, this, &TfrmEditProfile::updateEnding);
    // A step change can alter both whether radar mode is offered and where the profile ends, so it
    // runs both updates.
    connect(cbStep, &QComboBox::currentIndexChanged, this, [this] {
        updateRadar();
        updateEnding();
    });
    // Opening on the default values runs both updates, so the label and the radar box match the
    // widgets from the start.
    SetValues(TProfileValues{});
}

void TfrmEditProfile::SetValues(const TProfileValues& v)
{
    start_ = v.StartFrequency;
    // Setting the text fires textChanged, and updateEnding then replaces start_ with the parsed
    // text; start_ is set first so it holds a value even when the text does not parse.
    edStart->setText(StartKhzText(v.StartFrequency));
    cbStep->setCurrentIndex(StepItemOf(v.Step));
    spCount->setValue(v.Count);
    cbMode->setCurrentIndex(ModeItemOf(v.Mode));
    edDescription->setText(v.Description);
    ckRadar->setChecked(v.Radar);
    // These explicit calls cover the case where the step index and the text did not change, so no
    // signal fired.
    updateRadar();
    updateEnding();
}

TProfileValues TfrmEditProfile::Values() const
{
    TProfileValues v;
    v.StartFrequency = start_;
    // With no step item chosen the index is -1; max(0, …) reads the first step instead of indexing
    // out of range.
    v.Step = kProfileSteps[static_cast<std::size_t>(std::max(0, cbStep->currentIndex()))].hz;
    v.Count = spCount->value();
    // Mode items are zero-based while modes start at 1: item 0 gives mode 1.
    v.Mode = cbMode->currentIndex() + 1;
    v.Description = edDescription->text();
    // isHidden, unlike isVisible, gives the right answer while the dialog is not on screen. A box
    // ticked under a radar-capable step therefore counts only while that step is chosen.
    v.Radar = !ckRadar->isHidden() && ckRadar->isChecked();
    return v;
}

void TfrmEditProfile::updateRadar()
{
    const int item = std::max(0, cbStep->currentIndex());
    ckRadar->setHidden(!RadarOffered(kProfileSteps[static_cast<std::size_t>(item)].hz));
}

void TfrmEditProfile::updateEnding()
{
    const std::optional<std::int32_t> start = KhzTextToHz(edStart->text(), decimal_);
    // Text that does not parse leaves start_ and the label as they were.
    if (!start)
        return;
    start_ = *start;
    const int item = std::max(0, cbStep->currentIndex());
    lblEnding->setText(EndingAtText(*start, kProfileSteps[static_cast<std::size_t>(item)].hz, spCount->value()));
}

void TfrmEditProfile::accept()
{
    // TakeKhzEntry reports a bad entry through showError_; returning without QDialog::accept keeps
    // the dialog open.
    const std::optional<std::int32_t> start = TakeKhzEntry(*this, *edStart, decimal_, showError_);
    if (!start)
        return;
    start_ = *start;
    QDialog::accept();
}

} // namespace kivo::scanwindow

#include "moc_edit_profile_dialog.cpp"
