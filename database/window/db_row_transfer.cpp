/*
 * Gives a database window's grid drag and drop of station rows between database windows, and a
 * context-menu paste of station text from the clipboard. An event filter on the grid's viewport
 * arms a drag on a left press over a cell and starts it once the pointer has moved the platform's
 * drag distance. The mime data carries one serialized TDragDropRecord for the current row, or one
 * per selected row plus a marker format. On receipt, drags are taken only from another database
 * window's grid while this table is open, writable and browsing: one record goes into a new row
 * left in Insert state, while marked selections are appended and posted row by row.
 */
#include "database/window/db_row_transfer.h"

#include "database/window/db_child.h"
#include "database/window/db_drag_drop.h"
#include "shell/common/k4_handler_guard.h"
#include "shell/common/station_rows_mime.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <set>

namespace kivo::database {

namespace {

// The text the clipboard must contain before the paste command is offered and run.
const QString kListName = QStringLiteral("Klingenfuss");

// The database window whose grid is `source`, or null.
TDBChild* windowOfGrid(QObject* source)
{
    auto* grid = qobject_cast<TFixedDBGrid*>(source);
    // Walks up from the grid to the first TDBChild and stops there: if that window's grid is
    // another one, the result is null; a source that is not a grid gives null at once.
    for (QObject* o = grid ? grid->parent() : nullptr; o; o = o->parent())
        if (auto* window = qobject_cast<TDBChild*>(o))
            return window->grid() == grid ? window : nullptr;
    return nullptr;
}

} // namespace

TDBRowTransfer::TDBRowTransfer(TDBChild& window)
    : QObject(&window)
    , window_(window)
{
    TFixedDBGrid* grid = window_.grid();
    // Pressing on a selected row keeps the selection, so that it can be dragged.
    grid->setDragEnabled(true);
    grid->setAcceptDrops(true);
    grid->viewport()->setAcceptDrops(true);
    // Kept so eventFilter can compare the watched object without asking the window.
    viewport_ = grid->viewport();
    viewport_->installEventFilter(this);
    // A press only records where it was and whether a drag may start; the move in eventFilter
    // starts it.
    grid->setMouseDownCallback([this](QMouseEvent* e) { GridMouseDown(e); });

    popGrid_ = new QMenu(grid);
    popGrid_->setObjectName(QStringLiteral("popGrid"));
    acPasteKlingenfuss_ = popGrid_->addAction(tr("Paste Klingenfuss"));
    acPasteKlingenfuss_->setObjectName(QStringLiteral("acPasteKlingenfuss"));
    connect(acPasteKlingenfuss_, &QAction::triggered, this, [this] {
        RunGuarded(QStringLiteral("acPasteKlingenfussExecute"), TErrorReport::Show, [this] { acPasteKlingenfussExecute(); });
    });
    connect(popGrid_, &QMenu::aboutToShow, this, &TDBRowTransfer::popGridPopup);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& at) {
        // Visibility is updated first, and the menu pops only while the paste action is visible,
        // so no empty menu appears.
        popGridPopup();
        if (acPasteKlingenfuss_->isVisible())
            popGrid_->popup(grid->viewport()->mapToGlobal(at));
    });
}

// ================================================================ source

bool TDBRowTransfer::hasSelectedRows() const
{
    // A selection counts only in multi-select mode; otherwise the current row alone is dragged.
    return window_.multiSelect() && window_.grid()->selectionModel()->hasSelection();
}

TDragDropRecord TDBRowTransfer::FillDragDropRecord() const
{
    kdb::Table& table = window_.table();
    // With a closed or empty table the record is built from the definition with no fields and an
    // empty row.
    if (!table.isOpen() || table.isEmpty())
        return database::FillDragDropRecord(window_.definition(), {}, kdb::Row());
    return database::FillDragDropRecord(window_.definition(), table.fieldDefs(), table.currentRow());
}

