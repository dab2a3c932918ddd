#pragma once

// The two frequency editors of the event editor, without widgets: how each fills its fields
// from an event's frequency text, what OK refuses (the field in error and the message), and
// the text it hands back. All frequencies are kHz texts separated by ";".

#include <QString>
#include <QStringList>

#include <variant>

namespace kivo::recorder {

// A refusal of a frequency editor: the index of the field in error and the message.
struct TFreqRefusal {
    int field = 0;
    QString message;

    bool operator==(const TFreqRefusal&) const = default;
};

// What OK gives: the frequency text, or the refusal.
using TFreqResult = std::variant<QString, TFreqRefusal>;

// ---- "Edit Spectrum": start, stop and step (fields 0, 1 and 2)
constexpr double kMinSpectrumStepKhz = 0.1;
constexpr double kMaxSpectrumStepKhz = 250.0;

// The start, stop and step of `frequencyText` when it holds at least three items; three empty
// fields otherwise.
QStringList SpectrumFields(const QString& frequencyText);
TFreqResult CheckSpectrum(const QString& start, const QString& stop, const QString& step);

// ---- "Edit Multiple Channel Frequencies": ten fields
constexpr int kMultiChannelFields = 10;

// The items of `frequencyText` in order, one a field, the rest empty (always ten).
QStringList MultiChannelFields(const QString& frequencyText);
TFreqResult CheckMultiChannel(const QStringList& fields);

} // namespace kivo::recorder
