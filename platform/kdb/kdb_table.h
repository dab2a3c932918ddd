#pragma once

// A table: one SQLite file at the table's own path (".db"), opened by one thread, read through
// an ordered cursor and changed through an edit buffer.
//
// Threads: a Table belongs to the thread that opens it and holds its own connection to the
// file; another thread that needs the same table opens a Table of its own. The files are in
// WAL mode, so readers never wait for a writer and a writer waits for another writer for at
// most two seconds before the post fails with a Busy error.
//
// Order: the primary order ("" index name) is "UNIQUE"; a secondary index orders by its fields,
// then by "UNIQUE". Texts compare without regard to the letter case of A-Z; an empty text is
// null and comes first, as do other nulls.
//
// The cursor never reads the whole table to move: it keeps a window of rows around the current
// one and reads the next window from where the last one ended (by the index's values, not by
// position); the record count is counted once and kept until the table changes; a record number
// is counted only when asked for.

#include "platform/kdb/kdb_error.h"
#include "platform/kdb/kdb_filter.h"
#include "platform/kdb/kdb_schema.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace kivo::kdb {

class FieldReader;
class SqliteConnection;
class Table;

enum class OpenMode { ReadWrite, ReadOnly };

// Browse: on a row (or on none, when the table or filter shows no rows). Insert and Edit: the
// edit buffer holds a new row, or a copy of the current row, until post or cancel.
enum class DataSetState { Inactive, Browse, Insert, Edit };

// A row's identity for good: its "UNIQUE" value.
using Bookmark = qint64;
inline constexpr Bookmark kNoBookmark = std::numeric_limits<qint64>::min();

// The file as a table last saw it: differs once any connection wrote it.
using FileVersion = std::pair<qint64, qint64>;

// One field of the current row (the edit buffer while inserting or editing). Reading converts
// the stored value as the Delphi fields did: a float reads as text in its shortest form ("100",
// "51.5"), a float read as an integer rounds, a text read as a number must be one (else
// kivo::ConvertError), a null reads as "" or 0. Writing converts the other way; an empty text
// clears the field. Writing needs insert or edit.
class Field {
public:
    Field(Table* table, int index) : table_(table), index_(index) {}

    int index() const { return index_; }
    const FieldDef& def() const;
    QString name() const { return def().name; }
    FieldType type() const { return def().type; }
    int size() const { return def().size; }
    bool required() const { return def().required; }

    bool isNull() const;
    QString asString() const;
    double asFloat() const;
    qint64 asInteger() const;
    bool asBoolean() const;
    QDate asDate() const;
    QTime asTime() const;
    QDateTime asDateTime() const;
    // The value in its natural Qt type (QString, qlonglong, double, bool, QDate, QTime,
    // QDateTime), or a null QVariant.
    QVariant value() const;

    void setString(const QString& text);
    void setFloat(double value);
    void setInteger(qint64 value);
    void setBoolean(bool value);
    void setDate(const QDate& date);
    void setTime(const QTime& time);
    void setDateTime(const QDateTime& dateTime);
    void setValue(const QVariant& value); // by the variant's type; a null variant clears
    void clear();

private:
    Table* table_;
    int index_;
};

// A row read for display without moving the cursor (a grid reads the rows it shows this way).
// Values are stored values; the accessors convert as Field does.
class Row {
public:
    Row() = default;
    Row(std::shared_ptr<const QList<FieldDef>> fields, QVariantList stored);

    Bookmark key() const;
    int fieldCount() const { return int(stored_.size()); }
    bool isNull(int field) const;
    QString asString(int field) const;
    double asFloat(int field) const;
    qint64 asInteger(int field) const;
    QVariant value(int field) const;

private:
    std::shared_ptr<const QList<FieldDef>> fields_;
    QVariantList stored_;
};

class Table : public QObject {
    Q_OBJECT
public:
    // Creates the table file at `path` with `schema`, replacing a table already there (and its
    // WAL files). Raises DatabaseError (InvalidSchema) for a schema that cannot be made: no
    // "UNIQUE" first, a field named twice, an unknown type, an index naming a missing field.
    static void create(const QString& path, const TableSchema& schema);
    // Removes the table file and its WAL files; false when there was none.
    static bool remove(const QString& path);
    // Whether this process may change the table at `path`: the file and its folder may be
    // written. A table it may not change opens read-only, and nothing is to be written beside it.
    static bool mayChange(const QString& path);

    explicit Table(QObject* parent = nullptr);
    ~Table() override;

    // Opens the table at `path`. A file this process may not change, or one in a folder it
    // may not write, opens read-only whatever `mode` asks, without side files (isReadOnly()
    // tells). Raises DatabaseError: CannotOpen (missing, unreadable), NotATable (no SQLite
    // file, or an SQLite file of another program), Damaged (SQLite finds the file corrupt or
    // no database, or the table's description in it is damaged), DiskFull and IoError (the
    // device failed: "cannot be read: no space left on the device").
    void open(const QString& path, OpenMode mode = OpenMode::ReadWrite);
    // Cancels an unposted edit and closes; a table that is not open stays closed.
    void close();
    bool isOpen() const;
    bool isReadOnly() const;
    QString path() const;
    DataSetState state() const;

