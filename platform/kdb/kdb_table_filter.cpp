// Filters: the conditions become SQL with bound parameters (each field checked against the
// table, each value converted to the field's type; no text of a file or a row becomes SQL),
// and the record filter. The keys kept for them: the keys of the rows the conditions show,
// every key a scan handed over, and, for conditions in a secondary order that its index
// cannot seek alone, the shown rows' keys in that order; and the rows read through them.

#include "platform/kdb/kdb_table.h"

#include "platform/kdb/field_value.h"
#include "platform/kdb/kdb_table_internal.h"
#include "platform/kdb/table_file.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace kivo::kdb {

namespace {

// Conditions in a secondary order that show fewer rows than one in this many of the key span
// are read in order by SQLite; more, by reading the order's whole index.
constexpr qint64 kOrderedByIndexShare = 32;

} // namespace

void Table::Impl::compileFilter()
{
    const QString before = filterSql;
    compileConditions();
    // Statements of another filter are not asked for again soon.
    if (filterSql != before)
        db.clearStatements();
}

void Table::Impl::compileConditions()
{
    filterSql = QStringLiteral("1");
    filterParameters.clear();
    if (!filtered || filter.isEmpty())
        return;
    QStringList conditions;
    for (const Condition& condition : filter) {
        const int at = requireField(condition.field);
        const QVariant value = field_value::fromVariant((*fields)[at], condition.value);
        const QString column = table_file::quoted((*fields)[at].name);
        if (value.isNull()) {
            // Only equality can meet a blank, as the user means it: "is blank".
            conditions << column + (condition.op == CompareOp::Equal ? QStringLiteral(" IS NULL") : QStringLiteral(" IS NOT NULL AND 0"));
            continue;
        }
        conditions << column + u' ' + compareOpText(condition.op) + QStringLiteral(" ?");
        filterParameters << value;
    }
    filterSql = conditions.join(QStringLiteral(" AND "));
}

const std::vector<Bookmark>& Table::Impl::keysOfConditions(const std::pair<qint64, qint64>& stamp)
{
    if (conditionKeysRead && conditionKeysStamp == stamp && conditionKeysSql == filterSql
        && conditionKeysParameters == filterParameters)
        return conditionKeys;
    if (everyKey.holds(stamp, filterSql, filterParameters))
        return everyKey.keys;
    conditionKeys.clear();
    conditionKeysRead = false;
    Statement select = db.prepare(QStringLiteral("SELECT \"UNIQUE\" FROM data WHERE (%1)").arg(filterSql));
    select.bind(filterParameters);
    while (select.step())
        conditionKeys.push_back(select.columnInteger(0));
    conditionKeysRead = true;
    conditionKeysStamp = stamp;
    conditionKeysSql = filterSql;
    conditionKeysParameters = filterParameters;
    return conditionKeys;
}

// After a rollback the file's stamp does not tell that rows went away; a new file has its
// own.
void Table::Impl::forgetConditionKeys()
{
    conditionKeysRead = false;
    std::vector<Bookmark>().swap(conditionKeys);
    everyKey.forget();
    orderedKeys.forget();
    recordKeysAt.reset();
}

// --- conditions in a secondary order: the ordered keys ---

// Conditions in a secondary order that its index cannot seek alone (a condition on another
// field than the order's first): SQLite would find them by another index or row by row and
// sort them for every page.
bool Table::Impl::ordering() const
{
    if (!filtered || recordFiltering() || filterSql == u"1" || orderFields.size() < 2)
        return false;
    const QString& first = (*fields)[orderFields[0]].name;
    return std::any_of(filter.begin(), filter.end(),
        [&](const Condition& condition) { return condition.field.compare(first, Qt::CaseInsensitive) != 0; });
}

