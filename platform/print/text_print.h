#pragma once

// The text viewer's printing, with the toolkit's print support: built into the module
// kivo4mod_print.so (text_print_module.cpp) and into the programs that link kivo_platform_print.

#include "platform/print/text_print_face.h"

class QPrinter;

namespace kivo::print {

// Prints `text` on `printer` in `font`, one printed line per text line, as many pages as it
// takes. Raises InOutError when the printer cannot be opened.
void PrintTextLines(QPrinter& printer, const QString& text, const QFont& font);

// The module's entry as this program's own (TPrintTextEntry).
int PrintTextLinked(QWidget* parent, const QString& text, const QFont& font, QString* error);

} // namespace kivo::print
