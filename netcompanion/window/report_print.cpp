/*
 * Draws each report line at the page's left edge, one line spacing below the last, and begins a
 * new page when a line's descent would pass the viewport's bottom.
 */
#include "netcompanion/window/report_print.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

namespace kivo::net {

bool PrintReportLines(const QStringList& lines, const QFont& font, QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // The font is rebuilt for the printer's resolution, so its size matches the font shown on
    // screen.
    painter.setFont(QFont(font, painter.device()));
    const QFontMetrics metrics = painter.fontMetrics();
    const int lineHeight = metrics.lineSpacing();
    const QRect page = painter.viewport();
    int y = metrics.ascent();
    for (const QString& line : lines) {
        if (y + metrics.descent() > page.height()) {
            if (!printer.newPage()) {
                painter.end();
                return false;
            }
            y = metrics.ascent();
        }
        painter.drawText(0, y, line);
        y += lineHeight;
    }
    return painter.end();
}

} // namespace kivo::net