KeyList& Table::Impl::keysInOrder(const std::pair<qint64, qint64>& stamp)
{
    if (orderedColumns == orderColumns && orderedKeys.holds(stamp, filterSql, filterParameters))
        return orderedKeys;
    // The conditions' keys first (from an index of their fields where there is one).
    std::vector<Bookmark> keys;
    {
        Statement select = db.prepare(QStringLiteral("SELECT \"UNIQUE\" FROM data WHERE (%1)").arg(filterSql));
        select.bind(filterParameters);
        while (select.step())
            keys.push_back(select.columnInteger(0));
    }
    Statement span = db.prepare(QStringLiteral(
        "SELECT (SELECT max(\"UNIQUE\") FROM data) - (SELECT min(\"UNIQUE\") FROM data)"));
    const qint64 keySpan = span.step() ? span.columnInteger(0) : 0;
    const QString order = cursor_query::orderBy(orderColumns, Direction::Forward);
    if (qint64(keys.size()) * kOrderedByIndexShare < keySpan) {
        // Few: read in order by SQLite (a row read and a sort of so few costs less than
        // reading the order's whole index).
        keys.clear();
        Statement select = db.prepare(QStringLiteral("SELECT \"UNIQUE\" FROM data WHERE (%1) ORDER BY %2").arg(filterSql, order));
        select.bind(filterParameters);
        while (select.step())
            keys.push_back(select.columnInteger(0));
    } else {
        // Many: the order's index read whole, its keys kept where the conditions hold (two
        // reads of indexes, no row read and no sort).
        const KeySet shown(std::move(keys));
        keys.clear();
        keys.reserve(shown.keys().size());
        Statement select = db.prepare(QStringLiteral("SELECT \"UNIQUE\" FROM data ORDER BY %1").arg(order));
        while (select.step()) {
            const Bookmark key = select.columnInteger(0);
            if (shown.contains(key))
                keys.push_back(key);
        }
    }
    orderedKeys.take(std::move(keys), stamp, filterSql, filterParameters);
    orderedColumns = orderColumns;
    return orderedKeys;
}

bool Table::Impl::keysInOrderHeld(const std::pair<qint64, qint64>& stamp) const
{
    return orderedColumns == orderColumns && orderedKeys.holds(stamp, filterSql, filterParameters);
}

// Where the rows beyond `key` in `direction` begin in the ordered keys (the rows beyond a
// key in the order are a run at one end of them): found by halving, each step asking
// SQLite whether one row lies beyond, so that values compare as they do everywhere else.
qint64 Table::Impl::positionBeyond(const std::vector<Bookmark>& keys, Direction direction, const Values& key, bool inclusive)
{
    QStringList conditions;
    Values parameters;
    for (const cursor_query::Part& part : cursor_query::beyond(orderColumns, orderNullable, key, direction, inclusive)) {
        conditions << u'(' + part.where + u')';
        parameters += part.parameters;
    }
    Statement test = db.prepare(QStringLiteral("SELECT 1 FROM data WHERE \"UNIQUE\" = ? AND (%1)").arg(conditions.join(QStringLiteral(" OR "))));
    auto isBeyond = [&](qint64 at) {
        test.reset();
        test.bindAt(1, qlonglong(keys[std::size_t(at)]));
        for (int i = 0; i < parameters.size(); ++i)
            test.bindAt(i + 2, parameters[i]);
        return test.step();
    };
    // Forward: the first position beyond (the run is at the end); backward: the last one.
    const bool forward = direction == Direction::Forward;
    qint64 low = 0;
    qint64 high = qint64(keys.size());
    while (low < high) {
        const qint64 middle = low + (high - low) / 2;
        if (isBeyond(middle) == forward)
            high = middle;
        else
            low = middle + 1;
    }
    return forward ? low : low - 1;
}

// fetch() from the ordered keys.
std::vector<Values> Table::Impl::fetchInOrder(Direction direction, const Values& key, bool inclusive, int limit, int skip)
{
    KeyList& list = keysInOrder(db.changeStamp());
    const qint64 size = qint64(list.keys.size());
    const bool forward = direction == Direction::Forward;
    qint64 at = forward ? 0 : size - 1;
    if (!key.isEmpty()) {
        // A row among them by its place; values alone (a seek) or a row they do not show
        // by halving.
        std::optional<int> position;
        if (key.size() == orderFields.size() && !key.back().isNull())
            position = list.positionOf(keyOf(key.back()));
        if (position)
            at = *position + (inclusive ? 0 : forward ? 1 : -1);
        else
            at = positionBeyond(list.keys, direction, key, inclusive);
    }
    at += forward ? skip : -qint64(skip);
    std::vector<Values> rows;
    Statement whole = db.prepare(QStringLiteral("SELECT %1 FROM data WHERE \"UNIQUE\" = ?").arg(selectList));
    for (; at >= 0 && at < size && int(rows.size()) < limit; at += forward ? 1 : -1) {
        whole.reset();
        whole.bindAt(1, qlonglong(list.keys[std::size_t(at)]));
        if (whole.step())
            rows.push_back(readRow(whole));
    }
    return rows;
}

