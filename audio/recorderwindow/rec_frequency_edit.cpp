/*
 * Builds the event editor's two frequency dialogs on one base class. Each subclass reads its
 * fields from the frequency text through the rules in rec_frequency_rules and supplies Check and
 * Field. The base class's accept runs Check. On a refusal it shows a Retry box and focuses the
 * field named by the refusal's index. On success it stores the text and closes the dialog.
 */
#include "audio/recorderwindow/rec_frequency_edit.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kivo::recorder {

TRecFrequencyDialog::TRecFrequencyDialog(QWidget* parent)
    : QDialog(parent), ask_(MessageBoxAsk(this))
{
}

void TRecFrequencyDialog::addButtons(QBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // As the default button, OK is the one Enter presses, so Enter goes through the same check.
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    row->addWidget(btnOK);
    row->addWidget(btnCancel);
    layout->addLayout(row);
    // accept is virtual, so OK runs the check below and does not close the dialog directly.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TRecFrequencyDialog::accept()
{
    // The dialog stays open while Check refuses, and result_ keeps its old value.
    const TFreqResult result = Check();
    if (const auto* refusal = std::get_if<TFreqRefusal>(&result)) {
        // The button pressed is ignored: whatever the answer, the dialog stays open on the field
        // in error.
        ask_(QMessageBox::Critical, refusal->message, QMessageBox::Retry);
        // Field returns null for an index outside its fields; the box is then shown with nothing
        // focused.
        if (QLineEdit* field = Field(refusal->field)) {
            field->setFocus();
            field->selectAll();
        }
        return;
    }
    result_ = std::get<QString>(result);
    QDialog::accept();
}

namespace {

QLineEdit* khzEdit(QWidget* parent, const QString& name, const QString& text)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setMaximumWidth(120);
    return edit;
}

} // namespace

TfrmRecSpectrumEdit::TfrmRecSpectrumEdit(const QString& frequencyText, QWidget* parent)
    : TRecFrequencyDialog(parent)
{
    setObjectName(QStringLiteral("frmRecSpectrumEdit"));
    setWindowTitle(QStringLiteral("Edit Spectrum"));
    const QStringList fields = SpectrumFields(frequencyText);
    // SpectrumFields always returns three items, so at(0) to at(2) are always present.
    edstart = khzEdit(this, QStringLiteral("edstart"), fields.at(0));
    edStop = khzEdit(this, QStringLiteral("edStop"), fields.at(1));
    edStep = khzEdit(this, QStringLiteral("edStep"), fields.at(2));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Start Frequency (kHz)"), edstart);
    form->addRow(QStringLiteral("Stop Frequency (kHz)"), edStop);
    form->addRow(QStringLiteral("Step (kHz)"), edStep);
    layout->addLayout(form);
    addButtons(layout);
}

TFreqResult TfrmRecSpectrumEdit::Check() const
{
    return CheckSpectrum(edstart->text(), edStop->text(), edStep->text());
}

QLineEdit* TfrmRecSpectrumEdit::Field(int index) const
{
    // The order here matches CheckSpectrum's refusal indices: 0 start, 1 stop, 2 step.
    const std::array<QLineEdit*, 3> fields{edstart, edStop, edStep};
    return index >= 0 && index < 3 ? fields[index] : nullptr;
}

TfrmRecMultiEdit::TfrmRecMultiEdit(const QString& frequencyText, QWidget* parent)
    : TRecFrequencyDialog(parent)
{
    setObjectName(QStringLiteral("frmRecMultiEdit"));
    setWindowTitle(QStringLiteral("Edit Multiple Channel Frequencies"));
    // MultiChannelFields always returns kMultiChannelFields items, so at(i) is valid for every
    // field.
    const QStringList fields = MultiChannelFields(frequencyText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Frequencies (kHz)"), this));
    auto* grid = new QGridLayout;
    // Two columns of five: 1 to 5 on the left, 6 to 10 on the right.
    for (int i = 0; i < kMultiChannelFields; ++i) {
        ed[i] = khzEdit(this, QStringLiteral("ed%1").arg(i + 1), fields.at(i));
        // Field 8 (i = 7) goes in column 7 / 5 * 2 = 2 for its label and column 3 for its edit, on
        // row 7 % 5 = 2.
        const int column = i / 5 * 2;
        grid->addWidget(new QLabel(QString::number(i + 1), this), i % 5, column);
        grid->addWidget(ed[i], i % 5, column + 1);
    }
    layout->addLayout(grid);
    addButtons(layout);
}

TFreqResult TfrmRecMultiEdit::Check() const
{
    QStringList fields;
    // The edits are read in index order, so a refusal's field index points back into ed.
    for (QLineEdit* edit : ed)
        fields << edit->text();
    return CheckMultiChannel(fields);
}

QLineEdit* TfrmRecMultiEdit::Field(int index) const
{
    return index >= 0 && index < kMultiChannelFields ? ed[index] : nullptr;
}

} // namespace kivo::recorder

#include "moc_rec_frequency_edit.cpp"
