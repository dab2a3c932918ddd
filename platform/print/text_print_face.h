#pragma once

// Printing a text from the main program: the print dialog and the printing itself live in the
// module kivo4mod_print.so (text_print.h), loaded the first time something is printed, so that
// a start does not map the toolkit's print support. A program that links the printing
// (kivo_platform_print: tests, benchmarks) prints without the module.

class QFont;
class QString;
class QWidget;

namespace kivo::print {

// The module's entry, kivo_print_text: shows the print dialog over `parent` and prints `text`
// on the printer chosen. 1 printed, 0 the dialog was cancelled, -1 printing failed (`error`
// says why).
using TPrintTextEntry = int(QWidget* parent, const QString& text, const QFont& font, QString* error);

// The printing a program links, in place of the module's (null: the module's again).
void SetLinkedTextPrinter(TPrintTextEntry* linked);

// Shows the print dialog and prints `text`; false when the dialog was cancelled. Throws
// std::runtime_error with the reason when the module cannot be loaded, InOutError when
// printing failed.
bool PrintTextWithDialog(QWidget* parent, const QString& text, const QFont& font);

} // namespace kivo::print
