#include "platform/kdb/kdb_table.h"

#include "platform/kdb/cursor_query.h"
#include "platform/kdb/field_value.h"
#include "platform/kdb/sqlite_connection.h"
#include "platform/kdb/table_file.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <thread>

namespace kivo::kdb {

using cursor_query::Direction;
using Values = QVariantList;

namespace {

// Rows read at a time around the current one; a grid page is about this size.
constexpr int kWindowRows = 50;
// Conditions in a secondary order that show fewer rows than one in this many of the key span
// are read in order by SQLite; more, by reading the order's whole index.
constexpr qint64 kOrderedByIndexShare = 32;

const QVariant& nullValue()
{
    static const QVariant null;
    return null;
}

[[noreturn]] void notEditing(const QString& path)
{
    throw DatabaseError(DatabaseError::Kind::NotEditing,
        QStringLiteral("Table \"%1\" is not in edit or insert mode").arg(path));
}

// Whether this process may change the file at `path` and make files beside it (as the
// effective user, which is what the opening will be).
bool mayChangeFile(const QString& path)
{
    const QFileInfo info(path);
    const QByteArray file = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    return ::faccessat(AT_FDCWD, file.constData(), W_OK, AT_EACCESS) == 0
        && ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

// A row's "UNIQUE" (read as an integer, without a conversion when it is stored as one).
Bookmark keyOf(const QVariant& unique)
{
    return unique.typeId() == QMetaType::LongLong ? *static_cast<const qlonglong*>(unique.constData()) : unique.toLongLong();
}

int characters(const QString& text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    return count;
}

} // namespace

// A record filter given as the keys it accepts: a bit for each key over their range when the
// range is compact (counters), else a search in the sorted keys.
class KeySet {
public:
    explicit KeySet(std::vector<Bookmark> keys) : keys_(std::move(keys))
    {
        std::sort(keys_.begin(), keys_.end());
        keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
        if (keys_.empty())
            return;
        const auto range = static_cast<unsigned long long>(keys_.back()) - static_cast<unsigned long long>(keys_.front());
        if (range >= kCompactRange && range / 64 >= keys_.size())
            return;
        base_ = keys_.front();
        bits_.assign(std::size_t(range / 64 + 1), 0);
        for (Bookmark key : keys_) {
            const auto at = static_cast<unsigned long long>(key) - static_cast<unsigned long long>(base_);
            bits_[at / 64] |= quint64(1) << (at % 64);
        }
    }

    bool contains(Bookmark key) const
    {
        if (bits_.empty())
            return std::binary_search(keys_.begin(), keys_.end(), key);
        if (key < base_)
            return false;
        const auto at = static_cast<unsigned long long>(key) - static_cast<unsigned long long>(base_);
        return at / 64 < bits_.size() && (bits_[at / 64] >> (at % 64) & 1) != 0;
    }

    const std::vector<Bookmark>& keys() const { return keys_; }

private:
    // Ranges below this always get bits (at most 2 MiB of them).
    static constexpr unsigned long long kCompactRange = 1ull << 24;

    std::vector<Bookmark> keys_;
    Bookmark base_ = 0;
    std::vector<quint64> bits_;
};

// Keys read for a filter and kept while the file, the conditions (and what else the reader
// names) stay as they were when they were read.
struct KeyList {
    std::vector<Bookmark> keys;
    bool read = false;
    std::pair<qint64, qint64> stamp;
    QString sql;
    Values parameters;
    // key -> position in keys, sorted by key; made when first asked for.
    std::vector<std::pair<Bookmark, int>> positions;

    bool holds(const std::pair<qint64, qint64>& atStamp, const QString& filterSql, const Values& filterParameters) const
    {
        return read && stamp == atStamp && sql == filterSql && parameters == filterParameters;
    }

    void take(std::vector<Bookmark> readKeys, const std::pair<qint64, qint64>& atStamp, const QString& filterSql,
        const Values& filterParameters)
    {
        keys = std::move(readKeys);
        std::vector<std::pair<Bookmark, int>>().swap(positions);
        read = true;
        stamp = atStamp;
        sql = filterSql;
        parameters = filterParameters;
    }

    void forget()
    {
        read = false;
        std::vector<Bookmark>().swap(keys);
        std::vector<std::pair<Bookmark, int>>().swap(positions);
    }

    std::optional<int> positionOf(Bookmark key)
    {
        if (positions.empty() && !keys.empty()) {
            positions.reserve(keys.size());
            for (int i = 0; i < int(keys.size()); ++i)
                positions.emplace_back(keys[std::size_t(i)], i);
            std::sort(positions.begin(), positions.end());
        }
        const auto it = std::lower_bound(positions.begin(), positions.end(), std::pair<Bookmark, int>(key, -1));
        if (it == positions.end() || it->first != key)
            return std::nullopt;
        return it->second;
    }
};

struct Table::Impl {
    explicit Impl(Table* owner) : q(owner) {}

