/*
 * Wraps one sqlite3 handle per SqliteConnection. Prepared statements are cached by their SQL text
 * and lent out as Statement handles that reset them on destruction. Every failing SQLite call ends
 * in fail(), which sorts the result code, and for I/O failures the system error number or free
 * space, into a DatabaseError kind and a message naming the file. open() must come first: prepare,
 * execute and the other calls use db_ as it stands. close() finalizes the cache before releasing
 * the handle.
 */
#include "platform/kdb/sqlite_connection.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "platform/kdb/sqlite_api.h"

#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>

namespace kivo::kdb {

namespace {

// Each counts as lack of room: ENOSPC a full device, EDQUOT an exhausted quota, EFBIG a file at
// its size limit.
bool noSpace(int systemError)
{
    return systemError == ENOSPC || systemError == EDQUOT || systemError == EFBIG;
}

// Asks about the folder holding the file; f_bavail counts the blocks free to unprivileged users,
// and a failing statvfs answers false, so a device that cannot be queried is never called full.
bool deviceIsFull(const QString& path)
{
    struct statvfs device {};
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    return ::statvfs(folder.constData(), &device) == 0 && device.f_bavail == 0;
}

// Extended result codes are on (see open), so the primary code is the low byte: for example,
// SQLITE_IOERR_WRITE masked with 0xff gives SQLITE_IOERR.
DatabaseError::Kind kindOf(int rc, int systemError)
{
    switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: // the head said SQLite: the rest of the file is not
        return DatabaseError::Kind::Damaged;
    case SQLITE_FULL:
        return DatabaseError::Kind::DiskFull;
    case SQLITE_IOERR:
        // A full device on a write SQLite reports as an I/O error (of the shared memory file
        // among others): the cause is the device's answer.
        return noSpace(systemError) ? DatabaseError::Kind::DiskFull : DatabaseError::Kind::IoError;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return DatabaseError::Kind::CannotOpen;
    case SQLITE_READONLY:
        return DatabaseError::Kind::ReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DatabaseError::Kind::Busy;
    default:
        break;
    }
    // SQLITE_CONSTRAINT is not in the switch, so constraint results land here and are compared
    // whole: only primary-key and unique violations become KeyViolation, and other constraint
    // kinds fall through to Failed.
    if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE)
        return DatabaseError::Kind::KeyViolation;
    if (rc == SQLITE_CONSTRAINT_NOTNULL)
        return DatabaseError::Kind::RequiredField;
    return DatabaseError::Kind::Failed;
}

} // namespace

Statement::Statement(SqliteConnection& connection, sqlite3_stmt* statement)
    : connection_(connection), statement_(statement)
{
}

// The statement is not finalized, because the connection's cache owns it. Reset and cleared
// bindings let the next prepare() of the same SQL start afresh with every parameter NULL.
Statement::~Statement()
{
    sqlite().reset(statement_);
    sqlite().clear_bindings(statement_);
}

// SQLite numbers parameters from 1, so values[0] binds parameter 1; more values than parameters
// make bindAt raise.
Statement& Statement::bind(const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i)
        bindAt(i + 1, values[i]);
    return *this;
}

