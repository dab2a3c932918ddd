#pragma once

// Some fields of every row, read in key order without the cursor: what a scan of a whole table
// for a few of its fields needs (a database window's air times and pick lists). Only the fields
// asked for are read, and a text is written into the caller's string without a variant or an
// allocation of its own for each value, so that a million rows read in a fraction of the time
// whole rows take.
//
// The values read as Row reads them (Row::asString, Row::asFloat): the same texts, the same
// numbers, the same conversion errors. FieldReader::keysPassing tests rows by such texts in SQLite's
// own pass over the file and gives the keys of those that pass.

#include "platform/kdb/kdb_schema.h"
#include "platform/kdb/kdb_table.h"

#include <QList>
#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kivo::kdb {

class Statement;

// A test of one row by its texts of some fields (as Row::asString reads them), in the order the
// fields were given.
using RowTextTest = std::function<bool(std::span<const QString> texts)>;

class FieldReader {
public:
    // The keys of the rows of `table` from `firstKey` to `lastKey` whose texts of the fields at
    // the positions `fields` pass `test`, in key order, whatever the table's order and filter:
    // one pass of SQLite over the file on the table's connection (so on the thread that opened
    // it), `test` called for each row as an SQL function, with the texts written into strings
    // whose room is used again. The rows are those the file holds when the first one is read.
    // Raises DatabaseError (FieldNotFound for a position the table lacks) and whatever `test`
    // raises.
    static std::vector<Bookmark> keysPassing(Table& table, const QList<int>& fields, const RowTextTest& test,
                                             Bookmark firstKey = std::numeric_limits<Bookmark>::min(),
                                             Bookmark lastKey = std::numeric_limits<Bookmark>::max());
    // The least and the greatest key of `table` (nothing when it has no row), its cursor left
    // where it is.
    static std::optional<std::pair<Bookmark, Bookmark>> keyRange(Table& table);

    // Reads the fields at the positions `fields` of the rows of `table` whose key lies from
    // `firstKey` to `lastKey`, in key order, on the table's own connection (so on the thread that opened it),
    // whatever the table's order and filter. The rows are those the file holds when the first
    // one is read. Raises DatabaseError (FieldNotFound for a position the table lacks).
    FieldReader(Table& table, const QList<int>& fields,
                Bookmark firstKey = std::numeric_limits<Bookmark>::min(),
                Bookmark lastKey = std::numeric_limits<Bookmark>::max());
    ~FieldReader();
    FieldReader(const FieldReader&) = delete;
    FieldReader& operator=(const FieldReader&) = delete;

    // Moves to the next row (the first one at the first call): false after the last. Raises
    // DatabaseError when the file cannot be read.
    bool next();
    // The row's "UNIQUE".
    Bookmark key() const;
    // The row's value of the `i`th field asked for (0 the first), as text: written into `text`,
    // whose room is used again.
    void text(int i, QString& text) const;
    // The same as a number; raises kivo::ConvertError for a text that is no number.
    double asFloat(int i) const;

private:
    QList<FieldDef> fields_;
    std::unique_ptr<Statement> statement_;
    bool done_ = false;
};

} // namespace kivo::kdb