    Table* q;
    SqliteConnection db;
    QString path;
    bool open = false;
    bool readOnly = false;
    std::thread::id thread;
    std::shared_ptr<QList<FieldDef>> fields = std::make_shared<QList<FieldDef>>();
    QList<IndexDef> indexes;
    QString selectList;

    // The order: the index's fields, then "UNIQUE".
    QString indexName;
    QList<int> orderFields{0};
    QStringList orderColumns;
    QList<bool> orderNullable;

    // Filtering.
    Filter filter;
    bool filtered = false;
    std::function<bool(Bookmark)> recordFilter;
    std::shared_ptr<const KeySet> recordKeys; // the record filter's keys, when given as keys
    // The file's version at which every one of them was a row of the table, when known.
    std::optional<std::pair<qint64, qint64>> recordKeysAt;
    QString filterSql = QStringLiteral("1");
    Values filterParameters;

    // The cursor: a window of rows in order, the current one at `pos`.
    std::vector<Values> window;
    int pos = -1;
    std::optional<int> windowFirst; // record number of window[0], when known
    bool windowAtEnd = false;       // window.back() is the last row
    quint64 windowGeneration = 0;   // the generation and file stamp the window was read at
    std::pair<qint64, qint64> windowStamp;
    bool bof = true;
    bool eof = true;
    bool stale = false; // the window is read when first needed (after open, a filter, a post)
    std::optional<Values> staleAt; // the row it is then read around (the row posted last)

    // The record count, kept until the file or the filter changes.
    std::optional<int> count;
    // The keys of the rows the conditions show (in no order), read when a record filter is first
    // counted and kept until the file or the conditions change: counting under another record
    // filter (What's on Now turned on again, or a minute later) reads nothing.
    std::vector<Bookmark> conditionKeys;
    bool conditionKeysRead = false;
    QString conditionKeysSql;
    Values conditionKeysParameters;
    std::pair<qint64, qint64> conditionKeysStamp;
    // Every key of the table, read by another connection (the window's background scan) while
    // the file stood as this connection last saw it: the conditions' keys when there are none.
    KeyList everyKey;
    // Conditions in a secondary order (a frequency range sorted by station): the keys of the
    // rows they show in that order, read once, so that counting, record numbers and pages
    // need no search and no sort of the range each time; kept until the file, the conditions
    // or the order change.
    KeyList orderedKeys;
    QStringList orderedColumns;
    std::pair<qint64, qint64> countStamp;
    quint64 generation = 0; // order, filter or rows changed by this table

    // The rows() cache: rows from record number rowsFirst.
    std::vector<Values> rowsCache;
    int rowsFirst = 0;
    quint64 rowsGeneration = 0;
    std::pair<qint64, qint64> rowsStamp;

    // Editing.
    DataSetState state = DataSetState::Inactive;
    Values buffer;
    Values editOriginal; // the row as it was when editing began
    qint64 seenDataVersion = 0; // the other connections' commits seen by changedElsewhere()
    std::function<void(Table&)> beforePost;
    std::function<void(Table&)> afterPost;

    int disabled = 0;
    bool resetPending = false;

    // --- checks and notifications ---

    void checkOpen() const
    {
        if (!open)
            throw DatabaseError(DatabaseError::Kind::Failed, QStringLiteral("The table is not open"));
        if (std::this_thread::get_id() != thread)
            throw DatabaseError(DatabaseError::Kind::Failed,
                QStringLiteral("Table \"%1\" is used by a thread that did not open it").arg(path));
    }

    void checkWritable() const
    {
        checkOpen();
        if (readOnly)
            throw DatabaseError(DatabaseError::Kind::ReadOnly,
                QStringLiteral("Cannot modify a read-only table (\"%1\")").arg(path));
    }

    void notifyCurrent()
    {
        if (disabled)
            resetPending = true;
        else
            emit q->currentChanged();
    }

    void notifyReset()
    {
        if (disabled) {
            resetPending = true;
            return;
        }
        emit q->dataReset();
        emit q->currentChanged();
    }

    void setState(DataSetState next)
    {
        if (state == next)
            return;
        state = next;
        emit q->stateChanged(next);
    }

