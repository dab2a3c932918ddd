/*
 * Builds the "Edit Scan Record" dialog: a frequency in kHz, a name and a mode. Accepting first
 * parses the frequency text through TakeKhzEntry. The dialog closes only on a valid entry, and
 * only then does the parsed value replace frequency_.
 */
#include "database/scanwindow/scan_edit_record_dialog.h"

#include "database/scanwindow/scan_window_model.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

namespace kivo::scanwindow {

TfrmScanEditRecord::TfrmScanEditRecord(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmScanEditRecord"));
    setWindowTitle(QStringLiteral("Edit Scan Record"));
    edFrequency = new QLineEdit(this);
    edFrequency->setObjectName(QStringLiteral("edFrequency"));
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    cbMode = new QComboBox(this);
    cbMode->setObjectName(QStringLiteral("cbMode"));
    cbMode->addItems(ScanModeNames());

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Frequency in kHz"), edFrequency);
    form->addRow(QStringLiteral("Name"), edName);
    form->addRow(QStringLiteral("Mode"), cbMode);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmScanEditRecord::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmScanEditRecord::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Starts at frequency 0 and mode 1. The frequency text is then cleared, so the field opens
    // empty instead of showing 0.
    SetValues(0, QString(), 1);
    edFrequency->clear();
}

void TfrmScanEditRecord::SetValues(std::int32_t hz, const QString& name, int mode)
{
    frequency_ = hz;
    edFrequency->setText(HzToKhzText(hz));
    edName->setText(name);
    cbMode->setCurrentIndex(ModeItemOf(mode));
}

QString TfrmScanEditRecord::StationName() const
{
    return edName->text();
}

int TfrmScanEditRecord::Mode() const
{
    // Item 0 stands for mode 1, so the returned mode is the item index plus one.
    return cbMode->currentIndex() + 1;
}

// Parses the kHz text with the given decimal separator. On failure it reports the error through
// showError when one is set, or else in a critical message box titled like the dialog. It then
// selects the text for retyping and returns nothing.
std::optional<std::int32_t> TakeKhzEntry(QDialog& dialog, QLineEdit& edit, QChar decimal, const ShowError& showError)
{
    const std::optional<std::int32_t> hz = KhzTextToHz(edit.text(), decimal);
    if (hz)
        return hz;
    const QString text = QStringLiteral("Invalid Frequency Entry");
    if (showError)
        showError(text);
    else
        QMessageBox::critical(&dialog, dialog.windowTitle(), text);
    edit.setFocus();
    edit.selectAll();
    return std::nullopt;
}

void TfrmScanEditRecord::accept()
{
    const std::optional<std::int32_t> hz = TakeKhzEntry(*this, *edFrequency, decimal_, showError_);
    // An invalid entry leaves the dialog open and frequency_ unchanged.
    if (!hz)
        return;
    frequency_ = *hz;
    QDialog::accept();
}

} // namespace kivo::scanwindow

#include "moc_scan_edit_record_dialog.cpp"
