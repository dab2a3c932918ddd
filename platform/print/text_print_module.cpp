// The module kivo4mod_print.so: the print dialog and the printing of texts, with the toolkit's
// print support, loaded by the program the first time something is printed (text_print_face.h).

#include "platform/print/text_print.h"

extern "C" __attribute__((visibility("default"))) int kivo_print_text(QWidget* parent, const QString& text,
                                                                       const QFont& font, QString* error)
{
    return kivo::print::PrintTextLinked(parent, text, font, error);
}