Statement& Statement::bindAt(int parameter, const QVariant& value)
{
    int rc = SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        rc = sqlite().bind_null(statement_, parameter);
        break;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        rc = sqlite().bind_int64(statement_, parameter, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        rc = sqlite().bind_double(statement_, parameter, value.toDouble());
        break;
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `bytes` is destroyed
    // at the end of this case.
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        rc = sqlite().bind_blob64(statement_, parameter, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    // Any other type binds NULL when the variant reports isNull; otherwise it is bound as its
    // toString() text in UTF-8.
    default: {
        if (value.isNull()) {
            rc = sqlite().bind_null(statement_, parameter);
            break;
        }
        const QByteArray text = value.toString().toUtf8();
        rc = sqlite().bind_text64(statement_, parameter, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    }
    // fail() never returns, so a bind SQLite refuses always ends in a DatabaseError.
    if (rc != SQLITE_OK)
        connection_.fail(rc, QStringLiteral("Cannot bind a value"));
    return *this;
}

// Only SQLITE_ROW and SQLITE_DONE come back; every other code throws through fail(), which is why
// no return follows it.
bool Statement::step()
{
    const int rc = sqlite().step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    connection_.fail(rc, QString());
}

void Statement::reset()
{
    sqlite().reset(statement_);
}

// Steps until SQLITE_DONE and discards any rows; the reset is left to the handle's destructor.
void Statement::run()
{
    while (step()) {
    }
}

int Statement::columnCount() const
{
    return sqlite().column_count(statement_);
}

// Converts by the storage class of the current row. column_bytes is asked after column_text so the
// length matches the UTF-8 text just produced.
QVariant Statement::column(int index) const
{
    switch (sqlite().column_type(statement_, index)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite().column_int64(statement_, index));
    case SQLITE_FLOAT:
        return sqlite().column_double(statement_, index);
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite().column_text(statement_, index));
        return QString::fromUtf8(text, sqlite().column_bytes(statement_, index));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite().column_blob(statement_, index));
        return QByteArray(data, sqlite().column_bytes(statement_, index));
    }
    default:
        return {};
    }
}

qint64 Statement::columnInteger(int index) const
{
    return sqlite().column_int64(statement_, index);
}

int Statement::columnType(int index) const
{
    return sqlite().column_type(statement_, index);
}

double Statement::columnDouble(int index) const
{
    return sqlite().column_double(statement_, index);
}

// Views SQLite's own buffer: it is no longer valid after the next step, reset or finalize.
QByteArrayView Statement::columnUtf8(int index) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite().column_text(statement_, index));
    return QByteArrayView(text, sqlite().column_bytes(statement_, index));
}

SqliteConnection::~SqliteConnection()
{
    close();
}

// Closing first drops the old handle and its cached statements, so a connection can be reopened on
// another file.
void SqliteConnection::open(const QString& path, Mode mode)
{
    close();
    path_ = path;
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case Mode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::Create: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case Mode::Unchangeable: flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI; break;
    }
    // Immutable mode needs a URI: the absolute path is percent-encoded, so characters such as '?'
    // or '#' in a name are not read as URI syntax.
    const QByteArray name = mode == Mode::Unchangeable
        ? QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1"
        : path.toUtf8();
    if (QString missing; !sqliteLoaded(&missing))
        throw DatabaseError(DatabaseError::Kind::CannotOpen, QStringLiteral("Cannot open table \"%1\": %2").arg(path, missing));
    // open_v2 may hand back a handle even when it fails: its message is read before close_v2
    // releases it.
    const int rc = sqlite().open_v2(name.constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db_ ? QString::fromUtf8(sqlite().errmsg(db_)) : QString();
        sqlite().close_v2(db_);
        db_ = nullptr;
        throw DatabaseError(DatabaseError::Kind::CannotOpen,
            QStringLiteral("Cannot open table \"%1\": %2").arg(path, message));
    }
    // Extended codes let kindOf tell constraint kinds apart; the busy timeout waits up to 2000 ms
    // for another writer's lock before SQLITE_BUSY is returned.
    sqlite().extended_result_codes(db_, 1);
    sqlite().busy_timeout(db_, 2000);
}

void SqliteConnection::close()
{
    clearStatements();
    if (db_)
        sqlite().close_v2(db_);
    db_ = nullptr;
}

// The cache is keyed by the exact SQL text, so two handles for the same text share one
// sqlite3_stmt. A failed prepare throws before the insert, so nothing broken is cached.
Statement SqliteConnection::prepare(const QString& sql)
{
    auto found = statements_.constFind(sql);
    if (found != statements_.constEnd())
        return Statement(*this, found.value());
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite().prepare_v3(db_, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, QString());
    statements_.insert(sql, statement);
    return Statement(*this, statement);
}

// exec runs every statement in the text in turn; its error string is only freed, and fail() takes
// the message from errmsg instead.
void SqliteConnection::execute(const QString& sql)
{
    char* error = nullptr;
    const int rc = sqlite().exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error);
    sqlite().free(error);
    if (rc != SQLITE_OK)
        fail(rc, QString());
}

