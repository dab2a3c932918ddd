#pragma once

// The format chooser of the Properties dialog: the user picks the recording format, from the
// formats the capture format can be converted to, by codec ("Format") and then by rate, width
// and channels ("Attributes").

#include "core/kivo4_common.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;

namespace kivo::audio {

class TAudioFormatDialog : public QDialog {
    Q_OBJECT

public:
    // Lists the formats `source` converts to, with `initial` chosen when it is among them.
    TAudioFormatDialog(const QString& title, const TWaveFormatRec& initial, const TWaveFormatRec& source,
                       QWidget* parent = nullptr);

    // The format chosen.
    TWaveFormatRec Chosen() const;

private:
    void fillAttributes();

    QComboBox* tags_;
    QComboBox* attributes_;
    QLabel* size_;
    TWaveFormatRec source_;
};

// Shows a chooser titled `title`, starting from `initial`; the format the user chose, or
// nothing when the user cancelled.
using TFormatPicker = std::function<std::optional<TWaveFormatRec>(const QString& title, const TWaveFormatRec& initial,
                                                                  const TWaveFormatRec& source, QWidget* owner)>;

// Lets the user choose a recording format for `source` audio: true with `format` and its
// description ("PCM 11.025 kHz, 16 Bit, Mono") when one was chosen that the codecs convert to;
// a chosen format that does not convert is asked for again ("Selection Failed Conversion Test
// - Please Select Again") until one does or the user cancels.
bool ChooseAudioFormat(TWaveFormatRec& format, const TWaveFormatRec& source, QWidget* owner, QString& description);
// The same with another way of asking (for tests).
bool ChooseAudioFormat(TWaveFormatRec& format, const TWaveFormatRec& source, QWidget* owner, QString& description,
                       const TFormatPicker& pick);

} // namespace kivo::audio
