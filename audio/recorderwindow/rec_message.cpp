/*
 * Makes the recorder's default message box function: a modal box over a parent, returning the
 * button pressed.
 */
#include "audio/recorderwindow/rec_message.h"

#include <QPointer>

namespace kivo::recorder {

TRecAsk MessageBoxAsk(QWidget* parent)
{
    // The QPointer becomes null if the parent is destroyed, and the box then opens without a
    // parent.
    return [owner = QPointer<QWidget>(parent)](QMessageBox::Icon icon, const QString& text,
                                              QMessageBox::StandardButtons buttons) {
        QMessageBox box(icon, QStringLiteral("KIVO 4"), text, buttons, owner.data());
        // exec returns the pressed standard button as an int.
        return static_cast<QMessageBox::StandardButton>(box.exec());
    };
}

} // namespace kivo::recorder
