#pragma once

// TfrmShowText: a small text viewer with printing. The database window edits long text fields
// in it ("Edit <field>", the memo editable, Print hidden); other windows show a report in it.
// The form frees itself when closed. Printing goes through text_print_face.h.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace kivo::database {

class TfrmShowText : public QDialog {
    Q_OBJECT
public:
    explicit TfrmShowText(QWidget* parent = nullptr);

    QPlainTextEdit* memo() const { return memo_; }
    QPushButton* btnPrint() const { return btnPrint_; }
    // Shows the print dialog and prints the memo on the printer chosen (a PDF file among them);
    // the printing module loaded on first use (text_print_face.h).
    void btnPrintClick();

private:
    QPlainTextEdit* memo_ = nullptr;
    QPushButton* btnPrint_ = nullptr;
};

} // namespace kivo::database
