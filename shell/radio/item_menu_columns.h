#pragma once

// A long item menu of the radio window in columns: items 1 to 10 in the first column, 11 to 20
// in the second, and so on. A menu of the toolkit has no column break, so such a menu shows one
// grid of its items instead (TItemMenuGrid, in a widget action) and keeps the item actions
// themselves, hidden: they are still the menu's actions, ticked, triggered and reported by the
// menu's triggered signal as before. In the grid the ticked item is marked as the menu marks it,
// the arrow keys move (up and down within the items' order, left and right by a column), Enter
// or Space chooses, Escape closes, and the mouse points and clicks as in a menu.

#include <QAction>
#include <QList>
#include <QPointer>
#include <QWidget>

class QMenu;

namespace kivo::radio {

inline constexpr int kItemMenuColumnLength = 10;

// Lays the menu's items out in columns of `perColumn` when it has more than that; a shorter
// menu stays as it is. Call it once, after the items have been added.
void LayOutItemMenuInColumns(QMenu* menu, int perColumn = kItemMenuColumnLength);

// The grid of a menu laid out in columns (null for a menu in one column).
class TItemMenuGrid;
TItemMenuGrid* ItemMenuGrid(const QMenu* menu);

class TItemMenuGrid : public QWidget {
    Q_OBJECT
public:
    TItemMenuGrid(const QList<QAction*>& items, int perColumn, QWidget* parent = nullptr);

    // The cell of item `index` (0-based, in the items' order), and where it sits.
    QWidget* cell(int index) const { return cells_.value(index); }
    int count() const { return int(cells_.size()); }
    static int row(int index, int perColumn) { return index % perColumn; }
    static int column(int index, int perColumn) { return index / perColumn; }
    // The index the arrow `key` moves to from `index`, or `index` when it moves nowhere (a
    // left or right arrow at the grid's edge is left to the menu, which closes a submenu on it).
    static int moved(int index, int key, int count, int perColumn);

    // The cell that has the focus, or -1.
    int current() const;
    void choose(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QList<QWidget*> cells_;
    QList<QPointer<QAction>> actions_;
    int perColumn_;
};

} // namespace kivo::radio
