/*
 * Builds the database window's navigator bar: one tool button per TNavButton, each with a glyph
 * painted at run time and a translated hint, and each emitting clicked with its own button.
 * NavigatorLayoutFor chooses which buttons a page shows and the bar's total width. apply hides the
 * rest and splits that width among the shown buttons. The constructor starts with the grid layout
 * of a writable table.
 */
#include "database/window/db_navigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>

namespace kivo::database {

namespace {

// The navigator's glyphs, drawn: bars and triangles for the moves, signs for the rest.
QIcon glyph(TNavButton b)
{
    // Each glyph is a 14 by 14 transparent pixmap, drawn with a dark blue pen and fill unless its
    // case sets its own.
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x20, 0x20, 0x60), 1.6));
    p.setBrush(QColor(0x20, 0x20, 0x60));
    // Draws a filled triangle 5 wide and 9 tall, centred on y = 7. With left set, its tip points
    // left at x; otherwise the tip is at x + 5.
    auto triangle = [&](bool left, qreal x) {
        QPainterPath path;
        if (left) {
            path.moveTo(x + 5, 2.5);
            path.lineTo(x, 7);
            path.lineTo(x + 5, 11.5);
        } else {
            path.moveTo(x, 2.5);
            path.lineTo(x + 5, 7);
            path.lineTo(x, 11.5);
        }
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (b) {
    case TNavButton::First:
        // First draws a bar at x = 3, then a left triangle spanning 5 to 10; Last mirrors it, with
        // the triangle spanning 4 to 9 and the bar at 11.
        p.drawLine(QPointF(3, 2.5), QPointF(3, 11.5));
        triangle(true, 5);
        break;
    case TNavButton::Prior:
        triangle(true, 4);
        break;
    case TNavButton::Next:
        triangle(false, 5);
        break;
    case TNavButton::Last:
        triangle(false, 4);
        p.drawLine(QPointF(11, 2.5), QPointF(11, 11.5));
        break;
    case TNavButton::Insert:
        p.drawLine(QPointF(7, 2), QPointF(7, 12));
        p.drawLine(QPointF(2, 7), QPointF(12, 7));
        break;
    case TNavButton::Delete:
        p.drawLine(QPointF(2, 7), QPointF(12, 7));
        break;
    case TNavButton::Edit: {
        QPainterPath path;
        path.moveTo(2, 11);
        path.lineTo(7, 3);
        path.lineTo(12, 11);
        path.closeSubpath();
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        break;
    }
    case TNavButton::Post:
        p.setPen(QPen(QColor(0x10, 0x80, 0x10), 2));
        p.drawPolyline(QPolygonF{QPointF(2, 7), QPointF(5.5, 11), QPointF(12, 3)});
        break;
    case TNavButton::Cancel:
        p.setPen(QPen(QColor(0xB0, 0x10, 0x10), 2));
        p.drawLine(QPointF(3, 3), QPointF(11, 11));
        p.drawLine(QPointF(11, 3), QPointF(3, 11));
        break;
    case TNavButton::Refresh:
        p.setBrush(Qt::NoBrush);
        // Qt arc angles are in sixteenths of a degree, so this arc starts at 60° and runs 290°
        // counter-clockwise; the arrowhead sits at its start, top right.
        p.drawArc(QRectF(2.5, 2.5, 9, 9), 60 * 16, 290 * 16);
        p.setBrush(QColor(0x20, 0x20, 0x60));
        p.drawPolygon(QPolygonF{QPointF(9, 1), QPointF(12.5, 3.5), QPointF(9, 5.5)});
        break;
    }
    return QIcon(pm);
}

// The hints are indexed by TNavButton value, so this order must match the enum's order; each is
// passed through tr at construction.
const char* const kHints[kNavButtonCount] = {"First record", "Prior record", "Next record", "Last record",
                                             "Insert record", "Delete record", "Edit record", "Post edit",
                                             "Cancel edit", "Refresh data"};

} // namespace

TNavigatorLayout NavigatorLayoutFor(TDBPage page, bool readOnly)
{
    TNavigatorLayout l;
    // show marks each listed button visible in the layout being built.
    auto show = [&l](std::initializer_list<TNavButton> buttons) {
        for (TNavButton b : buttons)
            l.visible[int(b)] = true;
    };
    // The Edit page shows only Post and Cancel in 50 px, whatever readOnly is. A read-only grid
    // shows the four moves in 120 px. Otherwise eight buttons share 150 px, leaving out Post and
    // Cancel.
    if (page == TDBPage::Edit) {
        show({TNavButton::Post, TNavButton::Cancel});
        l.width = 50;
    } else if (readOnly) {
        show({TNavButton::First, TNavButton::Prior, TNavButton::Next, TNavButton::Last});
        l.width = 120;
    } else {
        show({TNavButton::First, TNavButton::Prior, TNavButton::Next, TNavButton::Last, TNavButton::Insert,
              TNavButton::Delete, TNavButton::Edit, TNavButton::Refresh});
        l.width = 150;
    }
    return l;
}

TDBNavigator::TDBNavigator(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dbnav"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < kNavButtonCount; ++i) {
        auto* b = new QToolButton(this);
        b->setIcon(glyph(TNavButton(i)));
        b->setIconSize(QSize(14, 14));
        b->setToolTip(tr(kHints[i]));
        b->setAutoRaise(true);
        // i is captured by value, so each button reports its own index as a TNavButton.
        connect(b, &QToolButton::clicked, this, [this, i] { emit clicked(TNavButton(i)); });
        row->addWidget(b);
        buttons_[i] = b;
    }
    apply(NavigatorLayoutFor(TDBPage::Grid, false));
}

void TDBNavigator::apply(const TNavigatorLayout& layout)
{
    layout_ = layout;
    // The shown buttons share the stated width.
    const int shown = int(std::count(layout.visible.begin(), layout.visible.end(), true));
    const int each = shown > 0 ? layout.width / shown : layout.width;
    for (int i = 0; i < kNavButtonCount; ++i) {
        buttons_[i]->setVisible(layout.visible[i]);
        // Hidden buttons get the size too, so they fit if a later layout shows them.
        buttons_[i]->setFixedSize(each, 22);
    }
    // The bar's width is fixed to the layout width, which sizeHint also reports with the 22 px
    // button height.
    setFixedWidth(layout.width);
    updateGeometry();
}

QSize TDBNavigator::sizeHint() const
{
    return {layout_.width, 22};
}

bool TDBNavigator::isShown(TNavButton b) const
{
    return layout_.visible[int(b)];
}

} // namespace kivo::database

#include "moc_db_navigator.cpp"
