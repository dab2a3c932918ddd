/*
 * Draws the database grid's cells and handles its mouse presses. CellStyleFor turns what the
 * window knows of a row into colours, and the delegate asks the window's facts callback for each
 * row it paints, keeping plain colours when that callback throws. The grid view takes the focus on
 * a left or right press, lets QTableView handle the press, signals a left press on a valid cell,
 * and then calls the window's mouse-down callback.
 */
#include "database/window/db_grid.h"

#include "shell/common/k4_errlog.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace kivo::database {

TCellStyle CellStyleFor(const TCellColours& colours, const TCellFacts& facts)
{
    // The plain style comes first, and while the scan runs it is returned unchanged.
    TCellStyle s{colours.background, colours.normal, false};
    if (facts.scanRunning)
        return s;
    if (facts.highlighted) {
        s.font = colours.highlight;
        s.bold = true;
    }
    // This is checked after the highlight, so a highlighted row that is on the air gets the active
    // colour but stays bold.
    if (facts.onAirKnown && facts.onAir)
        s.font = colours.active;
    return s;
}

TDBCellDelegate::TDBCellDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

TCellStyle TDBCellDelegate::styleOf(int row) const
{
    // With no facts callback set, every row gets default facts and so the plain colours.
    return CellStyleFor(colours_, factsOf_ ? factsOf_(row) : TCellFacts{});
}

void TDBCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    TCellStyle style{colours_.background, colours_.normal, false};
    try {
        style = styleOf(index.row());
    } catch (const std::exception& e) {
        // Drawn with the colours set so far.
        kivo::LogError(e, QStringLiteral("Draw Cell"));
    }
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    // When a cell is selected, the palette's selection colours replace the database colours for
    // both the fill and the text.
    painter->fillRect(option.rect, selected ? pal.color(QPalette::Highlight) : style.background);
    QFont font = option.font;
    font.setBold(style.bold);
    painter->setFont(font);
    painter->setPen(selected ? pal.color(QPalette::HighlightedText) : style.font);
    const QString text = index.data(Qt::DisplayRole).toString();
    // The text is inset 2 px on the left, top and right, and elided to that width so it stays on
    // one line.
    const QRect r = option.rect.adjusted(2, 2, -2, 0);
    const Qt::Alignment align = Qt::AlignTop | (index.column() == rightColumn_ ? Qt::AlignRight : Qt::AlignLeft);
    painter->drawText(r, int(align) | Qt::TextSingleLine,
                      QFontMetrics(font).elidedText(text, Qt::ElideRight, r.width()));
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(pal.color(QPalette::Text), 1, Qt::DotLine));
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

QSize TDBCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QFont bold = option.font;
    bold.setBold(true);
    const QFontMetrics fm(bold);
    // The width is measured in bold so that a row turning highlighted never needs more room; the
    // extra 8 and 4 px leave space beyond the 2 px paint inset.
    return {fm.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 8, fm.height() + 4};
}

TFixedDBGrid::TFixedDBGrid(QWidget* parent)
    : QTableView(parent)
{
}

void TFixedDBGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        setFocus(Qt::MouseFocusReason);
    QTableView::mousePressEvent(event);
    // This runs after the base handling, so the view has already processed the press before
    // cellClicked goes out.
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            emit cellClicked(index);
    }
    // This runs last, for every button, after any cellClicked.
    if (mouseDown_)
        mouseDown_(event);
}

} // namespace kivo::database

#include "moc_db_grid.cpp"
