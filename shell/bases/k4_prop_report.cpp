/*
 * Reads the report file "propagation.txt" from the user folder and shows it in a modal, read-only
 * viewer that can also print it. ReadPropagationReport gives nothing when the path is not a
 * regular file or cannot be opened. Otherwise it returns at most the first 1 MiB, decoded as
 * Latin-1. ShowPropagationReport opens the viewer only when text came back, and blocks until the
 * user closes it. The Print button runs inside RunGuarded, so a printing error is shown to the
 * user rather than passed to the caller.
 */
#include "shell/bases/k4_prop_report.h"

#include "platform/print/text_print_face.h"
#include "shell/common/k4_handler_guard.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo::shell {

namespace {

// The companion's report is a few kilobytes of bulletins.
constexpr qint64 kMaxReportBytes = 1024 * 1024;

} // namespace

std::optional<QString> ReadPropagationReport(const QString& userFolder)
{
    const QString path = QDir(userFolder).filePath(QStringLiteral("propagation.txt"));
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    // A file that exists but cannot be opened, for example for lack of permission, counts the same
    // as no report.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The bulletins are plain ASCII; anything else is shown as Latin-1 rather than refused.
    return QString::fromLatin1(file.read(kMaxReportBytes));
}

TfrmPropReport::TfrmPropReport(const QString& text, QWidget* parent, const QString& caption)
    : QDialog(parent)
    , memo_(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("frmPropReport"));
    setWindowTitle(caption.isEmpty() ? tr("Propagation Report") : caption);
    memo_->setObjectName(QStringLiteral("memReport"));
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Printing reuses this fixed-width font, so the paper matches the screen.
    memo_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memo_->setPlainText(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    btnPrint_ = buttons->addButton(tr("Print"), QDialogButtonBox::ActionRole);
    btnPrint_->setObjectName(QStringLiteral("btnPrint"));
    // Enter closes the viewer, as before; printing takes a click.
    btnPrint_->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Close)->setDefault(true);
    connect(btnPrint_, &QPushButton::clicked, this, [this] {
        // The name passed here labels the error report if printing throws.
        kivo::RunGuarded(QStringLiteral("btnPrintClick"), kivo::TErrorReport::Show, [this] { btnPrintClick(); });
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memo_);
    layout->addWidget(buttons);
    resize(640, 480);
}

void TfrmPropReport::btnPrintClick()
{
    kivo::print::PrintTextWithDialog(this, memo_->toPlainText(), memo_->font());
}

void ShowPropagationReport(QWidget* parent, const QString& userFolder)
{
    const std::optional<QString> text = ReadPropagationReport(userFolder);
    if (!text)
        return;
    // The viewer lives on the stack, so it is destroyed as soon as exec returns.
    TfrmPropReport viewer(*text, parent);
    viewer.exec();
}

} // namespace kivo::shell

#include "moc_k4_prop_report.cpp"
