/*
 * A line edit paired with a "..." button. The button fills the line from a QFileDialog, or from an
 * injected chooser when one is set, and the line's textChanged is passed on as the widget's own
 * signal.
 */
#include "datawizard/wizard/file_edit.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace kivo::dsi {

TFileEdit::TFileEdit(TPurpose purpose, const QString& title, const QString& filter, const QString& defaultSuffix,
                     QWidget* parent)
    : QWidget(parent)
    , purpose_(purpose)
    , title_(title)
    , filter_(filter)
    , defaultSuffix_(defaultSuffix)
    , line_(new QLineEdit(this))
    , button_(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(line_, 1);
    layout->addWidget(button_);
    button_->setText(QStringLiteral("..."));
    // Without a title, the tooltip falls back to a generic prompt.
    button_->setToolTip(title.isEmpty() ? tr("Choose a file") : title);
    connect(line_, &QLineEdit::textChanged, this, &TFileEdit::textChanged);
    connect(button_, &QToolButton::clicked, this, &TFileEdit::browse);
}

QString TFileEdit::text() const
{
    return line_->text();
}

void TFileEdit::setText(const QString& text)
{
    line_->setText(text);
}

// The dialog opens at the typed path if there is one, otherwise at the start folder.
void TFileEdit::browse()
{
    QString start = text().trimmed();
    if (start.isEmpty())
        start = startFolder_;
    QString answer;
    if (chooser_) {
        // When a chooser is set, it replaces the dialog entirely.
        answer = chooser_(*this, start);
    } else {
        QFileDialog dialog(window(), title_, start, filter_);
        // Save accepts any name, including a new one. Open accepts only a file that exists.
        dialog.setAcceptMode(purpose_ == TPurpose::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(purpose_ == TPurpose::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // Asking about an existing file is the wizard's business, once it knows what it will do.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (!defaultSuffix_.isEmpty())
            dialog.setDefaultSuffix(defaultSuffix_);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            answer = dialog.selectedFiles().first();
    }
    // An empty answer means the user cancelled, and the text is left as it was. Setting the text
    // emits textChanged, which lets the pages re-check themselves.
    if (!answer.isEmpty())
        setText(QDir::toNativeSeparators(answer));
}

} // namespace kivo::dsi

#include "moc_file_edit.cpp"
