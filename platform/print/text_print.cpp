#include "platform/print/text_print.h"

#include "platform/rtl/kivo_exceptions.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <exception>

namespace kivo::print {

namespace {

// A program that links the printing prints with it.
const bool g_linked = (SetLinkedTextPrinter(&PrintTextLinked), true);

} // namespace

void PrintTextLines(QPrinter& printer, const QString& text, const QFont& font)
{
    QPainter painter;
    if (!painter.begin(&printer))
        throw InOutError(QStringLiteral("Cannot open the printer %1").arg(
            printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName()));
    painter.setFont(QFont(font, painter.device()));
    const QFontMetrics metrics(painter.font(), painter.device());
    const QRect page = painter.viewport();
    const int lineHeight = metrics.lineSpacing();
    int y = metrics.ascent();
    const QStringList lines = text.split(u'\n');
    for (const QString& line : lines) {
        if (y + metrics.descent() > page.height()) {
            if (!printer.newPage())
                throw InOutError(QStringLiteral("Cannot start a new page on the printer"));
            y = metrics.ascent();
        }
        // A line longer than the page is cut at the margin, as a text printer would.
        QString shown = line;
        shown.remove(u'\r');
        painter.drawText(0, y, shown);
        y += lineHeight;
    }
    if (!painter.end())
        throw InOutError(QStringLiteral("Cannot finish printing"));
}

int PrintTextLinked(QWidget* parent, const QString& text, const QFont& font, QString* error)
{
    try {
        QPrinter printer;
        QPrintDialog dialog(&printer, parent);
        if (dialog.exec() != QDialog::Accepted)
            return 0;
        PrintTextLines(printer, text, font);
        return 1;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return -1;
    }
}

} // namespace kivo::print