QList<QByteArray> TDBRowTransfer::DragRowsToVariant()
{
    kdb::Table& table = window_.table();
    QItemSelectionModel* selection = window_.grid()->selectionModel();
    const QModelIndex current = window_.grid()->currentIndex();
    // The current row joins the selection so the row under the pointer is always among those
    // dragged.
    if (current.isValid() && !selection->isRowSelected(current.row()))
        selection->select(current, QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // The rows in the order their ranges were selected, each once.
    QList<int> rows;
    // Overlapping ranges would repeat rows; ranges 2..4 then 3..6 give 2, 3, 4, 5, 6.
    std::set<int> seen;
    for (const QItemSelectionRange& range : selection->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (seen.insert(row).second)
                rows << row;

    QList<QByteArray> out;
    const kdb::Bookmark was = table.bookmark();
    // The table is moved row by row with controls disabled; on any exception the old position and
    // the controls come back before the error goes on.
    table.disableControls();
    try {
        for (int row : rows) {
            // A row whose key the table no longer finds is skipped.
            if (!table.gotoBookmark(window_.model()->keyOf(row)))
                continue;
            out << DragDropRecordToStream(database::FillDragDropRecord(window_.definition(), table.fieldDefs(),
                                                                       table.currentRow()));
        }
    } catch (...) {
        table.gotoBookmark(was);
        table.enableControls();
        throw;
    }
    table.gotoBookmark(was);
    table.enableControls();
    return out;
}

QMimeData* TDBRowTransfer::dragMimeData()
{
    auto* mime = new QMimeData;
    if (hasSelectedRows()) {
        PutStationRows(*mime, DragRowsToVariant());
        // The marker tells the receiving window to append and post every row instead of inserting
        // one.
        mime->setData(QString::fromLatin1(kSelectedRowsMimeType), QByteArray("1"));
    } else {
        PutStationRows(*mime, {DragDropRecordToStream(FillDragDropRecord())});
    }
    return mime;
}

void TDBRowTransfer::GridMouseDown(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // Armed only by the left button, on an open table, over a valid cell.
    armed_ = event->button() == Qt::LeftButton && window_.table().isOpen() && window_.grid()->indexAt(at).isValid();
    pressAt_ = at;
}

void TDBRowTransfer::startDrag()
{
    auto* drag = new QDrag(window_.grid());
    drag->setMimeData(dragMimeData());
    // Only a copy is offered, so the source rows stay in their table.
    drag->exec(Qt::CopyAction);
}

bool TDBRowTransfer::eventFilter(QObject* watched, QEvent* event)
{
    // Compared with the pointer kept, not through the window, which may be going away.
    if (watched != viewport_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Moves without an armed press or without the left button held pass on to the grid.
        if (!armed_ || !(e->buttons() & Qt::LeftButton))
            return false;
        if ((e->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance())
            return false;
        // Disarmed before starting, so moves during the drag cannot start another.
        armed_ = false;
        RunGuarded(QStringLiteral("GridMouseDown"), TErrorReport::Show, [this] { startDrag(); });
        // The move that starts the drag is kept from the viewport.
        return true;
    }
    case QEvent::MouseButtonRelease:
        armed_ = false;
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        // Both enter and move recheck the target; the event is always consumed here.
        if (GridDragOver(e->source(), e->mimeData())) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        bool taken = false;
        // A thrown error is shown and leaves taken false, so the drop is ignored.
        RunGuarded(QStringLiteral("GridDragDrop"), TErrorReport::Show,
                   [&] { taken = GridDragDrop(e->source(), e->mimeData()); });
        if (taken) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }
    default:
        return false;
    }
}

// ================================================================ target

bool TDBRowTransfer::GridDragOver(QObject* source, const QMimeData* mime) const
{
    const TDBChild* from = windowOfGrid(source);
    // A window never takes its own rows, since `from` must differ from this window.
    return from && from != &window_ && !window_.readOnlyMode() && window_.table().isOpen()
        && window_.table().state() == kdb::DataSetState::Browse && mime
        && mime->hasFormat(QString::fromLatin1(kStationRowsMimeType));
}

bool TDBRowTransfer::GridDragDrop(QObject* source, const QMimeData* mime)
{
    if (!GridDragOver(source, mime))
        return false;
    const auto rows = TakeStationRows(mime);
    if (!rows || rows->isEmpty()) {
        window_.showError(tr("The dropped rows cannot be read"));
        return false;
    }
    // Marked selections take the append path; the drop counts as taken when at least one row was
    // posted.
    if (mime->hasFormat(QString::fromLatin1(kSelectedRowsMimeType)))
        return AppendDragDropVariant(*rows) > 0;
    // Without the marker exactly one row is expected; two or more are refused as unreadable.
    const auto record = rows->size() == 1 ? DragDropRecordFromStream(rows->first()) : std::nullopt;
    if (!record) {
        window_.showError(tr("The dropped rows cannot be read"));
        return false;
    }
    return InsertDragDropRecord(*record);
}

bool TDBRowTransfer::InsertDragDropRecord(const TDragDropRecord& record)
{
    kdb::Table& table = window_.table();
    if (window_.readOnlyMode() || !table.isOpen())
        return false;
    // The insert goes through the navigator; if the table did not reach Insert state, nothing is
    // written.
    window_.dbnavClick(TNavButton::Insert);
    if (table.state() != kdb::DataSetState::Insert)
        return false;
    // The toolbar is shown if hidden before the row is written.
    if (!window_.toolbarShown())
        window_.setToolbarShown(true);
    table.disableControls();
    try {
        WriteDragDropRecord(record, window_.definition(), table);
    } catch (const std::exception& e) {
        table.enableControls();
        // Nothing half-written stays: the new row goes, the page the window showed returns.
        window_.dbnavClick(TNavButton::Cancel);
        window_.showError(QString::fromUtf8(e.what()));
        return false;
    }
    table.enableControls();
    // The editors are filled from the insert buffer; the row is not posted here.
    window_.editPanel()->load(table);
    bringToFront();
    return true;
}

int TDBRowTransfer::AppendDragDropVariant(const QList<QByteArray>& rows)
{
    kdb::Table& table = window_.table();
    if (window_.readOnlyMode() || !table.isOpen())
        return 0;
    // The active index is cleared while appending and put back afterwards only if the table still
    // has it.
    const QString index = table.indexName();
    int posted = 0;
    table.disableControls();
    try {
        table.setIndexName(QString());
        for (int k = 0; k < rows.size(); ++k) {
            const auto record = DragDropRecordFromStream(rows[k]);
            // An unreadable row stops the loop and rows posted before it stay: of five rows with
            // the third unreadable, two are posted, the error is shown and 2 is returned.
            if (!record)
                throw kivo::ConvertError(tr("Dropped row %1 cannot be read").arg(k + 1));
            table.append();
            WriteDragDropRecord(*record, window_.definition(), table);
            table.post();
            ++posted;
            // The lookup, when there is one, is told of each posted row.
            if (window_.lookup())
                window_.lookup()->rowPosted(table.currentRow());
        }
    } catch (const std::exception& e) {
        // Only a row left half-written in Insert state is cancelled.
        if (table.state() == kdb::DataSetState::Insert)
            table.cancel();
        window_.showError(QString::fromUtf8(e.what()));
    }
    // Taken before the index is restored, so after the reload the grid goes back to this row.
    const kdb::Bookmark last = table.bookmark();
    if (!index.isEmpty() && table.hasIndex(index))
        table.setIndexName(index);
    table.enableControls();
    window_.model()->reload();
    if (last != kdb::kNoBookmark)
        table.gotoBookmark(last);
    // The grid is disabled while the table is empty.
    window_.grid()->setEnabled(!table.isEmpty());
    const QModelIndex current = window_.grid()->currentIndex();
    window_.showCurrentRow(current.isValid() ? current.column() : 0);
    window_.updateStatus();
    bringToFront();
    return posted;
}

void TDBRowTransfer::bringToFront()
{
    // Inside an MDI area the subwindow is activated; otherwise the window itself.
    if (QMdiSubWindow* sub = window_.subWindow(); sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    else
        window_.activateWindow();
    window_.raise();
}

// ================================================================ paste

void TDBRowTransfer::popGridPopup()
{
    const QString text = QGuiApplication::clipboard()->text();
    // Hidden while read-only or while the clipboard text lacks kListName.
    acPasteKlingenfuss_->setVisible(!window_.readOnlyMode() && text.contains(kListName));
}

void TDBRowTransfer::acPasteKlingenfussExecute()
{
    const QString text = QGuiApplication::clipboard()->text();
    // Checked again, since the clipboard or mode can change between the menu and the trigger.
    if (window_.readOnlyMode() || !text.contains(kListName))
        return;
    TDragDropRecord record;
    // The parsed record is inserted as a single dropped row would be, left in Insert state.
    ParseStationText(text, record);
    InsertDragDropRecord(record);
}

} // namespace kivo::database

#include "moc_db_row_transfer.cpp"
