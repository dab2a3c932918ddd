#pragma once

// TfrmRxOptions, "Options": the dialog a driver's options text (k4_rx_options_list.h) becomes
// when a radio connects to a driver that offers options (the R8's model and VHF converter).
// Text fields first, each with its caption to the left, then the radio group, then the check
// boxes; every change rebuilds the options text at once. Each control is named after its
// option ("rg_R8B", "ck_VHF"), its caption is its accessible name, and Tab, the arrow keys
// (within the radio group) and Space work it without a mouse.

#include "shell/radio/k4_rx_options_list.h"

#include <QDialog>

class QPushButton;

namespace kivo::radio {

class TfrmRxOptions : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRxOptions(QWidget* parent = nullptr);

    // Lays the options of `text` out on the panel (anything on it before goes).
    void LoadOptions(const QString& text);
    // The options text as edited so far: `text` unchanged until something changed.
    QString OptionsText() const { return list_.text(); }
    QWidget* panel() const { return panel_; }

    // The whole run for a radio window: caption "<model> Options", modal; the edited text after
    // "Ok", the text given after any other close.
    static QString Edit(QWidget* parent, const QString& text, const QString& modelShortName);

private:
    void layOut();

    TRxOptionsList list_;
    QWidget* panel_ = nullptr;
    QPushButton* btnOk_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
};

} // namespace kivo::radio
