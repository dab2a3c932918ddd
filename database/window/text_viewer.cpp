#include "database/window/text_viewer.h"

#include "platform/rtl/kivo_exceptions.h"
#include "shell/common/k4_handler_guard.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo::database {

void PrintTextLines(QPrinter& printer, const QString& text, const QFont& font)
{
    QPainter painter;
    if (!painter.begin(&printer))
        throw InOutError(QStringLiteral("Cannot open the printer %1").arg(
            printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName()));
    painter.setFont(QFont(font, painter.device()));
    const QFontMetrics metrics(painter.font(), painter.device());
    const QRect page = painter.viewport();
    const int lineHeight = metrics.lineSpacing();
    int y = metrics.ascent();
    const QStringList lines = text.split(u'\n');
    for (const QString& line : lines) {
        if (y + metrics.descent() > page.height()) {
            if (!printer.newPage())
                throw InOutError(QStringLiteral("Cannot start a new page on the printer"));
            y = metrics.ascent();
        }
        // A line longer than the page is cut at the margin, as a text printer would.
        QString shown = line;
        shown.remove(u'\r');
        painter.drawText(0, y, shown);
        y += lineHeight;
    }
    if (!painter.end())
        throw InOutError(QStringLiteral("Cannot finish printing"));
}

TfrmShowText::TfrmShowText(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmShowText"));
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
    connect(btnPrint_, &QPushButton::clicked, this, [this] {
        kivo::RunGuarded(QStringLiteral("btnPrintClick"), kivo::TErrorReport::Show, [this] { btnPrintClick(); });
    });
}

void TfrmShowText::btnPrintClick()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    PrintTextLines(printer, memo_->toPlainText(), memo_->font());
}

} // namespace kivo::database
