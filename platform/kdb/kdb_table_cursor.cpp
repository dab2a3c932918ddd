// The cursor: a window of rows around the current one, moving, record numbers, seeks by the
// order's values, bookmarks, and the rows a grid reads for display without moving it
// (continued from the rows it read last, or from the cursor's window).

#include "platform/kdb/kdb_table.h"

#include "platform/kdb/field_value.h"
#include "platform/kdb/kdb_table_internal.h"

#include <algorithm>
#include <optional>

namespace kivo::kdb {

// Installs `rows` as the window with `at` as the current index. `first` is the window's first
// record number, or nothing while it is unknown. An empty window leaves no current row (pos -1)
// and counts as reaching the end. The generation and file stamp are kept so that rows() uses this
// window only while neither has changed.
void Table::Impl::setWindow(std::vector<Values> rows, int at, std::optional<int> first, bool atEnd)
{
    stale = false;
    staleAt.reset();
    window = std::move(rows);
    pos = window.empty() ? -1 : at;
    windowFirst = first;
    windowAtEnd = atEnd || window.empty();
    windowGeneration = generation;
    windowStamp = db.changeStamp();
}

// Applies a deferred move from showLater() or showFirstLater(). Every reader of the position calls
// this first, so a run of posts reads the window once.
void Table::Impl::ensure()
{
    if (!stale)
        return;
    if (staleAt) {
        // A copy, not a reference: positionAt() goes through setWindow(), which resets staleAt and
        // would destroy the row being read.
        const Values row = *staleAt;
        // The row is read again by its key (column 0) so that its current values place it. When it
        // is gone, its old order values still place the cursor on the next row after it.
        if (auto again = rowByKey(row[0].toLongLong()))
            positionAt(*again);
        else
            positionAt(row);
    } else {
        first();
    }
}

// The window is read again around `row` when next needed: posts in a row (an import)
// then cost one write each.
void Table::Impl::showLater(const Values& row)
{
    stale = true;
    staleAt = row;
}

// The first row becomes the current one when next needed.
void Table::Impl::showFirstLater()
{
    stale = true;
    staleAt.reset();
}

void Table::Impl::first()
{
    stale = false;
    staleAt.reset();
    // One window's worth from the start. Fewer rows than that means the whole table is in the
    // window. The first row's record number is 1.
    auto rows = fetch(Direction::Forward, {}, false, kWindowRows);
    const bool atEnd = int(rows.size()) < kWindowRows;
    setWindow(std::move(rows), 0, 1, atEnd);
    bof = true;
    // On an empty table both bof and eof are set.
    eof = !hasRow();
}

void Table::Impl::last()
{
    stale = false;
    staleAt.reset();
    // Reads backward from the end, then reverses so the window stays in order with the last row
    // current. The record number of its first row is known only when the window holds the whole
    // table.
    auto rows = fetch(Direction::Backward, {}, false, kWindowRows);
    const bool all = int(rows.size()) < kWindowRows;
    std::reverse(rows.begin(), rows.end());
    const int at = int(rows.size()) - 1;
    setWindow(std::move(rows), at, all ? std::optional<int>(1) : std::nullopt, true);
    eof = true;
    bof = !hasRow();
}

// Makes `row` (or, when the filter no longer shows it, the next row by its place in the
// order) the current row.
void Table::Impl::positionAt(const Values& row)
{
    // Inclusive, so the row itself is current when the filter still shows it.
    showForward(fetch(Direction::Forward, orderKey(row), true, kWindowRows));
}

// Rows read forward from some row become the window, their first row the current one;
// no rows: the last row of the table is.
void Table::Impl::showForward(std::vector<Values> rows)
{
    if (rows.empty()) {
        last();
        return;
    }
    const bool atEnd = int(rows.size()) < kWindowRows;
    setWindow(std::move(rows), 0, std::nullopt, atEnd);
    bof = eof = false;
}

// Returns how many rows it moved, which can be fewer than asked. Moves inside the window when it
// can; otherwise reads a new window starting at the target.
int Table::Impl::moveForward(int distance)
{
    if (!hasRow()) {
        eof = true;
        return 0;
    }
    bof = false;
    // Rows after the current one in the window. Example: 10 rows, pos 3 gives 6, so a move of 4
    // ends at pos 7.
    const int inWindow = int(window.size()) - 1 - pos;
    if (distance <= inWindow) {
        pos += distance;
        eof = false;
        return distance;
    }
    // The window already holds the last row, so the cursor stops there. moveBy() sets eof because
    // fewer rows were moved than asked.
    if (windowAtEnd) {
        pos = int(window.size()) - 1;
        return inWindow;
    }
    {
        // Skips the rows between the window's end and the target, so the first row read is the
        // target. Example: pos 3 of 10 and distance 8 gives inWindow 6 and skip 1; the second row
        // after index 9 is index 11, which is 3 + 8.
        auto rows = fetch(Direction::Forward, orderKey(window.back()), false, kWindowRows, distance - inWindow - 1);
        if (!rows.empty()) {
            // The target's record number, when the old window's was known.
            const std::optional<int> first = windowFirst ? std::optional<int>(*windowFirst + pos + distance) : std::nullopt;
            const bool atEnd = int(rows.size()) < kWindowRows;
            setWindow(std::move(rows), 0, first, atEnd);
            eof = false;
            return distance;
        }
    }
    // Fewer rows than asked: stop on the last one.
    const int from = recNo();
    last();
    return recNo() - from;
}

// Mirrors moveForward(). The count it returns is positive, and moveBy() negates it.
int Table::Impl::moveBackward(int distance)
{
    if (!hasRow()) {
        bof = true;
        return 0;
    }
    eof = false;
    if (distance <= pos) {
        pos -= distance;
        bof = false;
        return distance;
    }
    // The window starts at record 1, so the cursor stops on the first row.
    if (windowFirst == 1) {
        const int moved = pos;
        pos = 0;
        return moved;
    }
    {
        // Example: pos 2 and distance 5 skip 2 rows before the front, so the first row read is 3
        // before it, at index -3 = 2 - 5.
        auto rows = fetch(Direction::Backward, orderKey(window.front()), false, kWindowRows, distance - pos - 1);
        if (!rows.empty()) {
            const bool reachesFirst = int(rows.size()) < kWindowRows;
            std::reverse(rows.begin(), rows.end());
            const int at = int(rows.size()) - 1;
            // The target's record number minus its index in the new window. Unknown, that number
            // is 1 only when the read came up short of a full window, because it then reached the
            // first row.
            std::optional<int> first;
            if (windowFirst)
                first = *windowFirst + pos - distance - at;
            else if (reachesFirst)
                first = 1;
            setWindow(std::move(rows), at, first, false);
            bof = false;
            return distance;
        }
    }
    // Nothing lies that far back: the first row becomes current, and the rows moved are those
    // before the old position.
    const int from = recNo();
    first();
    return from - 1;
}

// Works out the window's first record number lazily, then keeps it. At the end it is the total
// minus the window's size plus 1 (500 rows and a window of 20 give 481). Otherwise it counts the
// rows before the current one.
int Table::Impl::recNo()
{
    if (!hasRow())
        return 0;
    if (!windowFirst) {
        if (windowAtEnd)
            windowFirst = recordCount() - int(window.size()) + 1;
        else
            windowFirst = countBefore(current()) + 1 - pos;
    }
    return *windowFirst + pos;
}

// Reads from whichever end is nearer, so fewer rows are skipped. Example: 1000 rows and a target
// of 900 skip 100 rows from the end, and the window's first row is numbered 900 minus its last
// index.
void Table::Impl::setRecNo(int target)
{
    if (target <= 1) {
        first();
        return;
    }
    const int total = recordCount();
    if (target >= total) {
        last();
        return;
    }
    if (target > total / 2) {
        auto rows = fetch(Direction::Backward, {}, false, kWindowRows, total - target);
        std::reverse(rows.begin(), rows.end());
        const int at = int(rows.size()) - 1;
        setWindow(std::move(rows), at, target - at, false);
    } else {
        auto rows = fetch(Direction::Forward, {}, false, kWindowRows, target - 1);
        const bool atEnd = int(rows.size()) < kWindowRows;
        setWindow(std::move(rows), 0, target, atEnd);
    }
    // A read can come back empty if rows went away after the count; the last row is then used.
    if (!hasRow()) {
        last();
        return;
    }
    bof = eof = false;
}

// Reads the current row's window again, or goes to the first row.
void Table::Impl::reposition()
{
    if (hasRow()) {
        const Values row = current();
        if (auto again = rowByKey(row[0].toLongLong()))
            positionAt(*again);
        else
            positionAt(row);
    } else {
        first();
    }
}

// The key values converted to the types of the order's fields.
Values Table::Impl::keyValues(const QVariantList& values) const
{
    // Values beyond the order's fields are ignored. Fewer values make a key on the leading fields
    // only.
    Values key;
    for (int i = 0; i < values.size() && i < orderFields.size(); ++i)
        key << field_value::fromVariant((*fields)[orderFields[i]], values[i]);
    return key;
}

// --- rows for display ---

// Rows from record number `firstRecNo` continued from `known`, rows already read from
// record number `knownFirst` on: by their keys, never by counting from an end. Nothing when
// the rows asked for are too far from them.
std::optional<std::vector<Values>> Table::Impl::rowsNear(const std::vector<Values>& known, int knownFirst, int firstRecNo, int wanted)
{
    // Without known rows there is nothing to continue from.
    if (known.empty())
        return std::nullopt;
    std::vector<Values> result;
    const int knownEnd = knownFirst + int(known.size());
    // The rows asked for start inside the known rows, or at most four windows after their end.
    // Example: known rows 101 to 150 and a request of 30 from 160 skip 9 rows after row 150 and
    // read rows 160 to 189.
    if (firstRecNo >= knownFirst && firstRecNo - knownEnd < 4 * kWindowRows) {
        for (int r = firstRecNo; r < knownEnd && int(result.size()) < wanted; ++r)
            result.push_back(known[r - knownFirst]);
        if (int(result.size()) < wanted) {
            auto more = fetch(Direction::Forward, orderKey(known.back()), false,
                wanted - int(result.size()), std::max(0, firstRecNo - knownEnd));
            for (auto& row : more)
                result.push_back(std::move(row));
        }
        return result;
    }
    // The rows asked for start at most four windows before the known rows. It reads back to
    // firstRecNo, then adds the known rows and reads on after them.
    if (firstRecNo < knownFirst && knownFirst - firstRecNo < 4 * kWindowRows) {
        auto before = fetch(Direction::Backward, orderKey(known.front()), false, knownFirst - firstRecNo);
        std::reverse(before.begin(), before.end());
        for (auto& row : before)
            if (int(result.size()) < wanted)
                result.push_back(std::move(row));
        for (int r = knownFirst; r < knownEnd && int(result.size()) < wanted; ++r)
            result.push_back(known[r - knownFirst]);
        if (int(result.size()) < wanted) {
            auto more = fetch(Direction::Forward, orderKey(known.back()), false, wanted - int(result.size()));
            for (auto& row : more)
                result.push_back(std::move(row));
        }
        return result;
    }
    return std::nullopt;
}

std::vector<Values> Table::Impl::rows(int firstRecNo, int wanted)
{
    std::vector<Values> result;
    // Record numbers start at 1.
    firstRecNo = std::max(firstRecNo, 1);
    if (wanted <= 0)
        return result;
    const auto stamp = db.changeStamp();
    // The last rows read are trusted only while the filter generation and the file stamp are
    // unchanged.
    const bool cacheValid = !rowsCache.empty() && rowsGeneration == generation && rowsStamp == stamp;
    // The cursor's window, where its record number is known (a grid opened or sorted on a
    // row far down reads the rows around it).
    const bool windowValid = !stale && windowFirst && windowGeneration == generation && windowStamp == stamp;
    std::optional<std::vector<Values>> near;
    if (cacheValid)
        near = rowsNear(rowsCache, rowsFirst, firstRecNo, wanted);
    if (!near && windowValid)
        near = rowsNear(window, *windowFirst, firstRecNo, wanted);
    if (near) {
        result = std::move(*near);
    } else if (firstRecNo - 1 <= 4 * kWindowRows) {
        result = fetch(Direction::Forward, {}, false, wanted, firstRecNo - 1);
    } else {
        const int total = recordCount();
        // Past the end: nothing, and the cache is left as it was.
        if (firstRecNo > total)
            return result;
        // In the second half, it reads back from the end. Example: 1000 rows, 50 wanted from 900:
        // lastWanted is 949, 51 rows are skipped, and rows 949 to 900 are read and then reversed.
        if (firstRecNo - 1 > total / 2) {
            const int lastWanted = std::min(total, firstRecNo + wanted - 1);
            result = fetch(Direction::Backward, {}, false, lastWanted - firstRecNo + 1, total - lastWanted);
            std::reverse(result.begin(), result.end());
        } else {
            result = fetch(Direction::Forward, {}, false, wanted, firstRecNo - 1);
        }
    }
    // Kept, so the next call for nearby rows continues from here.
    rowsCache = result;
    rowsFirst = firstRecNo;
    rowsGeneration = generation;
    rowsStamp = stamp;
    return result;
}

// --- Table ---

void Table::first()
{
    d->checkOpen();
    // A pending insert or edit is posted before the cursor moves.
    if (d->state != DataSetState::Browse)
        post();
    d->first();
    d->notifyCurrent();
}

void Table::last()
{
    d->checkOpen();
    if (d->state != DataSetState::Browse)
        post();
    d->last();
    d->notifyCurrent();
}

void Table::next()
{
    moveBy(1);
}

void Table::prior()
{
    moveBy(-1);
}

int Table::moveBy(int distance)
{
    d->checkOpen();
    if (d->state != DataSetState::Browse)
        post();
    // Runs before the zero check, so even moveBy(0) applies a deferred move.
    d->ensure();
    if (distance == 0)
        return 0;
    // Listeners are told only when the current row actually changed.
    const Bookmark before = bookmark();
    int moved = 0;
    if (distance > 0) {
        moved = d->moveForward(distance);
        if (moved < distance)
            d->eof = true;
    } else {
        moved = -d->moveBackward(-distance);
        if (-moved < -distance)
            d->bof = true;
    }
    if (bookmark() != before)
        d->notifyCurrent();
    return moved;
}

bool Table::bof() const
{
    d->ensure();
    return d->bof;
}

bool Table::eof() const
{
    d->ensure();
    return d->eof;
}

bool Table::isEmpty() const
{
    d->ensure();
    // A row being inserted counts as content.
    return !d->hasRow() && d->state != DataSetState::Insert;
}

int Table::recNo() const
{
    d->checkOpen();
    // A row being inserted has no record number.
    if (d->state == DataSetState::Insert)
        return 0;
    d->ensure();
    return d->recNo();
}

void Table::setRecNo(int recNo)
{
    d->checkOpen();
    if (d->state != DataSetState::Browse)
        post();
    d->setRecNo(recNo);
    d->notifyCurrent();
}

int Table::recordCount() const
{
    d->checkOpen();
    return d->recordCount();
}

bool Table::findKey(const QVariantList& values)
{
    d->checkOpen();
    if (d->state != DataSetState::Browse)
        post();
    const Values key = d->keyValues(values);
    if (key.isEmpty())
        return false;
    // The first row of the order whose leading fields equal the key, read with its window.
    auto rows = d->fetch(Direction::Forward, key, true, kWindowRows);
    if (rows.empty())
        return false;
    const Values& found = rows.front();
    // The row found must match every key value. Blanks match only blanks, and text compares
    // without regard to case; otherwise the cursor does not move.
    for (int i = 0; i < key.size(); ++i) {
        const FieldDef& field = (*d->fields)[d->orderFields[i]];
        const QVariant& value = found[d->orderFields[i]];
        if (key[i].isNull() != value.isNull())
            return false;
        if (key[i].isNull())
            continue;
        const bool same = isTextType(field.type) ? key[i].toString().compare(value.toString(), Qt::CaseInsensitive) == 0
                                                 : QVariant::compare(key[i], value) == QPartialOrdering::Equivalent;
        if (!same)
            return false;
    }
    d->showForward(std::move(rows));
    d->notifyCurrent();
    return true;
}

void Table::findNearest(const QVariantList& values)
{
    d->checkOpen();
    if (d->state != DataSetState::Browse)
        post();
    const Values key = d->keyValues(values);
    if (key.isEmpty()) {
        d->first();
    } else {
        // When no row lies at or after the key, showForward() makes the last row current.
        d->showForward(d->fetch(Direction::Forward, key, true, kWindowRows));
    }
    d->notifyCurrent();
}

Bookmark Table::bookmark() const
{
    // The bookmark is the current row's key from column 0; with no row it is kNoBookmark.
    if (d->open)
        d->ensure();
    return d->hasRow() ? keyOf(d->current()[0]) : kNoBookmark;
}

bool Table::bookmarkValid(Bookmark bookmark) const
{
    d->checkOpen();
    return bookmark != kNoBookmark && d->rowByKey(bookmark).has_value();
}

bool Table::gotoBookmark(Bookmark bookmark)
{
    d->checkOpen();
    if (d->state != DataSetState::Browse)
        post();
    if (bookmark == kNoBookmark)
        return false;
    const auto row = d->rowByKey(bookmark);
    if (!row)
        return false;
    d->positionAt(*row);
    d->notifyCurrent();
    return true;
}

void Table::refresh()
{
    d->checkOpen();
    if (d->state != DataSetState::Browse)
        post();
    d->changed();
    // Any deferred move is applied first, so reposition() works from the intended row.
    d->ensure();
    d->reposition();
    d->notifyReset();
}

std::vector<Row> Table::rows(int firstRecNo, int count) const
{
    d->checkOpen();
    std::vector<Row> result;
    for (auto& stored : d->rows(firstRecNo, count))
        result.emplace_back(d->fields, std::move(stored));
    return result;
}

Row Table::currentRow() const
{
    if (d->open)
        d->ensure();
    // While editing, the buffer is returned rather than the stored row.
    if (d->state == DataSetState::Insert || d->state == DataSetState::Edit)
        return Row(d->fields, d->buffer);
    // With no current row, a row of blank values sized to the fields is returned.
    return d->hasRow() ? Row(d->fields, d->current()) : Row(d->fields, Values(d->fields->size()));
}

bool Table::changedElsewhere()
{
    d->checkOpen();
    // Only the first part of the change stamp is compared. Each change is reported once, because
    // the value seen is recorded.
    const qint64 version = d->db.changeStamp().first;
    if (version == d->seenDataVersion)
        return false;
    d->seenDataVersion = version;
    return true;
}

} // namespace kivo::kdb
