#pragma once

// The Propagation report command: the network companion's report "propagation.txt" in the
// user folder, shown read-only in a modal viewer with the caption "Propagation Report". The
// viewer shows other reports too (the propagation window's details, the Properties dialog's
// update details) under their own caption, and prints them (Print: the print dialog, then one
// printed line per line of the report, through the printing module, platform/print/text_print_face.h).

#include <QDialog>
#include <QString>

#include <optional>

class QPlainTextEdit;
class QPushButton;

namespace kivo::shell {

// The report's text, or nothing when the user folder holds no report (a FIFO or a device of
// that name is no report). A report larger than a report can be is read up to that size.
std::optional<QString> ReadPropagationReport(const QString& userFolder);

class TfrmPropReport : public QDialog {
    Q_OBJECT
public:
    // `caption` empty: "Propagation Report".
    explicit TfrmPropReport(const QString& text, QWidget* parent = nullptr, const QString& caption = QString());
    QPlainTextEdit* memo() const { return memo_; }
    QPushButton* btnPrint() const { return btnPrint_; }
    // Shows the print dialog and prints the report in the viewer's font on the printer chosen;
    // an error in printing is shown to the user.
    void btnPrintClick();

private:
    QPlainTextEdit* memo_;
    QPushButton* btnPrint_ = nullptr;
};

// Shows the report modally when there is one; otherwise does nothing.
void ShowPropagationReport(QWidget* parent, const QString& userFolder);

} // namespace kivo::shell
