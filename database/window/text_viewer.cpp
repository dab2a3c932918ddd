/*
 * A read-only report viewer dialog. The constructor builds a plain-text memo that does not wrap
 * and always shows both scroll bars, adds an OK/Cancel/Print button row, and wires Print to
 * btnPrintClick, which hands the memo's text and font to the printing layer.
 */
#include "database/window/text_viewer.h"

#include "platform/print/text_print_face.h"
#include "shell/common/k4_handler_guard.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo::database {

TfrmShowText::TfrmShowText(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmShowText"));
    // Qt deletes the dialog once it is closed, so a caller must not use the pointer after close.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(560, 420);
    auto* layout = new QVBoxLayout(this);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("Memo1"));
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(memo_);
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("btnOK"));
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    btnPrint_ = buttons->addButton(tr("Print"), QDialogButtonBox::ActionRole);
    btnPrint_->setObjectName(QStringLiteral("btnPrint"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The click goes through kivo::RunGuarded under the handler's name rather than calling
    // btnPrintClick straight; a direct call to btnPrintClick, as the tests make, skips that
    // wrapper.
    connect(btnPrint_, &QPushButton::clicked, this, [this] {
        kivo::RunGuarded(QStringLiteral("btnPrintClick"), kivo::TErrorReport::Show, [this] { btnPrintClick(); });
    });
}

void TfrmShowText::btnPrintClick()
{
    print::PrintTextWithDialog(this, memo_->toPlainText(), memo_->font());
}

} // namespace kivo::database

#include "moc_text_viewer.cpp"
