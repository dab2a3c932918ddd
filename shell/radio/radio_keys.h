#pragma once

// What the radio window does with the keyboard and the frequency steps, without the window:
// the seven frequency steps with their captions and display patterns, the frequency being
// typed and how it becomes a frequency, and which action a key stands for.

#include "drivers/common/control_table.h"

#include <QChar>
#include <QString>

#include <array>
#include <cstdint>

namespace kivo::radio {

// ---- Frequency steps ------------------------------------------------------------------------

struct TFrequencyStep {
    const char* caption; // "1 Hz" .. "10 kHz"
    std::int32_t hz;
    const char* pattern; // of the frequency in kHz
};

inline constexpr int kStepCount = drivers::TControlTable::kStepCount;
extern const std::array<TFrequencyStep, kStepCount> kFrequencySteps;

// Step `index`; an index outside 0..6 gives the nearest step.
const TFrequencyStep& FrequencyStep(int index);
// `hz` as the frequency display shows it at step `index` ("7,100.000" at 1 Hz, "7,100.0" at
// 1 kHz).
QString FrequencyText(std::int32_t hz, int stepIndex);
// The next (+1) or previous (-1) step, staying within 0..6.
int NeighbourStep(int index, int direction);
// `hz` one step up (+1) or down (-1). The driver keeps the receiver's limits; only the
// number's own range is kept here.
std::int32_t SteppedFrequency(std::int32_t hz, int stepIndex, int direction);

// ---- The frequency being typed --------------------------------------------------------------

// Digits and the decimal separator typed so far. On Enter the first 10 characters are read: up
// to 30 as MHz, above as kHz, to the nearest Hz.
class TFrequencyEntry {
public:
    static constexpr int kReadLength = 10;
    static constexpr double kHighestMHzEntry = 30.0;

    struct Result {
        enum Kind {
            Tune,       // hz is the frequency to tune
            NotANumber, // the entry stays as it is
            OutOfRange, // 0 or below, or beyond what a frequency in Hz can hold; the entry is cleared
        };
        Kind kind = NotANumber;
        std::int32_t hz = 0;
        QString message; // why it was refused
    };

    explicit TFrequencyEntry(QChar separator = u'.')
        : separator_(separator)
    {
    }

    QString text() const { return text_; }
    bool isEmpty() const { return text_.isEmpty(); }
    QChar separator() const { return separator_; }
    void setSeparator(QChar separator) { separator_ = separator; }

    // A digit or the separator is added; false (nothing changes) for any other character.
    bool append(QChar ch);
    void appendSeparator() { text_ += separator_; }
    // Removes the last character (of the first 10).
    void backspace();
    // False when there was nothing to clear.
    bool clear();
    // What Enter makes of the entry; the entry itself does not change.
    Result read() const;

private:
    QChar separator_;
    QString text_;
};

// ---- Keys -----------------------------------------------------------------------------------

enum class TKeyAction {
    None,
    AppendDigit,     // value: the digit's character
    AppendSeparator,
    Backspace,
    Enter,
    ClearEntry,      // Esc
    AnalogStep,      // value: -1 (Page Up) or +1 (Page Down)
    FrequencyStep,   // value: -1 (Left) or +1 (Right)
    Mode,            // value: the generic mode
    RecallFirst,     // keypad *
    ChooseStep,      // value: +1 (keypad +) or -1 (keypad -): the next or previous step
};

struct TKeyCommand {
    TKeyAction action = TKeyAction::None;
    int value = 0;
    bool operator==(const TKeyCommand&) const = default;
};

// What a key does: `ch` is the character typed (empty for a key that types none), `key` the
// Qt key code, `keypad` whether it came from the numeric keypad. A character counts when it is
// a digit or the decimal separator `separator`; any other character does nothing. Without a
// character the key decides (letters choose modes: A AM, C CW, D Data, F FM, I ISB, L LSB,
// S AMS Sync, T AMS Upper, U USB, W WFM, X Fax, Y AMS Lower).
TKeyCommand KeyCommandFor(QChar ch, int key, bool keypad, QChar separator);

} // namespace kivo::radio
