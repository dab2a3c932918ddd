#pragma once

// One connection to one SQLite file, for the thread that opened it: prepared statements kept
// for reuse, values bound and read as QVariant, and SQLite's result codes turned into
// DatabaseError with the file's name in the message.

#include "platform/kdb/kdb_error.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <utility>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_stmt;
struct sqlite3_value;

namespace kivo::kdb {

class SqliteConnection;

// A prepared statement of a connection's cache, reset when this handle goes.
class Statement {
public:
    Statement(SqliteConnection& connection, sqlite3_stmt* statement);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds the values from parameter 1 on (a null QVariant binds NULL).
    Statement& bind(const QVariantList& values);
    Statement& bindAt(int parameter, const QVariant& value);
    // The next result row: true while there is one.
    bool step();
    // Runs a statement that gives no rows.
    void run();
    // Back to before the first step, the bindings kept (to run it again).
    void reset();

    int columnCount() const;
    QVariant column(int index) const; // qlonglong, double, QString, QByteArray or null
    qint64 columnInteger(int index) const;
    // The column as SQLite holds it, without a variant: its storage class (SQLITE_INTEGER,
    // SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL), a float, and a text's UTF-8 bytes
    // (valid until the next step).
    int columnType(int index) const;
    double columnDouble(int index) const;
    QByteArrayView columnUtf8(int index) const;

private:
    SqliteConnection& connection_;
    sqlite3_stmt* statement_;
};

class SqliteConnection {
public:
    // Unchangeable: read-only, for a file that nobody here may change (a read-only file, or a
    // folder we cannot write): SQLite then makes no side files and takes no locks.
    enum class Mode { ReadOnly, ReadWrite, Create, Unchangeable };

    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Opens `path` without SQLite's own locking between threads (the connection is used by one
    // thread); waits up to two seconds for another writer.
    void open(const QString& path, Mode mode);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    QString path() const { return path_; }

    // A statement from the cache (prepared on first use).
    Statement prepare(const QString& sql);
    // Runs SQL that needs no parameters (one or more statements).
    void execute(const QString& sql);
    // Drops every cached statement (after the schema changed).
    void clearStatements();

    // A function of `arguments` arguments for this connection's SQL, named `name`, called with
    // `data` as its user data; a null `function` removes it. Only the program's own SQL can call
    // it (no view, trigger or index of a file). Raises DatabaseError while a statement using it
    // runs.
    using SqlFunction = void (*)(sqlite3_context* context, int count, sqlite3_value** values);
    void setFunction(const char* name, int arguments, SqlFunction function, void* data);

    qint64 lastInsertKey() const;
    int changes() const;
    // Ends the transaction, undoing its changes.
    void rollback();
    // Changes by any connection: differs from the last answer once the file was written, or a
    // transaction of this connection was rolled back (rows it had added are gone again).
    std::pair<qint64, qint64> changeStamp();
    bool inTransaction() const;

    // Raises the DatabaseError for result code `rc`, with `what` said first.
    [[noreturn]] void fail(int rc, const QString& what) const;

private:
    sqlite3* db_ = nullptr;
    QString path_;
    qint64 rollbacks_ = 0;
    QHash<QString, sqlite3_stmt*> statements_;
    friend class Statement;
};

} // namespace kivo::kdb
