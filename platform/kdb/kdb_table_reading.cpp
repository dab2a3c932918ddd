// The rows the order and filter show: read beyond a row in either direction (an index seek,
// not a walk from the first row), read by key, and counted (the record count, and the rows
// before a row for its record number).

#include "platform/kdb/kdb_table.h"

#include "platform/kdb/kdb_table_internal.h"

#include <algorithm>
#include <optional>

namespace kivo::kdb {

Values Table::Impl::orderKey(const Values& row) const
{
    Values key;
    for (int field : orderFields)
        key << row[field];
    return key;
}

Values Table::Impl::readRow(const Statement& statement) const
{
    Values row;
    row.reserve(fields->size());
    for (int i = 0; i < fields->size(); ++i)
        row << statement.column(i);
    return row;
}

QString Table::Impl::selectSql(const QString& what, const QString& where, Direction direction, bool limited) const
{
    QString sql = QStringLiteral("SELECT %1 FROM data WHERE (%2) AND (%3) ORDER BY %4")
                      .arg(what, filterSql, where, cursor_query::orderBy(orderColumns, direction));
    if (limited)
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
    return sql;
}

// Up to `limit` rows the filter shows beyond `key` in `direction`, after skipping `skip`
// of them; in the order of the direction.
std::vector<Values> Table::Impl::fetch(Direction direction, const Values& key, bool inclusive, int limit, int skip)
{
    if (recordFiltering() && recordKeys && orderFields.size() == 1 && (key.isEmpty() || !key[0].isNull()))
        return fetchByKeys(direction, key, inclusive, limit, skip);
    if (ordering())
        return fetchInOrder(direction, key, inclusive, limit, skip);
    std::vector<Values> rows;
    const QList<cursor_query::Part> parts = cursor_query::beyond(orderColumns, orderNullable, key, direction, inclusive);
    for (const cursor_query::Part& part : parts) {
        if (int(rows.size()) >= limit)
            break;
        if (recordFiltering()) {
            // The keys in order first (from the index alone where it holds the conditions'
            // fields), then the whole row of each one the record filter accepts, while the
            // first statement still reads: both see the file as it was at its first step.
            Statement select = db.prepare(selectSql(QStringLiteral("\"UNIQUE\""), part.where, direction, false));
            select.bind(filterParameters + part.parameters);
            Statement whole = db.prepare(QStringLiteral("SELECT %1 FROM data WHERE \"UNIQUE\" = ?").arg(selectList));
            while (int(rows.size()) < limit && select.step()) {
                const Bookmark key = select.columnInteger(0);
                if (!acceptsKey(key))
                    continue;
                if (skip > 0) {
                    --skip;
                    continue;
                }
                whole.reset();
                whole.bindAt(1, qlonglong(key));
                if (whole.step())
                    rows.push_back(readRow(whole));
            }
            continue;
        }
        const int before = int(rows.size());
        {
            Statement select = db.prepare(selectSql(selectList, part.where, direction, true));
            select.bind(filterParameters + part.parameters);
            select.bindAt(int(filterParameters.size() + part.parameters.size()) + 1, limit - int(rows.size()));
            select.bindAt(int(filterParameters.size() + part.parameters.size()) + 2, skip);
            while (select.step())
                rows.push_back(readRow(select));
        }
        if (int(rows.size()) > before)
            skip = 0;
        else if (skip > 0 && &part != &parts.back())
            skip = std::max(0, skip - countPart(part));
    }
    return rows;
}

int Table::Impl::countPart(const cursor_query::Part& part)
{
    const bool whole = part.where == u"1" && part.parameters.isEmpty();
    if (whole && ordering() && keysInOrderHeld(db.changeStamp()))
        return int(orderedKeys.keys.size());
    if (recordFiltering() && whole) {
        if (const std::vector<Bookmark>* shown = recordKeysShown())
            return int(shown->size());
        int counted = 0;
        for (Bookmark key : keysOfConditions(db.changeStamp()))
            if (acceptsKey(key))
                ++counted;
        return counted;
    }
    if (recordFiltering()) {
        Statement select = db.prepare(QStringLiteral("SELECT \"UNIQUE\" FROM data WHERE (%1) AND (%2)").arg(filterSql, part.where));
        select.bind(filterParameters + part.parameters);
        int counted = 0;
        while (select.step())
            if (acceptsKey(select.columnInteger(0)))
                ++counted;
        return counted;
    }
    // Without conditions SQLite counts the rows of its smallest index, much faster.
    QStringList conditions;
    for (const QString& condition : {filterSql, part.where})
        if (condition != u"1")
            conditions << u'(' + condition + u')';
    const QString where = conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    Statement select = db.prepare(QStringLiteral("SELECT count(*) FROM data") + where);
    select.bind(filterParameters + part.parameters);
    return select.step() ? int(select.columnInteger(0)) : 0;
}

int Table::Impl::recordCount()
{
    const auto stamp = db.changeStamp();
    if (!count || stamp != countStamp) {
        count = countPart({QStringLiteral("1"), {}});
        countStamp = stamp;
    }
    return *count;
}

// Whether a row of order values `key` (without nulls) lies past the middle of the shown
// rows, told by where it falls among a few rows spread over the keys (read by their keys,
// each one seek): counting the rows on the far side would then read more of the index.
bool Table::Impl::nearerTheEnd(const Values& key)
{
    constexpr int kSamples = 64;
    // (Each end its own query: SQLite seeks min and max alone, but reads every row for both.)
    Statement span = db.prepare(QStringLiteral("SELECT (SELECT min(\"UNIQUE\") FROM data), (SELECT max(\"UNIQUE\") FROM data)"));
    if (!span.step() || span.column(0).isNull())
        return false;
    const qint64 low = span.columnInteger(0);
    const qint64 high = span.columnInteger(1);
    QStringList keys;
    for (int i = 0; i < kSamples; ++i)
        keys << QString::number(low + qint64(double(high - low) * i / (kSamples - 1)));
    QStringList marks;
    for (int i = 0; i < key.size(); ++i)
        marks << QStringLiteral("?");
    Statement sample = db.prepare(QStringLiteral("SELECT count(*), total((%1) >= (%2)) FROM data WHERE \"UNIQUE\" IN (%3) AND (%4)")
                                      .arg(QStringList(orderColumns.mid(0, key.size())).join(u", "), marks.join(u", "),
                                          keys.join(u", "), filterSql));
    sample.bind(key + filterParameters);
    if (!sample.step())
        return false;
    const qint64 sampled = sample.columnInteger(0);
    const qint64 fromIt = qint64(sample.column(1).toDouble());
    return sampled > 0 && 2 * fromIt < sampled;
}

// The number of shown rows before `row` in the order.
int Table::Impl::countBefore(const Values& row)
{
    if (recordFiltering() && recordKeys && orderFields.size() == 1) {
        // The primary order under keys: the shown rows of smaller key, counted in memory.
        const Bookmark before = keyOf(row[0]);
        if (const std::vector<Bookmark>* shown = recordKeysShown())
            return int(std::lower_bound(shown->begin(), shown->end(), before) - shown->begin());
        int counted = 0;
        for (Bookmark key : keysOfConditions(db.changeStamp()))
            if (key < before && recordKeys->contains(key))
                ++counted;
        return counted;
    }
    if (ordering()) {
        KeyList& list = keysInOrder(db.changeStamp());
        if (const std::optional<int> position = list.positionOf(keyOf(row[0])))
            return *position;
    }
    const Values key = orderKey(row);
    if (!recordFiltering() && std::none_of(key.begin(), key.end(), [](const QVariant& value) { return value.isNull(); })) {
        // Without nulls in the key (and without a record filter, which reads each row): for
        // each order column, the rows equal to the row's values in the columns before it
        // and below its value in that one, or blank there (nulls come first): each one
        // range of the index, counted without a test of each row. A row nearer the end is
        // counted from there alike: the rows equal before and above in each column (the
        // last one, the key, from the row itself on; blanks lie before), taken from the
        // count. (One row-value range would test every row it counts.)
        const bool fromTheEnd = nearerTheEnd(key);
        int counted = 0;
        QString prefix;
        Values prefixValues;
        for (int i = 0; i < orderColumns.size(); ++i) {
            if (fromTheEnd) {
                const bool last = i == orderColumns.size() - 1;
                counted += countPart({prefix + orderColumns[i] + (last ? QStringLiteral(" >= ?") : QStringLiteral(" > ?")),
                    prefixValues + Values{key[i]}});
            } else {
                counted += countPart({prefix + orderColumns[i] + QStringLiteral(" < ?"), prefixValues + Values{key[i]}});
                if (orderNullable.value(i))
                    counted += countPart({prefix + orderColumns[i] + QStringLiteral(" IS NULL"), prefixValues});
            }
            prefix += orderColumns[i] + QStringLiteral(" = ? AND ");
            prefixValues << key[i];
        }
        return fromTheEnd ? std::max(0, recordCount() - counted) : counted;
    }
    int counted = 0;
    for (const cursor_query::Part& part : cursor_query::beyond(orderColumns, orderNullable, key, Direction::Backward, false))
        counted += countPart(part);
    return counted;
}

std::optional<Values> Table::Impl::rowByKey(Bookmark key)
{
    Statement select = db.prepare(QStringLiteral("SELECT %1 FROM data WHERE (%2) AND \"UNIQUE\" = ?").arg(selectList, filterSql));
    select.bind(filterParameters);
    select.bindAt(int(filterParameters.size()) + 1, qlonglong(key));
    if (!select.step())
        return std::nullopt;
    Values row = readRow(select);
    if (!accepted(row))
        return std::nullopt;
    return row;
}

} // namespace kivo::kdb
