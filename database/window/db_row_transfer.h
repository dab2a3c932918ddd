#pragma once

// Station rows moving in and out of a database window (db_drag_drop.h converts them):
//
// - dragging out: a press on a data row of the grid and a move beyond the system's drag
//   distance start a drag. Without selected rows it carries the current row; with rows selected
//   (multi-row select), the current row joins the selection and every selected row travels,
//   in the order they were selected, marked as a selection;
// - dropping in: only rows dragged from the grid of another database window are taken, and only
//   while this window may change its table. One row opens the edit page on a new row filled
//   from it, left for the listener to complete and post; a selection is appended and posted row
//   by row in the table's primary order, the first row that cannot be written ending the drop
//   with its message (the rows before it stay);
// - pasting: the grid's pop-up menu offers "Paste Klingenfuss" while the clipboard holds the
//   text of a station entry from that frequency list, which then opens like one dropped row.
//
// Drops can be driven without a drag (QDrag runs an event loop of its own): GridDragOver and
// GridDragDrop take the drag's source and data as the drag events give them.

#include "core/drag_drop_record.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPoint>

class QAction;
class QMenu;
class QMimeData;
class QMouseEvent;
class TDBChild;

namespace kivo::database {

// The MIME type that marks rows dragged as a selection (appended and posted), beside the rows.
inline constexpr char kSelectedRowsMimeType[] = "application/x-kivo4-station-rows-selected";

class TDBRowTransfer : public QObject {
    Q_OBJECT
public:
    // Attaches to the grid of `window` (its drag and drop events and its pop-up menu).
    explicit TDBRowTransfer(TDBChild& window);

    // ---- the source side
    // Rows are selected (multi-row select is on and at least one row is selected).
    bool hasSelectedRows() const;
    // The record of the current row (an empty table gives the record with nothing in it).
    TDragDropRecord FillDragDropRecord() const;
    // The drag streams of the selected rows in their selection order; the current row is added
    // to the selection first.
    QList<QByteArray> DragRowsToVariant();
    // What a drag starting now carries (the caller owns it).
    QMimeData* dragMimeData();
    // The grid's mouse-down: a left press on a data row arms the drag.
    void GridMouseDown(QMouseEvent* event);

    // ---- the target side
    // Whether the drag from `source` (a widget of this program, or null) with `mime` may drop
    // here: a database grid of another window, rows in the data, this window not read-only.
    bool GridDragOver(QObject* source, const QMimeData* mime) const;
    // Takes the drop; false when it was refused or no row could be read.
    bool GridDragDrop(QObject* source, const QMimeData* mime);
    // Opens the edit page on a new row filled from `record`. False, after the message, when
    // a value does not fit (the new row is cancelled), or when the window is read-only.
    bool InsertDragDropRecord(const TDragDropRecord& record);
    // Appends and posts the rows of `rows` (drag streams) in order; the number posted.
    int AppendDragDropVariant(const QList<QByteArray>& rows);

    // ---- the pop-up menu
    QMenu* popGrid() const { return popGrid_; }
    QAction* acPasteKlingenfuss() const { return acPasteKlingenfuss_; }
    // Before the menu shows: "Paste Klingenfuss" only while the clipboard text names the list
    // and the window is not read-only.
    void popGridPopup();
    // Pastes the clipboard's station entry as a new row; nothing when the text is no entry of
    // that list.
    void acPasteKlingenfussExecute();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startDrag();
    void bringToFront();

    TDBChild& window_;
    QObject* viewport_ = nullptr;
    QMenu* popGrid_ = nullptr;
    QAction* acPasteKlingenfuss_ = nullptr;
    bool armed_ = false;
    QPoint pressAt_;
};

} // namespace kivo::database
