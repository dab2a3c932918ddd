#pragma once

// The database window's grid: a table view that takes the keyboard focus on a mouse press
// before doing its own handling and then tells the window (which starts row drags there), and
// the delegate that draws its cells in the database colours: the highlight colour (bold) for
// rows whose value matches the looked-up value, the active colour for stations on the air now,
// the Frequency column right-aligned.

#include <QColor>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

namespace kivo::database {

// The four colours of the settings ("DB Normal Color" ...).
struct TCellColours {
    QColor normal = Qt::black;
    QColor highlight = Qt::blue;
    QColor active = Qt::red;
    QColor background = Qt::white;
};

// What the window knows of a row when it is drawn.
struct TCellFacts {
    bool scanRunning = false;   // the background scan has not ended: plain colours only
    bool highlighted = false;   // the row's value of the highlight field equals the highlight value
    bool onAirKnown = false;    // no on-air refresh is running and the time index has entries
    bool onAir = false;         // the row's station is on the air now
};

struct TCellStyle {
    QColor background;
    QColor font;
    bool bold = false;
};

// The colours of a cell: background and normal font; after the scan, the highlight colour in
// bold for a highlighted row, then the active colour for a row on the air.
TCellStyle CellStyleFor(const TCellColours& colours, const TCellFacts& facts);

class TDBCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using FactsOf = std::function<TCellFacts(int row)>;

    explicit TDBCellDelegate(QObject* parent = nullptr);

    void setColours(const TCellColours& colours) { colours_ = colours; }
    const TCellColours& colours() const { return colours_; }
    void setFactsOf(FactsOf facts) { factsOf_ = std::move(facts); }
    // The column drawn right-aligned (the Frequency role's), or -1.
    void setRightAlignedColumn(int column) { rightColumn_ = column; }
    int rightAlignedColumn() const { return rightColumn_; }
    // The style of `row` as it is drawn now.
    TCellStyle styleOf(int row) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Room for the text in bold, which highlighted rows use.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TCellColours colours_;
    FactsOf factsOf_;
    int rightColumn_ = -1;
};

class TFixedDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TFixedDBGrid(QWidget* parent = nullptr);

    // Called after the grid's own handling of a mouse press (the window starts drags there).
    void setMouseDownCallback(std::function<void(QMouseEvent*)> callback) { mouseDown_ = std::move(callback); }

signals:
    // A press on a cell with the left button (the station of that row is sent from here).
    void cellClicked(const QModelIndex& index);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void(QMouseEvent*)> mouseDown_;
};

} // namespace kivo::database
