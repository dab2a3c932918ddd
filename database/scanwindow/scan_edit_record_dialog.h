#pragma once

// "Edit Scan Record": a scan channel's frequency in kHz, its name and its mode.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;

namespace kivo::scanwindow {

// How a dialog shows an error (a message box when empty).
using ShowError = std::function<void(const QString& text)>;

// The frequency in Hz of `edit`'s text in kHz; for text that is not a number "Invalid
// Frequency Entry" is shown and the text selected, and nothing is returned.
std::optional<std::int32_t> TakeKhzEntry(QDialog& dialog, QLineEdit& edit, QChar decimal, const ShowError& showError);

class TfrmScanEditRecord : public QDialog {
    Q_OBJECT
public:
    explicit TfrmScanEditRecord(QWidget* parent = nullptr);

    // Fills the dialog (mode: a generic mode code; AM for one outside the list).
    void SetValues(std::int32_t hz, const QString& name, int mode);
    // What OK accepted.
    std::int32_t Frequency() const { return frequency_; }
    QString StationName() const;
    int Mode() const;

    QLineEdit* edFrequency = nullptr;
    QLineEdit* edName = nullptr;
    QComboBox* cbMode = nullptr;

    // How an error is shown (a message box unless replaced).
    void setShowError(ShowError show) { showError_ = std::move(show); }
    // The separator the user types for decimals besides '.'.
    void setDecimalSeparator(QChar decimal) { decimal_ = decimal; }

public slots:
    // A frequency that is not a number shows "Invalid Frequency Entry" and keeps the dialog open.
    void accept() override;

private:
    std::int32_t frequency_ = 0;
    QChar decimal_ = u'.';
    ShowError showError_;
};

} // namespace kivo::scanwindow