    int fieldIndex(const QString& name) const
    {
        for (int i = 0; i < fields->size(); ++i)
            if ((*fields)[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    int requireField(const QString& name) const
    {
        const int at = fieldIndex(name);
        if (at < 0)
            throw DatabaseError(DatabaseError::Kind::FieldNotFound,
                QStringLiteral("Field '%1' not found in table \"%2\"").arg(name, path));
        return at;
    }

    int findIndex(const QString& name) const
    {
        for (int i = 0; i < indexes.size(); ++i)
            if (indexes[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    // --- order and filter ---

    void setOrder(const QString& name)
    {
        orderFields.clear();
        if (!name.isEmpty()) {
            const IndexDef& index = indexes[findIndex(name)];
            for (const QString& field : index.fields)
                orderFields << fieldIndex(field);
        }
        orderFields << 0;
        orderColumns.clear();
        orderNullable.clear();
        for (int field : orderFields) {
            orderColumns << table_file::quoted((*fields)[field].name);
            orderNullable << (field != 0);
        }
        indexName = name.isEmpty() ? QString() : indexes[findIndex(name)].name;
        ++generation;
    }

    void compileFilter()
    {
        const QString before = filterSql;
        compileConditions();
        // Statements of another filter are not asked for again soon.
        if (filterSql != before)
            db.clearStatements();
    }

    void compileConditions()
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

    bool recordFiltering() const { return filtered && recordFilter; }

    bool accepted(const Values& row) const
    {
        return !recordFiltering() || acceptsKey(keyOf(row[0]));
    }

    Values orderKey(const Values& row) const
    {
        Values key;
        for (int field : orderFields)
            key << row[field];
        return key;
    }

    // --- reading ---

    Values readRow(const Statement& statement) const
    {
        Values row;
        row.reserve(fields->size());
        for (int i = 0; i < fields->size(); ++i)
            row << statement.column(i);
        return row;
    }

    QString selectSql(const QString& what, const QString& where, Direction direction, bool limited) const
    {
        QString sql = QStringLiteral("SELECT %1 FROM data WHERE (%2) AND (%3) ORDER BY %4")
                          .arg(what, filterSql, where, cursor_query::orderBy(orderColumns, direction));
        if (limited)
            sql += QStringLiteral(" LIMIT ? OFFSET ?");
        return sql;
    }

    // Up to `limit` rows the filter shows beyond `key` in `direction`, after skipping `skip`
    // of them; in the order of the direction.
    std::vector<Values> fetch(Direction direction, const Values& key, bool inclusive, int limit, int skip = 0)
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

    const std::vector<Bookmark>& keysOfConditions(const std::pair<qint64, qint64>& stamp)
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
    void forgetConditionKeys()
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
    bool ordering() const
    {
        if (!filtered || recordFiltering() || filterSql == u"1" || orderFields.size() < 2)
            return false;
        const QString& first = (*fields)[orderFields[0]].name;
        return std::any_of(filter.begin(), filter.end(),
            [&](const Condition& condition) { return condition.field.compare(first, Qt::CaseInsensitive) != 0; });
    }

    KeyList& keysInOrder(const std::pair<qint64, qint64>& stamp)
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

    bool keysInOrderHeld(const std::pair<qint64, qint64>& stamp) const
    {
        return orderedColumns == orderColumns && orderedKeys.holds(stamp, filterSql, filterParameters);
    }

    // Where the rows beyond `key` in `direction` begin in the ordered keys (the rows beyond a
    // key in the order are a run at one end of them): found by halving, each step asking
    // SQLite whether one row lies beyond, so that values compare as they do everywhere else.
    qint64 positionBeyond(const std::vector<Bookmark>& keys, Direction direction, const Values& key, bool inclusive)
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
    std::vector<Values> fetchInOrder(Direction direction, const Values& key, bool inclusive, int limit, int skip)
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

    // The record filter's keys, ascending, when they are exactly the rows shown: every one a
    // row of the file as it stands, and no conditions.
    const std::vector<Bookmark>* recordKeysShown()
    {
        if (!recordKeys || !recordKeysAt || filterSql != u"1" || !filterParameters.isEmpty()
            || db.changeStamp() != *recordKeysAt)
            return nullptr;
        return &recordKeys->keys();
    }

    bool acceptsKey(Bookmark key) const
    {
        return recordKeys ? recordKeys->contains(key) : recordFilter(key);
    }

    // fetch() in the primary order under a record filter given as keys: the accepted keys
    // beyond `key`, each row read by its key (the rows the filter shows may lie far apart).
    std::vector<Values> fetchByKeys(Direction direction, const Values& key, bool inclusive, int limit, int skip)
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

    int countPart(const cursor_query::Part& part)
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

    int recordCount()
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
    bool nearerTheEnd(const Values& key)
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
    int countBefore(const Values& row)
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

    std::optional<Values> rowByKey(Bookmark key)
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

    // --- moving ---

    bool hasRow() const { return pos >= 0 && pos < int(window.size()); }
    const Values& current() const { return window[pos]; }

    void setWindow(std::vector<Values> rows, int at, std::optional<int> first, bool atEnd)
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

    void ensure()
    {
        if (!stale)
            return;
        if (staleAt) {
            const Values row = *staleAt;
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
    void showLater(const Values& row)
    {
        stale = true;
        staleAt = row;
    }

    // The first row becomes the current one when next needed.
    void showFirstLater()
    {
        stale = true;
        staleAt.reset();
    }

    void first()
    {
        stale = false;
        staleAt.reset();
        auto rows = fetch(Direction::Forward, {}, false, kWindowRows);
        const bool atEnd = int(rows.size()) < kWindowRows;
        setWindow(std::move(rows), 0, 1, atEnd);
        bof = true;
        eof = !hasRow();
    }

    void last()
    {
        stale = false;
        staleAt.reset();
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
    void positionAt(const Values& row)
    {
        showForward(fetch(Direction::Forward, orderKey(row), true, kWindowRows));
    }

    // Rows read forward from some row become the window, their first row the current one;
    // no rows: the last row of the table is.
    void showForward(std::vector<Values> rows)
    {
        if (rows.empty()) {
            last();
            return;
        }
        const bool atEnd = int(rows.size()) < kWindowRows;
        setWindow(std::move(rows), 0, std::nullopt, atEnd);
        bof = eof = false;
    }

    int moveForward(int distance)
    {
        if (!hasRow()) {
            eof = true;
            return 0;
        }
        bof = false;
        const int inWindow = int(window.size()) - 1 - pos;
        if (distance <= inWindow) {
            pos += distance;
            eof = false;
            return distance;
        }
        if (windowAtEnd) {
            pos = int(window.size()) - 1;
            return inWindow;
        }
        {
            auto rows = fetch(Direction::Forward, orderKey(window.back()), false, kWindowRows, distance - inWindow - 1);
            if (!rows.empty()) {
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

    int moveBackward(int distance)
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
        if (windowFirst == 1) {
            const int moved = pos;
            pos = 0;
            return moved;
        }
        {
            auto rows = fetch(Direction::Backward, orderKey(window.front()), false, kWindowRows, distance - pos - 1);
            if (!rows.empty()) {
                const bool reachesFirst = int(rows.size()) < kWindowRows;
                std::reverse(rows.begin(), rows.end());
                const int at = int(rows.size()) - 1;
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
        const int from = recNo();
        first();
        return from - 1;
    }

    int recNo()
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

    void setRecNo(int target)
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
        if (!hasRow()) {
            last();
            return;
        }
        bof = eof = false;
    }

    // Reads the current row's window again, or goes to the first row.
    void reposition()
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
    Values keyValues(const QVariantList& values) const
    {
        Values key;
        for (int i = 0; i < values.size() && i < orderFields.size(); ++i)
            key << field_value::fromVariant((*fields)[orderFields[i]], values[i]);
        return key;
    }

    // --- rows for display ---

    // Rows from record number `firstRecNo` continued from `known`, rows already read from
    // record number `knownFirst` on: by their keys, never by counting from an end. Nothing when
    // the rows asked for are too far from them.
    std::optional<std::vector<Values>> rowsNear(const std::vector<Values>& known, int knownFirst, int firstRecNo, int wanted)
    {
        if (known.empty())
            return std::nullopt;
        std::vector<Values> result;
        const int knownEnd = knownFirst + int(known.size());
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

    std::vector<Values> rows(int firstRecNo, int wanted)
    {
        std::vector<Values> result;
        firstRecNo = std::max(firstRecNo, 1);
        if (wanted <= 0)
            return result;
        const auto stamp = db.changeStamp();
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
            if (firstRecNo > total)
                return result;
            if (firstRecNo - 1 > total / 2) {
                const int lastWanted = std::min(total, firstRecNo + wanted - 1);
                result = fetch(Direction::Backward, {}, false, lastWanted - firstRecNo + 1, total - lastWanted);
                std::reverse(result.begin(), result.end());
            } else {
                result = fetch(Direction::Forward, {}, false, wanted, firstRecNo - 1);
            }
        }
        rowsCache = result;
        rowsFirst = firstRecNo;
        rowsGeneration = generation;
        rowsStamp = stamp;
        return result;
    }

    // --- editing ---

    void checkPost()
    {
        for (int i = 0; i < fields->size(); ++i) {
            const FieldDef& field = (*fields)[i];
            const QVariant& value = buffer[i];
            if (field.type == FieldType::Counter)
                continue;
            if (field.required && value.isNull())
                throw DatabaseError(DatabaseError::Kind::RequiredField,
                    QStringLiteral("Field '%1' must have a value").arg(field.name));
            if (field.type == FieldType::String && !value.isNull()) {
                const int length = characters(value.toString());
                if (length > field.size)
                    throw DatabaseError(DatabaseError::Kind::ValueTooLong,
                        QStringLiteral("Field '%1' holds at most %2 characters; the text has %3")
                            .arg(field.name).arg(field.size).arg(length));
            }
        }
    }

    Bookmark write()
    {
        QStringList columns;
        Values values;
        const bool counter = (*fields)[0].type == FieldType::Counter;
        for (int i = 0; i < fields->size(); ++i) {
            if (i == 0 && counter)
                continue;
            if (i == 0 && state == DataSetState::Insert && buffer[0].isNull())
                continue;
            columns << table_file::quoted((*fields)[i].name);
            values << buffer[i];
        }
        if (state == DataSetState::Insert) {
            QStringList marks;
            for (int i = 0; i < columns.size(); ++i)
                marks << QStringLiteral("?");
            const QString sql = columns.isEmpty() ? QStringLiteral("INSERT INTO data DEFAULT VALUES")
                                                  : QStringLiteral("INSERT INTO data (%1) VALUES (%2)").arg(columns.join(u", "), marks.join(u", "));
            db.prepare(sql).bind(values).run();
            return db.lastInsertKey();
        }
        const Bookmark old = current()[0].toLongLong();
        QStringList assignments;
        for (const QString& column : columns)
            assignments << column + QStringLiteral(" = ?");
        if (!assignments.isEmpty()) {
            Statement update = db.prepare(QStringLiteral("UPDATE data SET %1 WHERE \"UNIQUE\" = ?").arg(assignments.join(u", ")));
            update.bind(values).bindAt(int(values.size()) + 1, qlonglong(old));
            update.run();
            if (db.changes() == 0)
                throw DatabaseError(DatabaseError::Kind::Failed,
                    QStringLiteral("The row with UNIQUE %1 was deleted by another user").arg(old));
        }
        return counter || buffer[0].isNull() ? old : buffer[0].toLongLong();
    }

    // In edit: the stored row must be the row as it was when editing began. When another
    // connection changed or deleted it meanwhile, the edit ends, the stored row is shown, and
    // RowChanged names the fields that differ.
    void checkUnchangedElsewhere()
    {
        const Bookmark key = editOriginal[0].toLongLong();
        Statement select = db.prepare(QStringLiteral("SELECT %1 FROM data WHERE \"UNIQUE\" = ?").arg(selectList));
        select.bindAt(1, qlonglong(key));
        std::optional<Values> stored;
        if (select.step())
            stored = readRow(select);
        QStringList differing;
        if (stored) {
            for (int i = 0; i < fields->size(); ++i) {
                const QVariant& was = editOriginal[i];
                const QVariant& now = (*stored)[i];
                if (was.isNull() != now.isNull() || (!was.isNull() && was != now))
                    differing << (*fields)[i].name;
            }
            if (differing.isEmpty())
                return;
        }
        buffer.clear();
        editOriginal.clear();
        setState(DataSetState::Browse);
        changed();
        if (stored)
            showLater(*stored);
        else
            reposition();
        notifyReset();
        throw DatabaseError(DatabaseError::Kind::RowChanged,
            stored ? QStringLiteral("Another window changed this record after you began editing it (%1). "
                                    "The record is shown as it is stored now: make your change again.")
                         .arg(differing.join(QStringLiteral(", ")))
                   : QStringLiteral("Another window deleted this record after you began editing it."));
    }

    void changed()
    {
        ++generation;
        count.reset();
    }
};

// --- Field ---

const FieldDef& Field::def() const { return table_->fieldDefs().at(index_); }
bool Field::isNull() const { return table_->storedValue(index_).isNull(); }
QString Field::asString() const { return field_value::toText(def(), table_->storedValue(index_)); }
double Field::asFloat() const { return field_value::toFloat(def(), table_->storedValue(index_)); }
qint64 Field::asInteger() const { return field_value::toInteger(def(), table_->storedValue(index_)); }
bool Field::asBoolean() const { return field_value::toBoolean(def(), table_->storedValue(index_)); }
QDate Field::asDate() const { return field_value::toDate(def(), table_->storedValue(index_)); }
QTime Field::asTime() const { return field_value::toTime(def(), table_->storedValue(index_)); }
QDateTime Field::asDateTime() const { return field_value::toDateTime(def(), table_->storedValue(index_)); }
QVariant Field::value() const { return field_value::toNatural(def(), table_->storedValue(index_)); }
void Field::setString(const QString& text) { table_->setStoredValue(index_, field_value::fromText(def(), text)); }
void Field::setFloat(double value) { table_->setStoredValue(index_, field_value::fromFloat(def(), value)); }
void Field::setInteger(qint64 value) { table_->setStoredValue(index_, field_value::fromInteger(def(), value)); }
void Field::setBoolean(bool value) { table_->setStoredValue(index_, field_value::fromBoolean(def(), value)); }
void Field::setDate(const QDate& date) { table_->setStoredValue(index_, field_value::fromDate(def(), date)); }
void Field::setTime(const QTime& time) { table_->setStoredValue(index_, field_value::fromTime(def(), time)); }
void Field::setDateTime(const QDateTime& dateTime) { table_->setStoredValue(index_, field_value::fromDateTime(def(), dateTime)); }
void Field::setValue(const QVariant& value) { table_->setStoredValue(index_, field_value::fromVariant(def(), value)); }
void Field::clear() { table_->setStoredValue(index_, QVariant()); }

// --- Row ---

Row::Row(std::shared_ptr<const QList<FieldDef>> fields, QVariantList stored)
    : fields_(std::move(fields)), stored_(std::move(stored))
{
}

Bookmark Row::key() const { return stored_.isEmpty() ? kNoBookmark : keyOf(stored_[0]); }
bool Row::isNull(int field) const { return stored_.value(field).isNull(); }
QString Row::asString(int field) const { return field_value::toText(fields_->at(field), stored_.value(field)); }
double Row::asFloat(int field) const { return field_value::toFloat(fields_->at(field), stored_.value(field)); }
qint64 Row::asInteger(int field) const { return field_value::toInteger(fields_->at(field), stored_.value(field)); }
QVariant Row::value(int field) const { return field_value::toNatural(fields_->at(field), stored_.value(field)); }

// --- Table ---

void Table::create(const QString& path, const TableSchema& schema)
{
    table_file::create(path, schema);
}

bool Table::remove(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
    return QFile::remove(path);
}

bool Table::mayChange(const QString& path)
{
    return mayChangeFile(path);
}

Table::Table(QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>(this))
{
}

Table::~Table() = default;

void Table::open(const QString& path, OpenMode mode)
{
    close();
    table_file::checkFileHead(path);
    // A table nobody here may change is read as it lies: no side files beside it (a folder we
    // cannot write has no room for them, and a read-only file would keep them).
    const bool changeable = mayChangeFile(path);
    if (!changeable)
        mode = OpenMode::ReadOnly;
    // Changes committed to the table may still wait in its write-ahead log (its writer is
    // running, or ended without folding them in): SQLite reads them only when it is not told
    // that the file never changes. It then needs the log's shared-memory file, which it makes
    // where it may; where it can do neither, the table is not shown rather than shown as it
    // was before those changes.
    const QFileInfo log(path + QStringLiteral("-wal"));
    const bool changesWaiting = log.exists() && log.size() > 0;
    d->db.open(path, !changeable && !changesWaiting ? SqliteConnection::Mode::Unchangeable
                   : mode == OpenMode::ReadOnly ? SqliteConnection::Mode::ReadOnly
                                                : SqliteConnection::Mode::ReadWrite);
    TableSchema schema;
    try {
        // The description in one read of the file, not one for each statement.
        d->db.execute(QStringLiteral("BEGIN"));
        schema = table_file::read(d->db);
        d->db.execute(QStringLiteral("COMMIT"));
        if (mode == OpenMode::ReadWrite)
            d->db.execute(QStringLiteral("PRAGMA synchronous=NORMAL; PRAGMA cache_size=-16384"));
    } catch (const DatabaseError& e) {
        d->db.close();
        // A statement about the table's own description that SQLite cannot run: the
        // description is damaged. A full or failing device is no damage: the file may be whole.
        if (e.kind() == DatabaseError::Kind::Failed && (e.sqliteCode() & 0xff) == SQLITE_ERROR)
            throw DatabaseError(DatabaseError::Kind::Damaged,
                QStringLiteral("Table \"%1\" is damaged: %2").arg(path, e.message()), e.sqliteCode());
        if (!changeable && changesWaiting && (e.kind() == DatabaseError::Kind::CannotOpen || e.kind() == DatabaseError::Kind::ReadOnly)) {
            const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
            const QString why = ::faccessat(AT_FDCWD, folder.constData(), W_OK, AT_EACCESS) != 0
                ? QStringLiteral("the folder cannot be written here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)))
                : e.message();
            throw DatabaseError(DatabaseError::Kind::CannotOpen,
                QStringLiteral("Table \"%1\" cannot be shown as it is: changes committed to it wait in \"%2\", "
                               "which cannot be read without its shared-memory file \"%3\": %4. "
                               "The table is not shown as it was before those changes.")
                    .arg(path, log.filePath(), path + QStringLiteral("-shm"), why), e.sqliteCode());
        }
        if (e.kind() == DatabaseError::Kind::DiskFull || e.kind() == DatabaseError::Kind::IoError) {
            const QString prefix = QStringLiteral("Table \"%1\": ").arg(path);
            const QString cause = e.message().startsWith(prefix) ? e.message().mid(prefix.size()) : e.message();
            throw DatabaseError(e.kind(), QStringLiteral("Table \"%1\" cannot be read: %2").arg(path, cause), e.sqliteCode());
        }
        throw;
    }
    d->path = path;
    d->readOnly = mode == OpenMode::ReadOnly;
    d->thread = std::this_thread::get_id();
    d->fields = std::make_shared<QList<FieldDef>>(schema.fields);
    d->indexes = schema.indexes;
    QStringList columns;
    for (const FieldDef& field : schema.fields)
        columns << table_file::quoted(field.name);
    d->selectList = columns.join(u", ");
    d->filter.clear();
    d->filtered = false;
    d->recordFilter = nullptr;
    d->compileFilter();
    d->setOrder(QString());
    d->count.reset();
    d->forgetConditionKeys();
    d->rowsCache.clear();
    d->open = true;
    d->seenDataVersion = d->db.changeStamp().first;
    d->setState(DataSetState::Browse);
    d->showFirstLater();
    d->notifyReset();
}

void Table::close()
{
    if (!d->open)
        return;
    d->db.close();
    d->open = false;
    d->window.clear();
    d->pos = -1;
    d->buffer.clear();
    d->rowsCache.clear();
    d->count.reset();
    d->forgetConditionKeys();
    d->bof = d->eof = true;
    d->setState(DataSetState::Inactive);
    d->notifyReset();
}

bool Table::isOpen() const { return d->open; }
bool Table::isReadOnly() const { return d->readOnly; }
QString Table::path() const { return d->path; }
DataSetState Table::state() const { return d->state; }

int Table::fieldCount() const { return int(d->fields->size()); }

Field Table::field(int index)
{
    if (index < 0 || index >= d->fields->size())
        throw DatabaseError(DatabaseError::Kind::FieldNotFound,
            QStringLiteral("Table \"%1\" has no field %2").arg(d->path).arg(index));
    return Field(this, index);
}

Field Table::fieldByName(const QString& name) { return Field(this, d->requireField(name)); }
int Table::fieldIndex(const QString& name) const { return d->fieldIndex(name); }
const QList<FieldDef>& Table::fieldDefs() const { return *d->fields; }
TableSchema Table::schema() const { return TableSchema{*d->fields, d->indexes}; }

QStringList Table::indexNames() const
{
    QStringList names;
    for (const IndexDef& index : d->indexes)
        names << index.name;
    return names;
}

bool Table::hasIndex(const QString& name) const { return d->findIndex(name) >= 0; }

IndexDef Table::indexDef(const QString& name) const
{
    const int at = d->findIndex(name);
    if (at < 0)
        throw DatabaseError(DatabaseError::Kind::IndexNotFound,
            QStringLiteral("Index '%1' not found in table \"%2\"").arg(name, d->path));
    return d->indexes[at];
}

void Table::addIndex(const IndexDef& index)
{
    d->checkWritable();
    const IndexDef checked = table_file::checkIndex(*d->fields, d->indexes, index);
    const bool own = !d->db.inTransaction();
    if (own)
        d->db.execute(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        d->db.execute(table_file::createIndexSql(*d->fields, checked));
        d->db.prepare(QStringLiteral("INSERT INTO kdb_indexes VALUES (?, ?)")).bind({checked.name, checked.fields.join(u';')}).run();
        if (own)
            d->db.execute(QStringLiteral("COMMIT"));
    } catch (...) {
        if (own)
            d->db.rollback();
        d->db.clearStatements();
        throw;
    }
    d->db.clearStatements();
    d->indexes << checked;
}

void Table::deleteIndex(const QString& name)
{
    d->checkWritable();
    const IndexDef index = indexDef(name);
    const bool own = !d->db.inTransaction();
    if (own)
        d->db.execute(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        d->db.clearStatements();
        d->db.execute(QStringLiteral("DROP INDEX %1").arg(table_file::sqlIndexName(index.name)));
        d->db.prepare(QStringLiteral("DELETE FROM kdb_indexes WHERE name = ?")).bind({index.name}).run();
        if (own)
            d->db.execute(QStringLiteral("COMMIT"));
    } catch (...) {
        if (own)
            d->db.rollback();
        throw;
    }
    d->db.clearStatements();
    const bool wasCurrent = d->indexName.compare(index.name, Qt::CaseInsensitive) == 0;
    d->indexes.removeAt(d->findIndex(index.name));
    if (wasCurrent) {
        d->setOrder(QString());
        d->ensure();
        d->reposition();
        d->notifyReset();
    }
}

QString Table::indexName() const { return d->indexName; }

void Table::setIndexName(const QString& name)
{
    d->checkOpen();
    if (!name.isEmpty() && d->findIndex(name) < 0)
        throw DatabaseError(DatabaseError::Kind::IndexNotFound,
            QStringLiteral("Index '%1' not found in table \"%2\"").arg(name, d->path));
    if (name.compare(d->indexName, Qt::CaseInsensitive) == 0 && name.isEmpty() == d->indexName.isEmpty())
        return;
    if (d->state != DataSetState::Browse)
        post();
    d->setOrder(name);
    if (!d->stale) {
        if (d->hasRow())
            d->positionAt(d->current());
        else
            d->first();
    }
    d->notifyReset();
}

QStringList Table::indexFields() const
{
    return d->indexName.isEmpty() ? QStringList{kUniqueField} : indexDef(d->indexName).fields;
}

void Table::first()
{
    d->checkOpen();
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
    d->ensure();
    if (distance == 0)
        return 0;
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
    return !d->hasRow() && d->state != DataSetState::Insert;
}

int Table::recNo() const
{
    d->checkOpen();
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
        d->showForward(d->fetch(Direction::Forward, key, true, kWindowRows));
    }
    d->notifyCurrent();
}

Bookmark Table::bookmark() const
{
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
    if (d->state == DataSetState::Insert || d->state == DataSetState::Edit)
        return Row(d->fields, d->buffer);
    return d->hasRow() ? Row(d->fields, d->current()) : Row(d->fields, Values(d->fields->size()));
}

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

void Table::insert()
{
    d->checkWritable();
    if (d->state != DataSetState::Browse)
        post();
    d->buffer = Values(d->fields->size());
    d->setState(DataSetState::Insert);
    d->notifyCurrent();
}

void Table::append()
{
    insert();
}

void Table::edit()
{
    d->checkWritable();
    if (d->state == DataSetState::Edit || d->state == DataSetState::Insert)
        return;
    d->ensure();
    if (!d->hasRow()) {
        insert();
        return;
    }
    d->buffer = d->current();
    d->editOriginal = d->buffer;
    d->setState(DataSetState::Edit);
}

void Table::post()
{
    d->checkOpen();
    if (d->state != DataSetState::Insert && d->state != DataSetState::Edit)
        notEditing(d->path);
    if (d->beforePost)
        d->beforePost(*this);
    d->checkPost();
    // The check that the row is as it was and the write are one transaction: no other
    // connection can write between them.
    const bool ownTransaction = !d->db.inTransaction();
    if (ownTransaction)
        d->db.execute(QStringLiteral("BEGIN IMMEDIATE"));
    Bookmark key = kNoBookmark;
    try {
        if (d->state == DataSetState::Edit)
            d->checkUnchangedElsewhere();
        key = d->write();
        if (ownTransaction)
            d->db.execute(QStringLiteral("COMMIT"));
    } catch (...) {
        if (ownTransaction && d->db.inTransaction())
            d->db.rollback();
        throw;
    }
    d->changed();
    d->setState(DataSetState::Browse);
    Values posted = d->buffer;
    posted[0] = qlonglong(key);
    d->buffer.clear();
    d->showLater(posted);
    if (d->afterPost)
        d->afterPost(*this);
    d->notifyReset();
}

bool Table::changedElsewhere()
{
    d->checkOpen();
    const qint64 version = d->db.changeStamp().first;
    if (version == d->seenDataVersion)
        return false;
    d->seenDataVersion = version;
    return true;
}

void Table::cancel()
{
    if (d->state != DataSetState::Insert && d->state != DataSetState::Edit)
        return;
    d->buffer.clear();
    d->setState(DataSetState::Browse);
    d->notifyCurrent();
}

void Table::deleteRecord()
{
    d->checkWritable();
    if (d->state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (d->state == DataSetState::Edit) {
        d->buffer.clear();
        d->setState(DataSetState::Browse);
    }
    d->ensure();
    if (!d->hasRow())
        throw DatabaseError(DatabaseError::Kind::Failed,
            QStringLiteral("Cannot delete from table \"%1\": it shows no row").arg(d->path));
    const Values row = d->current();
    d->db.prepare(QStringLiteral("DELETE FROM data WHERE \"UNIQUE\" = ?")).bind({row[0]}).run();
    d->changed();
    d->showForward(d->fetch(Direction::Forward, d->orderKey(row), false, kWindowRows));
    d->notifyReset();
}

void Table::setBeforePost(std::function<void(Table&)> hook) { d->beforePost = std::move(hook); }
void Table::setAfterPost(std::function<void(Table&)> hook) { d->afterPost = std::move(hook); }

void Table::startTransaction()
{
    d->checkWritable();
    d->db.execute(QStringLiteral("BEGIN IMMEDIATE"));
}

void Table::commit()
{
    d->checkOpen();
    d->db.execute(QStringLiteral("COMMIT"));
}

void Table::rollback()
{
    d->checkOpen();
    if (d->state != DataSetState::Browse)
        cancel();
    d->db.rollback();
    d->changed();
    d->forgetConditionKeys();
    d->ensure();
    d->reposition();
    d->notifyReset();
}

bool Table::inTransaction() const { return d->db.inTransaction(); }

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

void Table::disableControls() { ++d->disabled; }

void Table::enableControls()
{
    if (d->disabled == 0)
        return;
    if (--d->disabled == 0 && d->resetPending) {
        d->resetPending = false;
        d->notifyReset();
    }
}

bool Table::controlsDisabled() const { return d->disabled > 0; }

const QVariant& Table::storedValue(int field) const
{
    if (d->state == DataSetState::Insert || d->state == DataSetState::Edit)
        return d->buffer[field];
    if (d->open)
        d->ensure();
    return d->hasRow() ? d->current()[field] : nullValue();
}

void Table::setStoredValue(int field, const QVariant& stored)
{
    if (d->state != DataSetState::Insert && d->state != DataSetState::Edit)
        notEditing(d->path);
    if ((*d->fields)[field].type == FieldType::Counter)
        throw DatabaseError(DatabaseError::Kind::ReadOnly,
            QStringLiteral("Field '%1' is a counter and cannot be modified").arg((*d->fields)[field].name));
    d->buffer[field] = stored;
    d->notifyCurrent();
}

SqliteConnection& Table::connection()
{
    d->checkOpen();
    return d->db;
}

} // namespace kivo::kdb

#include "moc_kdb_table.cpp"
