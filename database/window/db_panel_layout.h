#pragma once

// Where the items of the detail page and the edit page go: pure arithmetic on sizes, so the
// panel builders (db_panels.h) only create widgets and the rules are tested without a window.

#include <QList>
#include <QPoint>

namespace kivo::database {

// Detail page: one item per shown field, a value label with its caption under it. Items run
// down a column; an item that would pass the bottom of the page starts a new column at the
// top, (widest item of the column + 20) pixels right of the column before.
struct TDetailItem {
    int valueHeight = 20; // one label line, or (display width div 32) x 20 + 20 for a wide field
    int width = 0;        // the widest of value label and caption
};
struct TDetailMetrics {
    int top = 8;
    int left = 8;
    int pageHeight = 400;
    int captionHeight = 14;
    int gapAfterCaption = 28 - 14; // the next item starts 28 pixels below the caption's top
};
// The top-left corner of each item's value label (its caption follows valueHeight below).
QList<QPoint> DetailPositions(const QList<TDetailItem>& items, const TDetailMetrics& metrics);
// The value height of a field shown `displayWidth` characters wide.
int DetailValueHeight(int displayWidth, int lineHeight = 20);

// Edit page: three columns. The second starts after the field whose position (from 1, among
// the fields after "UNIQUE") exceeds one third of their number, the third after the one that
// exceeds two thirds.
int EditColumnOf(int position, int fieldCount);
struct TEditItem {
    int controlHeight = 22;
    int captionHeight = 14;
    int controlWidth = 0; // control and its buttons
};
struct TEditMetrics {
    int top = 8;
    int left = 8;
    int spacing = 4;
    int columnGap = 100; // a column is (widest control + 100) pixels right of the one before
};
// The top-left corner of each item's control (its caption follows controlHeight + 1 below).
QList<QPoint> EditPositions(const QList<TEditItem>& items, const TEditMetrics& metrics);

} // namespace kivo::database
