#pragma once

// What the main window hands to the current radio window, without a window: which keys typed
// anywhere in the program go to the radio (and as what), the wheel counted in whole notches,
// and the captions of the Recall menu.

#include <QChar>
#include <QString>
#include <Qt>

#include <optional>

class QObject;

namespace kivo::shell {

// A control whose dynamic property "tag" holds -999 keeps its keys and the wheel for itself.
inline constexpr char kTagProperty[] = "tag";
inline constexpr int kKeepKeysTag = -999;
bool KeepsKeys(const QObject* control);

// A key for TRadio::KeyCommand.
struct TRadioKey {
    QChar ch;          // the digit or the decimal separator typed; empty for any other key
    int key = 0;       // the Qt key code
    bool keypad = false;
    bool operator==(const TRadioKey&) const = default;
};

// The key the current radio gets for a key pressed with `modifiers` that typed `text`, or
// nothing when the key is left to the focused control. Taken: Backspace, Enter, Esc, Left,
// Right, Print, Delete, the digits (main row and keypad), keypad * + - and its decimal point,
// the comma and the period; with Ctrl also the mode letters A C D F I L S T U W X Y. Shift
// turns Left into Page Up and Right into Page Down. Alt and Meta leave every key alone.
std::optional<TRadioKey> RadioKeyFor(int key, Qt::KeyboardModifiers modifiers, const QString& text, QChar separator);

// A wheel's turns in whole notches of 120: a high-resolution wheel's small deltas are added up,
// and turning back starts the count again.
class TWheelNotches {
public:
    static constexpr int kNotch = 120;
    // The whole notches `delta` completes: negative towards the listener, positive away.
    int Add(int delta);
    void Reset() { rest_ = 0; }

private:
    int rest_ = 0;
};

// The caption of Recall item `n` (1 .. 10) for a frequency `hz`: "&n " and the frequency in kHz
// ("#,###,###.#0") padded to 12, the whole cut to 16 characters; empty for no frequency above 0.
QString RecallCaption(int n, qint64 hz);

} // namespace kivo::shell
