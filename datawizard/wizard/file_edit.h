#pragma once

// A file edit: a line for the path and a button that opens the file dialog with the edit's
// title, filter and default extension. The wizard may answer the dialog itself (tests do).

#include <QFileDialog>
#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

namespace kivo::dsi {

class TFileEdit : public QWidget {
    Q_OBJECT
public:
    enum class TPurpose { Open, Save };

    TFileEdit(TPurpose purpose, const QString& title, const QString& filter, const QString& defaultSuffix,
              QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // Where the dialog starts while the edit is empty.
    void setStartFolder(const QString& folder) { startFolder_ = folder; }
    QString title() const { return title_; }
    QString filter() const { return filter_; }
    TPurpose purpose() const { return purpose_; }
    QLineEdit* line() const { return line_; }
    QToolButton* button() const { return button_; }

    // Answers the dialog in place of the file dialog (empty: cancelled).
    using TChooser = std::function<QString(const TFileEdit& edit, const QString& start)>;
    void setChooser(TChooser chooser) { chooser_ = std::move(chooser); }

    // Opens the dialog (or the chooser) and takes its answer.
    void browse();

signals:
    void textChanged(const QString& text);

private:
    TPurpose purpose_;
    QString title_;
    QString filter_;
    QString defaultSuffix_;
    QString startFolder_;
    QLineEdit* line_;
    QToolButton* button_;
    TChooser chooser_;
};

} // namespace kivo::dsi
