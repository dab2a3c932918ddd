/*
 * Turns plain item sizes into top-left positions for the detail and edit pages. DetailPositions
 * flows items down a column and wraps to a new one at the page height. EditPositions instead
 * splits items into three columns by their position, using EditColumnOf.
 */
#include "database/window/db_panel_layout.h"

#include <algorithm>

namespace kivo::database {

int DetailValueHeight(int displayWidth, int lineHeight)
{
    // Fields of 64 characters or fewer get one line. For example, a width of 100 with 20-pixel
    // lines gives (100 / 32) = 3 lines plus one, which is 80 pixels.
    return displayWidth > 64 ? (displayWidth / 32) * lineHeight + lineHeight : lineHeight;
}

QList<QPoint> DetailPositions(const QList<TDetailItem>& items, const TDetailMetrics& m)
{
    QList<QPoint> out;
    int x = m.left;
    int y = m.top;
    int widest = 0;
    for (const TDetailItem& item : items) {
        // An item that would pass the bottom starts the next column (never an empty one).
        if (y != m.top && y + item.valueHeight + m.captionHeight > m.pageHeight) {
            // A column's widest item of 150 puts the next column 170 pixels to the right.
            x += widest + 20;
            y = m.top;
            widest = 0;
        }
        out << QPoint(x, y);
        widest = std::max(widest, item.width);
        y += item.valueHeight + m.captionHeight + m.gapAfterCaption;
    }
    return out;
}

int EditColumnOf(int position, int fieldCount)
{
    // Column 0 ends with the first field past one third, column 1 with the first past two.
    const int previous = position - 1;
    // Nine fields: positions 1–4 go to column 0 (previous 3, and 9 is not > 9), 5–7 to column 1,
    // and 8–9 to column 2 (previous 7, and 21 > 18).
    return (previous * 3 > fieldCount ? 1 : 0) + (previous * 3 > 2 * fieldCount ? 1 : 0);
}

QList<QPoint> EditPositions(const QList<TEditItem>& items, const TEditMetrics& m)
{
    QList<QPoint> out;
    int x = m.left;
    int y = m.top;
    int column = 0;
    int widest = 0;
    for (int i = 0; i < items.size(); ++i) {
        const int c = EditColumnOf(i + 1, int(items.size()));
        if (c != column) {
            x += widest + m.columnGap;
            y = m.top;
            widest = 0;
            column = c;
        }
        out << QPoint(x, y);
        widest = std::max(widest, items[i].controlWidth);
        // With the default sizes each item takes 22 + 1 + 14 + 1 + 4 = 42 pixels.
        y += items[i].controlHeight + 1 + items[i].captionHeight + 1 + m.spacing;
    }
    return out;
}

} // namespace kivo::database
