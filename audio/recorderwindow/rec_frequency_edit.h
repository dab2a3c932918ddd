#pragma once

// The event editor's two frequency editors: "Edit Spectrum" (start, stop and step of a sweep)
// and "Edit Multiple Channel Frequencies" (up to ten channels), all in kHz. Each takes the
// event's frequency text, refuses OK with a box while a field is wrong (the field focused and
// selected) and hands back the new text. Their rules are rec_frequency_rules.h.

#include "audio/recorderwindow/rec_frequency_rules.h"
#include "audio/recorderwindow/rec_message.h"

#include <QDialog>

#include <array>

class QBoxLayout;
class QLineEdit;
class QPushButton;

namespace kivo::recorder {

// What both editors share: OK through their rules, the refusal shown with Retry.
class TRecFrequencyDialog : public QDialog {
    Q_OBJECT
public:
    // The new frequency text (after OK).
    const QString& FrequencyText() const { return result_; }
    void setAsk(TRecAsk ask) { ask_ = std::move(ask); }

    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    void accept() override;

protected:
    explicit TRecFrequencyDialog(QWidget* parent);
    virtual TFreqResult Check() const = 0;
    virtual QLineEdit* Field(int index) const = 0;
    // Adds OK and Cancel under the fields.
    void addButtons(QBoxLayout* layout);

private:
    QString result_;
    TRecAsk ask_;
};

class TfrmRecSpectrumEdit : public TRecFrequencyDialog {
    Q_OBJECT
public:
    explicit TfrmRecSpectrumEdit(const QString& frequencyText, QWidget* parent = nullptr);

    QLineEdit* edstart = nullptr;
    QLineEdit* edStop = nullptr;
    QLineEdit* edStep = nullptr;

protected:
    TFreqResult Check() const override;
    QLineEdit* Field(int index) const override;
};

class TfrmRecMultiEdit : public TRecFrequencyDialog {
    Q_OBJECT
public:
    explicit TfrmRecMultiEdit(const QString& frequencyText, QWidget* parent = nullptr);

    // ed1 .. ed10.
    std::array<QLineEdit*, kMultiChannelFields> ed{};

protected:
    TFreqResult Check() const override;
    QLineEdit* Field(int index) const override;
};

} // namespace kivo::recorder
