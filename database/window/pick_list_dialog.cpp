/*
 * Builds a modal pick-list dialog with a combo box of the given values above "Okay" and "Cancel"
 * buttons. The combo box opens its list whenever it gets the focus. choose() creates the dialog on
 * the stack and runs it with exec(). It reads the combo box's current text only when the dialog
 * was accepted; otherwise it returns nothing.
 */
#include "database/window/pick_list_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A drop-down list that opens when it gets the focus.
class DropOnFocusComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QComboBox::focusInEvent(event);
        // The popup is opened later from the event loop rather than inside the focus event. The
        // focus may have moved on by then, so it is checked again, and an empty list is never
        // opened.
        QTimer::singleShot(0, this, [this] {
            if (hasFocus() && count() > 0)
                showPopup();
        });
    }
};

} // namespace

TfrmPickList::TfrmPickList(const QString& caption, const QStringList& values, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    // choose() keeps the dialog on the stack and reads value() after exec() returns, so closing
    // must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    combo_ = new DropOnFocusComboBox(this);
    combo_->setEditable(false);
    combo_->setMaxVisibleItems(20);
    combo_->setMinimumContentsLength(24);
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo_->addItems(values);
    // With no values the combo box has no current item, and value() gives an empty string.
    if (!values.isEmpty())
        combo_->setCurrentIndex(0);

    okay_ = new QPushButton(tr("Okay"), this);
    okay_->setDefault(true);
    cancel_ = new QPushButton(tr("Cancel"), this);
    connect(okay_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okay_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(combo_);
    layout->addLayout(buttons);
    combo_->setFocus();
}

QString TfrmPickList::value() const
{
    return combo_->currentText();
}

std::optional<QString> TfrmPickList::choose(const QString& caption, const QStringList& values, QWidget* parent)
{
    TfrmPickList dialog(caption, values, parent);
    // "Cancel", Escape or closing the window all reject the dialog and give std::nullopt.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.value();
}

#include "moc_pick_list_dialog.cpp"
