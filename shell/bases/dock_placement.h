#pragma once

// Where a tool window goes the first time it opens, without a place of its own: the first
// place, in rows from the top of the work area and each row from its right edge (away from the
// main window's menus), where it covers no other tool window; where no such place is left, where
// it covers the least of them. Pure geometry, no widgets.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace kivo::shell {

// The top left corner for a window of `size` in `workArea`, beside the rectangles `taken` (the
// frames of the tool windows already open). A window larger than the work area starts at its
// top left corner.
QPoint FirstOpeningPlace(const QRect& workArea, const QSize& size, const QList<QRect>& taken);

} // namespace kivo::shell
