/*
 * Builds the dialog's two combo boxes and keeps them in step with a private copy of the
 * definition. LoadDefinition fills the database-mode list. Choosing a database mode shows its code
 * in the generic list, and choosing a generic mode writes that code back into the copy.
 * SaveDefinition hands the copy out. loading_ keeps the handlers from acting while the lists are
 * filled or set by code.
 */
#include "database/window/mode_assignments_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo::database {

QStringList GenericModeNames()
{
    // The position in this list is the stored mode code, so the order decides what every stored
    // code means.
    return {QStringLiteral("None"), QStringLiteral("AM"), QStringLiteral("AMS"), QStringLiteral("AMSU"),
        QStringLiteral("AMSL"), QStringLiteral("USB"), QStringLiteral("LSB"), QStringLiteral("ISB"),
        QStringLiteral("Data"), QStringLiteral("Fax"), QStringLiteral("CW"), QStringLiteral("FM"),
        QStringLiteral("WFM")};
}

TfrmEditModes::TfrmEditModes(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEditModes"));
    setWindowTitle(tr("Edit Mode Assignments"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    cbModes_ = new QComboBox(this);
    cbModes_->setObjectName(QStringLiteral("cbModes"));
    cbGenModes_ = new QComboBox(this);
    cbGenModes_->setObjectName(QStringLiteral("cbGenModes"));
    cbGenModes_->addItems(GenericModeNames());
    form->addRow(tr("Database Mode"), cbModes_);
    form->addRow(tr("Generic Mode"), cbGenModes_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(cbModes_, &QComboBox::currentIndexChanged, this, [this] { cbModesClick(); });
    connect(cbGenModes_, &QComboBox::currentIndexChanged, this, [this] { cbGenModesClick(); });
}

bool TfrmEditModes::LoadDefinition(const TDBDefinition& definition)
{
    // clear and addItem raise currentIndexChanged; without this, cbModesClick would run while
    // entries_ is still incomplete.
    loading_ = true;
    definition_ = definition;
    entries_.clear();
    cbModes_->clear();
    for (int i = 0; i < int(definition_.Modes.size()); ++i) {
        const QString& name = definition_.Modes[std::size_t(i)].Name;
        if (name.isEmpty())
            continue;
        // entries_ maps a combo index to its Modes index. Example: names ["USB", "", "AM"] give
        // entries_ {0, 2}, so "AM" at combo index 1 edits Modes[2].
        entries_.push_back(i);
        cbModes_->addItem(name);
    }
    loading_ = false;
    if (entries_.empty())
        return false;
    cbModes_->setCurrentIndex(0);
    // Called directly because the first addItem already made index 0 current while loading_ was
    // set, so setCurrentIndex(0) raises no signal.
    cbModesClick();
    return true;
}

void TfrmEditModes::SaveDefinition(TDBDefinition& definition) const
{
    definition = definition_;
}

void TfrmEditModes::cbModesClick()
{
    const int k = cbModes_->currentIndex();
    if (loading_ || k < 0 || k >= int(entries_.size()))
        return;
    const int code = definition_.Modes[std::size_t(entries_[std::size_t(k)])].ModeCode;
    // Stops the programmatic change from running cbGenModesClick, which would write the shown code
    // back into the copy.
    loading_ = true;
    // A code the list does not know shows no generic mode until one is picked.
    cbGenModes_->setCurrentIndex(code <= kMaxModeCode ? code : -1);
    loading_ = false;
}

void TfrmEditModes::cbGenModesClick()
{
    const int k = cbModes_->currentIndex();
    const int code = cbGenModes_->currentIndex();
    if (loading_ || k < 0 || k >= int(entries_.size()) || code < 0)
        return;
    // The combo index becomes the stored code, so it is only ever one of the GenericModeNames
    // positions.
    definition_.Modes[std::size_t(entries_[std::size_t(k)])].ModeCode = std::uint8_t(code);
}

} // namespace kivo::database

#include "moc_mode_assignments_dialog.cpp"
