#pragma once

// The recorder's message boxes, through one function that its windows call and its tests
// replace: the icon, the text and the buttons in, the button pressed out.

#include <QMessageBox>

#include <functional>

class QWidget;

namespace kivo::recorder {

using TRecAsk = std::function<QMessageBox::StandardButton(QMessageBox::Icon icon, const QString& text,
                                                          QMessageBox::StandardButtons buttons)>;

// A message box over `parent` with the program's title.
TRecAsk MessageBoxAsk(QWidget* parent);

} // namespace kivo::recorder
