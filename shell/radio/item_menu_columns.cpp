#include "shell/radio/item_menu_columns.h"

#include <QAction>
#include <QActionGroup>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QWidgetAction>

namespace kivo::radio {

namespace {

const char* const kGridName = "itemMenuGrid";

// One item of the grid, drawn as the style draws a menu item (its tick or radio mark, its
// label, the highlight of the item under the mouse or the keyboard).
class TItemCell : public QWidget {
public:
    TItemCell(QAction* action, TItemMenuGrid* grid, int index)
        : QWidget(grid), action_(action), grid_(grid), index_(index)
    {
        setObjectName(QStringLiteral("itemCell%1").arg(index));
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        connect(action, &QAction::changed, this, [this] { update(); });
    }

    QSize sizeHint() const override
    {
        const QStyleOptionMenuItem opt = option();
        const QFontMetrics metrics(font());
        const QSize text(metrics.horizontalAdvance(action_->text()), metrics.height());
        return style()->sizeFromContents(QStyle::CT_MenuItem, &opt, text, this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QStyleOptionMenuItem opt = option();
        style()->drawControl(QStyle::CE_MenuItem, &opt, &painter, this);
    }

    void enterEvent(QEnterEvent*) override
    {
        if (isEnabled())
            setFocus(Qt::MouseFocusReason);
    }

    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint()))
            grid_->choose(index_);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Select:
            grid_->choose(index_);
            return;
        default:
            event->ignore(); // the arrows to the grid, Escape and the rest to the menu
        }
    }

private:
    QStyleOptionMenuItem option() const
    {
        QStyleOptionMenuItem opt;
        opt.initFrom(this);
        opt.text = action_->text();
        opt.menuItemType = QStyleOptionMenuItem::Normal;
        const QActionGroup* group = action_->actionGroup();
        opt.checkType = !action_->isCheckable()                  ? QStyleOptionMenuItem::NotCheckable
                        : group && group->isExclusive() ? QStyleOptionMenuItem::Exclusive
                                                        : QStyleOptionMenuItem::NonExclusive;
        opt.checked = action_->isChecked();
        opt.menuHasCheckableItems = true;
        opt.maxIconWidth = 0;
        opt.reservedShortcutWidth = 0;
        opt.menuRect = parentWidget() ? parentWidget()->rect() : rect();
        opt.state = QStyle::State_None;
        if (isEnabled())
            opt.state |= QStyle::State_Enabled;
        if (hasFocus())
            opt.state |= QStyle::State_Selected;
        return opt;
    }

    QAction* action_;
    TItemMenuGrid* grid_;
    int index_;
};

} // namespace

TItemMenuGrid::TItemMenuGrid(const QList<QAction*>& items, int perColumn, QWidget* parent)
    : QWidget(parent), perColumn_(qMax(1, perColumn))
{
    setObjectName(QLatin1String(kGridName));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        auto* cell = new TItemCell(items[i], this, i);
        cells_ << cell;
        actions_ << items[i];
        layout->addWidget(cell, row(i, perColumn_), column(i, perColumn_));
    }
    // The columns keep to the top, as a menu's columns do.
    layout->setRowStretch(perColumn_, 1);
}

int TItemMenuGrid::moved(int index, int key, int count, int perColumn)
{
    switch (key) {
    case Qt::Key_Up: return index > 0 ? index - 1 : count - 1;
    case Qt::Key_Down: return index + 1 < count ? index + 1 : 0;
    case Qt::Key_Left: return index - perColumn >= 0 ? index - perColumn : index;
    case Qt::Key_Right:
        if (index + perColumn < count)
            return index + perColumn;
        // Into the last, shorter column: its last item.
        return column(index, perColumn) < column(count - 1, perColumn) ? count - 1 : index;
    case Qt::Key_Home: return 0;
    case Qt::Key_End: return count - 1;
    default: return index;
    }
}

int TItemMenuGrid::current() const
{
    for (int i = 0; i < cells_.size(); ++i)
        if (cells_[i]->hasFocus())
            return i;
    return -1;
}

void TItemMenuGrid::choose(int index)
{
    QWidget* cell = cells_.value(index);
    const QPointer<QAction> action = actions_.value(index);
    if (!cell || !cell->isEnabled() || !action)
        return;
    // As a menu does: every menu of the chain closes, then the item is triggered (which its
    // menu reports by its triggered signal).
    QList<QPointer<QMenu>> chain;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        auto* menu = qobject_cast<QMenu*>(w);
        if (!menu)
            break;
        chain << menu;
    }
    for (const QPointer<QMenu>& menu : std::as_const(chain))
        if (menu)
            menu->hide();
    if (action)
        action->trigger();
}

void TItemMenuGrid::keyPressEvent(QKeyEvent* event)
{
    const int from = current();
    if (from < 0) {
        event->ignore();
        return;
    }
    const int to = moved(from, event->key(), int(cells_.size()), perColumn_);
    if (to == from) {
        event->ignore(); // Escape, a left arrow in the first column ...: the menu's
        return;
    }
    cells_[to]->setFocus(Qt::TabFocusReason);
}

void TItemMenuGrid::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The ticked item has the keyboard when the menu opens; the menu takes the focus as it
    // shows, so after it.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            return;
        QWidget* ticked = cells_.value(0);
        for (int i = 0; i < actions_.size(); ++i)
            if (actions_[i] && actions_[i]->isChecked())
                ticked = cells_.value(i);
        if (ticked)
            ticked->setFocus(Qt::PopupFocusReason);
    });
}

void LayOutItemMenuInColumns(QMenu* menu, int perColumn)
{
    const QList<QAction*> items = menu->actions();
    if (items.size() <= perColumn || ItemMenuGrid(menu))
        return;
    auto* grid = new TItemMenuGrid(items, perColumn);
    auto* holder = new QWidgetAction(menu);
    holder->setDefaultWidget(grid);
    menu->insertAction(items.first(), holder);
    // The items stay the menu's actions (ticked and triggered as before), shown by the grid.
    for (QAction* a : items)
        a->setVisible(false);
}

TItemMenuGrid* ItemMenuGrid(const QMenu* menu)
{
    return menu->findChild<TItemMenuGrid*>(QLatin1String(kGridName), Qt::FindDirectChildrenOnly);
}

} // namespace kivo::radio

#include "moc_item_menu_columns.cpp"
