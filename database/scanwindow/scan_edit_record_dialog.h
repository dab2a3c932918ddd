#pragma once

// "Edit Scan Record": a scan channel's frequency in kHz, its name and its mode.

#include <QDialog>

#include <cstdint>
#include <functional>

class QComboBox;
class QLineEdit;

namespace kivo::scanwindow {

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
    using ShowError = std::function<void(const QString& text)>;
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
