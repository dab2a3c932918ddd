#include "platform/print/text_print_face.h"

#include "platform/app/suite_module.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QString>

#include <stdexcept>

namespace kivo::print {

namespace {

ModuleFunction<TPrintTextEntry>& printer()
{
    static LazyLibrary module(LazyLibrary::SuiteModule, QStringLiteral("print"), QStringLiteral("prints texts"));
    static ModuleFunction<TPrintTextEntry> print(module, "kivo_print_text");
    return print;
}

} // namespace

void SetLinkedTextPrinter(TPrintTextEntry* linked)
{
    printer().setLinked(linked);
}

bool PrintTextWithDialog(QWidget* parent, const QString& text, const QFont& font)
{
    QString why;
    TPrintTextEntry* print = printer().get(&why);
    if (!print)
        throw std::runtime_error(why.toStdString());
    QString error;
    const int printed = print(parent, text, font, &error);
    if (printed < 0)
        throw InOutError(error);
    return printed > 0;
}

} // namespace kivo::print