// No destructor is given to SQLite, so `data` stays the caller's and must outlive the function's
// registration.
void SqliteConnection::setFunction(const char* name, int arguments, SqlFunction function, void* data)
{
    const int rc = sqlite().create_function_v2(db_, name, arguments, SQLITE_UTF8 | SQLITE_DIRECTONLY, data, function,
                                               nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, QStringLiteral("Cannot define the function %1").arg(QString::fromUtf8(name)));
}

// Needed before a schema change, because SQLite may refuse to drop an index while statements are
// prepared against it. No Statement handle may outlive this call.
void SqliteConnection::clearStatements()
{
    for (sqlite3_stmt* statement : std::as_const(statements_))
        sqlite().finalize(statement);
    statements_.clear();
}

qint64 SqliteConnection::lastInsertKey() const
{
    return sqlite().last_insert_rowid(db_);
}

int SqliteConnection::changes() const
{
    return sqlite().changes(db_);
}

// data_version goes through the statement cache; the Statement's destructor resets it, so no read
// stays open after this returns.
std::pair<qint64, qint64> SqliteConnection::changeStamp()
{
    Statement version = prepare(QStringLiteral("PRAGMA data_version"));
    const qint64 other = version.step() ? version.columnInteger(0) : 0;
    // data_version counts the other connections' commits; our own changes count apart, and so
    // do our rollbacks (both only ever grow, so their sum never comes back to an earlier one).
    return {other, sqlite().total_changes64(db_) + rollbacks_};
}

// The count grows before ROLLBACK runs, so even a failing rollback gives a new stamp.
void SqliteConnection::rollback()
{
    ++rollbacks_;
    execute(QStringLiteral("ROLLBACK"));
}

// Autocommit is off only between BEGIN and COMMIT or ROLLBACK; a closed connection answers false.
bool SqliteConnection::inTransaction() const
{
    return db_ && !sqlite().get_autocommit(db_);
}

// EFBIG gets its own wording because the device may still have room; only the file has reached its
// limit.
QString DeviceErrorText(DatabaseError::Kind kind, int systemError)
{
    if (kind == DatabaseError::Kind::DiskFull)
        return systemError == EFBIG ? QStringLiteral("the file may grow no further on the device")
                                    : QStringLiteral("no space left on the device");
    return systemError != 0 ? QStringLiteral("the device reported an error (%1)").arg(QString::fromLocal8Bit(std::strerror(systemError)))
                            : QStringLiteral("the device reported an error");
}

// Without a handle, errstr gives the generic text for rc, and the system error number stays 0.
void SqliteConnection::fail(int rc, const QString& what) const
{
    QString message = db_ ? QString::fromUtf8(sqlite().errmsg(db_)) : QString::fromUtf8(sqlite().errstr(rc));
    int systemError = db_ ? sqlite().system_errno(db_) : 0;
    // SQLite does not always keep the system's error number of a failed write: a device
    // without room left is then known by its free space.
    if ((rc & 0xff) == SQLITE_IOERR && systemError == 0 && deviceIsFull(path_))
        systemError = ENOSPC;
    const DatabaseError::Kind kind = kindOf(rc, systemError);
    // Damaged and Busy keep SQLite's text in brackets; DiskFull and IoError replace it with the
    // device's answer.
    if (kind == DatabaseError::Kind::Damaged)
        message = QStringLiteral("the table file is damaged (%1)").arg(message);
    else if (kind == DatabaseError::Kind::Busy)
        message = QStringLiteral("another program holds the table (%1)").arg(message);
    else if (kind == DatabaseError::Kind::DiskFull || kind == DatabaseError::Kind::IoError)
        message = DeviceErrorText(kind, systemError);
    // An empty `what` gives "Table \"path\": …", and a given one gives "Cannot bind a value
    // (\"path\"): …". The raw rc travels with the error for callers that test it, as Table::open
    // does with SQLITE_ERROR.
    const QString prefix = what.isEmpty() ? QStringLiteral("Table \"%1\"").arg(path_) : what + QStringLiteral(" (\"%1\")").arg(path_);
    throw DatabaseError(kind, prefix + QStringLiteral(": ") + message, rc);
}

} // namespace kivo::kdb
