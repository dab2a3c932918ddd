/*
 * Scores candidate top left corners by how much a window placed there would cover the windows
 * already open, and keeps the best one. The candidates are the work area's edges and the sides of
 * each taken rectangle, clamped into the work area.
 */
#include "shell/bases/dock_placement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kivo::shell {

namespace {

// A 64-bit sum, so that large areas cannot overflow int; where taken rectangles overlap each
// other, their shared part is counted once for each of them.
std::int64_t overlap(const QRect& a, const QList<QRect>& taken)
{
    std::int64_t sum = 0;
    for (const QRect& t : taken) {
        const QRect common = a.intersected(t);
        if (!common.isEmpty())
            sum += std::int64_t(common.width()) * common.height();
    }
    return sum;
}

} // namespace

QPoint FirstOpeningPlace(const QRect& workArea, const QSize& size, const QList<QRect>& taken)
{
    // An invalid work area or an empty size gives the work area's top left corner.
    if (!workArea.isValid() || size.isEmpty())
        return workArea.topLeft();
    const QSize fitted = size.boundedTo(workArea.size());
    // Clamping to lastX and lastY keeps the whole window inside: in a work area 1920 wide starting
    // at 0, a window 400 wide gives a lastX of 1520.
    const int lastX = workArea.right() + 1 - fitted.width();
    const int lastY = workArea.bottom() + 1 - fitted.height();

    // The places worth trying: against the work area's edges or a taken window's sides.
    QList<int> xs{workArea.left(), lastX};
    QList<int> ys{workArea.top(), lastY};
    for (const QRect& t : taken) {
        xs << t.right() + 1 << t.left() - fitted.width();
        ys << t.bottom() + 1 << t.top() - fitted.height();
    }

    // The first candidate always wins against this starting overlap. For example, with a 1920 by
    // 1080 work area, a 400 by 300 window and one taken rectangle at (1520, 0) of the same size,
    // the candidates at y 0 are x 0 and x 1120, both without overlap; 1120 lies further right, so
    // it wins.
    QPoint best(lastX, workArea.top());
    std::int64_t bestOverlap = std::numeric_limits<std::int64_t>::max();
    for (int y : ys) {
        y = std::clamp(y, workArea.top(), lastY);
        for (int x : xs) {
            x = std::clamp(x, workArea.left(), lastX);
            const std::int64_t covered = overlap(QRect(QPoint(x, y), fitted), taken);
            // Less covered wins; then the higher place, then the one further right.
            const bool better = covered != bestOverlap ? covered < bestOverlap
                                : y != best.y()        ? y < best.y()
                                                       : x > best.x();
            if (better) {
                best = QPoint(x, y);
                bestOverlap = covered;
            }
        }
    }
    return best;
}

} // namespace kivo::shell