    // Fields, in table order ("UNIQUE" is field 0).
    int fieldCount() const;
    Field field(int index);
    Field fieldByName(const QString& name); // raises FieldNotFound
    int fieldIndex(const QString& name) const; // -1 when absent; letter case ignored
    const QList<FieldDef>& fieldDefs() const;
    TableSchema schema() const;

    // Secondary indexes.
    QStringList indexNames() const;
    bool hasIndex(const QString& name) const;
    IndexDef indexDef(const QString& name) const; // raises IndexNotFound
    void addIndex(const IndexDef& index);
    void deleteIndex(const QString& name);
    // The current order: "" for the primary key. Changing it keeps the current row.
    QString indexName() const;
    void setIndexName(const QString& name); // raises IndexNotFound
    // The fields of the current order ("UNIQUE" alone for the primary key).
    QStringList indexFields() const;

    // The cursor.
    void first();
    void last();
    void next();  // at the last row, sets eof and stays
    void prior(); // at the first row, sets bof and stays
    // Moves by `distance` rows (negative: back), stopping at either end; returns the distance
    // moved.
    int moveBy(int distance);
    bool bof() const;
    bool eof() const;
    bool isEmpty() const;
    // The current row's number from 1 in the current order and filter; 0 when there is none.
    int recNo() const;
    void setRecNo(int recNo);
    // The number of rows that the filter shows.
    int recordCount() const;
    // Exact: a row whose first values.size() index fields equal `values`; moves there and
    // gives true, or stays and gives false.
    bool findKey(const QVariantList& values);
    // The first row whose index fields are at least `values`, or the last row when none is.
    void findNearest(const QVariantList& values);
    Bookmark bookmark() const; // kNoBookmark when on no row
    bool bookmarkValid(Bookmark bookmark) const; // the row exists and the filter shows it
    bool gotoBookmark(Bookmark bookmark);        // false (and no move) when not valid
    // Reads the current window again (after other connections wrote).
    void refresh();
    // Whether another connection (another window, another program) wrote the file since the
    // table opened or this was last asked; cheap enough to ask several times a second.
    bool changedElsewhere();

    // Rows for display, `count` from record number `firstRecNo`, without moving the cursor.
    std::vector<Row> rows(int firstRecNo, int count) const;
    // The current row as a Row.
    Row currentRow() const;

    // Filtering: the conditions (checked against the columns when set) and a record filter,
    // given each row's key; a row is shown when filtering is on and it meets both.
    void setFilter(const Filter& filter); // raises FieldNotFound, kivo::ConvertError
    Filter filter() const;
    void setFiltered(bool on);
    bool filtered() const;
    void setRecordFilter(std::function<bool(Bookmark key)> accept);
    // The record filter as the keys it accepts (in any order): the same as a filter answering
    // whether a key is among them, and counted without a call for each row.
    void setRecordKeys(std::vector<Bookmark> keys);
    // The same for keys that were each a row of the table when the file stood at `rowsAt` (read
    // through this table then, KeysOfRowsPassing): while it still does, the rows they show
    // without conditions are counted and numbered from the keys alone, no key read again.
    void setRecordKeys(std::vector<Bookmark> keys, const FileVersion& rowsAt);
    // Evaluates the filter again (the record filter's answers may have changed).
    void refilter();
    // The file's version now (for work on the file through another connection, as a scan on
    // another thread).
    FileVersion fileVersion();
    // Every key of the table, read through another connection that began reading after
    // `version` was taken (a scan of the whole table): kept as this table's own read of them
    // would be, so that the first record filter without conditions is counted without reading
    // every key again. Taken only while the file is still at `version` (no connection wrote
    // since, this one neither); false otherwise.
    bool takeEveryKey(std::vector<Bookmark> keys, const FileVersion& version);

    // Editing. Insert and append start a new row; edit copies the current one. Post checks
    // the required fields and text sizes (raising DatabaseError RequiredField or ValueTooLong
    // and staying in insert or edit), writes, and leaves the cursor on the posted row. A post
    // never undoes another connection's post: when the row was changed or deleted by another
    // connection (another window) since edit() copied it, the post is refused with RowChanged
    // naming the fields that differ, the edit ends and the row is shown as stored.
    void insert();
    void append();
    void edit();
    void post();
    void cancel();
    void deleteRecord();
    // Called on post before the checks (the hook may change fields) and after the write.
    void setBeforePost(std::function<void(Table&)> hook);
    void setAfterPost(std::function<void(Table&)> hook);

    // Many posts as one write (an import): posts between start and commit reach the file
    // together; rollback drops them.
    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    // While disabled (counted), the signals below are held back; the last enable sends one
    // dataReset when anything happened meanwhile.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const;

    // The edit buffer's value of a field, stored form; used by Field.
    const QVariant& storedValue(int field) const;
    void setStoredValue(int field, const QVariant& stored);

signals:
    // The cursor moved to another row, or the current row's values changed.
    void currentChanged();
    // The rows shown changed as a whole: opened, closed, order, filter, posts and deletes.
    void dataReset();
    void stateChanged(kivo::kdb::DataSetState state);

private:
    friend class FieldReader;
    // The connection, for the thread that opened the table (raises otherwise).
    SqliteConnection& connection();

    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kivo::kdb
