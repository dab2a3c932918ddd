#pragma once

// TfrmShowText: a small text viewer with printing. The database window edits long text fields
// in it ("Edit <field>", the memo editable, Print hidden); other windows show a report in it.
// The form frees itself when closed.

#include <QDialog>

class QFont;
class QPlainTextEdit;
class QPrinter;
class QPushButton;

namespace kivo::database {

// Prints `text` on `printer` in `font`, one printed line per text line, as many pages as it
// takes. Raises InOutError when the printer cannot be opened.
void PrintTextLines(QPrinter& printer, const QString& text, const QFont& font);

class TfrmShowText : public QDialog {
    Q_OBJECT
public:
    explicit TfrmShowText(QWidget* parent = nullptr);

    QPlainTextEdit* memo() const { return memo_; }
    QPushButton* btnPrint() const { return btnPrint_; }
    // Shows the print dialog and prints the memo on the printer chosen (a PDF file among them).
    void btnPrintClick();

private:
    QPlainTextEdit* memo_ = nullptr;
    QPushButton* btnPrint_ = nullptr;
};

} // namespace kivo::database
