#pragma once

// What the units of Table share: the state behind a Table (its connection, order, filter,
// cursor window, edit buffer) and the key sets its filters keep. The state's functions are
// grouped below by the unit that holds them. For the table's own units only.

#include "platform/kdb/cursor_query.h"
#include "platform/kdb/kdb_table.h"
#include "platform/kdb/sqlite_connection.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace kivo::kdb {

using cursor_query::Direction;
using Values = QVariantList;

// Rows read at a time around the current one; a grid page is about this size.
inline constexpr int kWindowRows = 50;

// A row's "UNIQUE" (read as an integer, without a conversion when it is stored as one).
inline Bookmark keyOf(const QVariant& unique)
{
    return unique.typeId() == QMetaType::LongLong ? *static_cast<const qlonglong*>(unique.constData()) : unique.toLongLong();
}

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

    // Checks and notifications (kdb_table.cpp).
    void checkOpen() const;
    void checkWritable() const;
    void notifyCurrent();
    void notifyReset();
    void setState(DataSetState next);
    void changed();

    // Fields, indexes and the order (kdb_table_schema.cpp).
    int fieldIndex(const QString& name) const;
    int requireField(const QString& name) const;
    int findIndex(const QString& name) const;
    void setOrder(const QString& name);

    // The conditions as bound SQL, the record filter, and the keys kept for them
    // (kdb_table_filter.cpp).
    void compileFilter();
    void compileConditions();
    const std::vector<Bookmark>& keysOfConditions(const std::pair<qint64, qint64>& stamp);
    void forgetConditionKeys();
    bool ordering() const;
    KeyList& keysInOrder(const std::pair<qint64, qint64>& stamp);
    bool keysInOrderHeld(const std::pair<qint64, qint64>& stamp) const;
    qint64 positionBeyond(const std::vector<Bookmark>& keys, Direction direction, const Values& key, bool inclusive);
    std::vector<Values> fetchInOrder(Direction direction, const Values& key, bool inclusive, int limit, int skip);
    const std::vector<Bookmark>* recordKeysShown();
    std::vector<Values> fetchByKeys(Direction direction, const Values& key, bool inclusive, int limit, int skip);

    bool recordFiltering() const { return filtered && recordFilter; }

    bool accepted(const Values& row) const
    {
        return !recordFiltering() || acceptsKey(keyOf(row[0]));
    }

    bool acceptsKey(Bookmark key) const
    {
        return recordKeys ? recordKeys->contains(key) : recordFilter(key);
    }

    // Reading and counting the rows the order and filter show (kdb_table_reading.cpp).
    Values orderKey(const Values& row) const;
    Values readRow(const Statement& statement) const;
    QString selectSql(const QString& what, const QString& where, Direction direction, bool limited) const;
    std::vector<Values> fetch(Direction direction, const Values& key, bool inclusive, int limit, int skip = 0);
    int countPart(const cursor_query::Part& part);
    int recordCount();
    bool nearerTheEnd(const Values& key);
    int countBefore(const Values& row);
    std::optional<Values> rowByKey(Bookmark key);

    // The cursor's window, moving, and rows for display (kdb_table_cursor.cpp).
    void setWindow(std::vector<Values> rows, int at, std::optional<int> first, bool atEnd);
    void ensure();
    void showLater(const Values& row);
    void showFirstLater();
    void first();
    void last();
    void positionAt(const Values& row);
    void showForward(std::vector<Values> rows);
    int moveForward(int distance);
    int moveBackward(int distance);
    int recNo();
    void setRecNo(int target);
    void reposition();
    Values keyValues(const QVariantList& values) const;
    std::optional<std::vector<Values>> rowsNear(const std::vector<Values>& known, int knownFirst, int firstRecNo, int wanted);
    std::vector<Values> rows(int firstRecNo, int wanted);

    bool hasRow() const { return pos >= 0 && pos < int(window.size()); }
    const Values& current() const { return window[pos]; }

    // Posting and its checks (kdb_table_posting.cpp).
    void checkPost();
    Bookmark write();
    void checkUnchangedElsewhere();
};

} // namespace kivo::kdb