// --- the record filter given as keys ---

// The record filter's keys, ascending, when they are exactly the rows shown: every one a
// row of the file as it stands, and no conditions.
const std::vector<Bookmark>* Table::Impl::recordKeysShown()
{
    if (!recordKeys || !recordKeysAt || filterSql != u"1" || !filterParameters.isEmpty()
        || db.changeStamp() != *recordKeysAt)
        return nullptr;
    return &recordKeys->keys();
}

// fetch() in the primary order under a record filter given as keys: the accepted keys
// beyond `key`, each row read by its key (the rows the filter shows may lie far apart).
std::vector<Values> Table::Impl::fetchByKeys(Direction direction, const Values& key, bool inclusive, int limit, int skip)
{
    std::vector<Values> rows;
    const std::vector<Bookmark>& keys = recordKeys->keys();
    Statement select = db.prepare(QStringLiteral("SELECT %1 FROM data WHERE (%2) AND \"UNIQUE\" = ?").arg(selectList, filterSql));
    auto take = [&](Bookmark candidate) {
        select.reset();
        select.bind(filterParameters);
        select.bindAt(int(filterParameters.size()) + 1, qlonglong(candidate));
        if (!select.step())
            return;
        Values row = readRow(select);
        if (skip > 0)
            --skip;
        else
            rows.push_back(std::move(row));
    };
    if (direction == Direction::Forward) {
        auto it = keys.begin();
        if (!key.isEmpty()) {
            const Bookmark from = keyOf(key[0]);
            it = inclusive ? std::lower_bound(keys.begin(), keys.end(), from) : std::upper_bound(keys.begin(), keys.end(), from);
        }
        for (; it != keys.end() && int(rows.size()) < limit; ++it)
            take(*it);
    } else {
        auto it = keys.end();
        if (!key.isEmpty()) {
            const Bookmark from = keyOf(key[0]);
            it = inclusive ? std::upper_bound(keys.begin(), keys.end(), from) : std::lower_bound(keys.begin(), keys.end(), from);
        }
        while (it != keys.begin() && int(rows.size()) < limit)
            take(*--it);
    }
    return rows;
}

// --- Table ---

void Table::setFilter(const Filter& filter)
{
    d->checkOpen();
    // Every field and value is checked now, whether filtering is on or not.
    for (const Condition& condition : filter)
        field_value::fromVariant((*d->fields)[d->requireField(condition.field)], condition.value);
    if (d->state != DataSetState::Browse)
        post();
    d->filter = filter;
    d->compileFilter();
    d->changed();
    if (d->filtered) {
        d->showFirstLater();
        d->notifyReset();
    }
}

Filter Table::filter() const { return d->filter; }

void Table::setFiltered(bool on)
{
    d->checkOpen();
    if (on == d->filtered)
        return;
    if (d->state != DataSetState::Browse)
        post();
    d->filtered = on;
    d->compileFilter();
    d->changed();
    d->showFirstLater();
    d->notifyReset();
}

bool Table::filtered() const { return d->filtered; }

void Table::setRecordFilter(std::function<bool(Bookmark key)> accept)
{
    d->recordKeys.reset();
    d->recordKeysAt.reset();
    d->recordFilter = std::move(accept);
    d->changed();
}

void Table::setRecordKeys(std::vector<Bookmark> keys)
{
    auto set = std::make_shared<const KeySet>(std::move(keys));
    d->recordKeys = set;
    d->recordKeysAt.reset();
    d->recordFilter = [set](Bookmark key) { return set->contains(key); };
    d->changed();
}

void Table::setRecordKeys(std::vector<Bookmark> keys, const FileVersion& rowsAt)
{
    setRecordKeys(std::move(keys));
    // Rows of a transaction not yet committed may yet go away.
    if (!d->db.inTransaction())
        d->recordKeysAt = rowsAt;
}

void Table::refilter()
{
    refresh();
}

FileVersion Table::fileVersion()
{
    d->checkOpen();
    return d->db.changeStamp();
}

bool Table::takeEveryKey(std::vector<Bookmark> keys, const FileVersion& version)
{
    d->checkOpen();
    if (d->db.changeStamp() != version || d->db.inTransaction())
        return false;
    d->everyKey.take(std::move(keys), version, QStringLiteral("1"), {});
    return true;
}

} // namespace kivo::kdb
