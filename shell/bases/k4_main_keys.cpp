#include "shell/bases/k4_main_keys.h"

#include "platform/rtl/number_format.h"
#include "core/kivo4_common.h"

#include <QObject>
#include <QVariant>

namespace kivo::shell {

bool KeepsKeys(const QObject* control)
{
    if (!control)
        return false;
    const QVariant tag = control->property(kTagProperty);
    return tag.isValid() && tag.toInt() == kKeepKeysTag;
}

namespace {

bool isDigitKey(int key)
{
    return key >= Qt::Key_0 && key <= Qt::Key_9;
}

// The letters that choose a mode, taken only with Ctrl held.
bool isModeLetter(int key)
{
    switch (key) {
    case Qt::Key_A: case Qt::Key_C: case Qt::Key_D: case Qt::Key_F: case Qt::Key_I: case Qt::Key_L:
    case Qt::Key_S: case Qt::Key_T: case Qt::Key_U: case Qt::Key_W: case Qt::Key_X: case Qt::Key_Y:
        return true;
    default:
        return false;
    }
}

bool isRadioKey(int key, bool keypad)
{
    switch (key) {
    case Qt::Key_Backspace: case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Escape:
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Print: case Qt::Key_Delete:
    case Qt::Key_Comma: case Qt::Key_Period:
        return true;
    case Qt::Key_Asterisk: case Qt::Key_Plus: case Qt::Key_Minus:
        return keypad; // on the main rows they are characters of a text
    default:
        return isDigitKey(key);
    }
}

} // namespace

std::optional<TRadioKey> RadioKeyFor(int key, Qt::KeyboardModifiers modifiers, const QString& text, QChar separator)
{
    if (modifiers.testAnyFlags(Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    if (!isRadioKey(key, keypad) && !(ctrl && isModeLetter(key)))
        return std::nullopt;
    TRadioKey out{QChar(), key, keypad};
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        if (key == Qt::Key_Left)
            out.key = Qt::Key_PageUp;
        else if (key == Qt::Key_Right)
            out.key = Qt::Key_PageDown;
    }
    // The characters: the digits and the decimal separator as typed (not with Ctrl held).
    if (!ctrl && text.size() == 1 && ((text[0] >= u'0' && text[0] <= u'9') || text[0] == separator))
        out.ch = text[0];
    return out;
}

int TWheelNotches::Add(int delta)
{
    if ((delta < 0 && rest_ > 0) || (delta > 0 && rest_ < 0))
        rest_ = 0;
    // A delta beyond any wheel's reach is bounded before it is added.
    rest_ += qBound(-1000 * kNotch, delta, 1000 * kNotch);
    const int notches = rest_ / kNotch; // towards zero
    rest_ -= notches * kNotch;
    return notches;
}

QString RecallCaption(int n, qint64 hz)
{
    if (hz <= 0)
        return QString();
    const QString khz = kivo::rtl::formatFloat(QStringLiteral("#,###,###.#0"), static_cast<double>(hz) / 1000.0);
    return (QStringLiteral("&%1 ").arg(n) + PadLeft(khz, 12)).left(16);
}

} // namespace kivo::shell
