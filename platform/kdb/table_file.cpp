#include "platform/kdb/table_file.h"

#include "platform/kdb/kdb_error.h"
#include "platform/kdb/sqlite_api.h"
#include "platform/kdb/sqlite_connection.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace kivo::kdb::table_file {

namespace {

[[noreturn]] void invalid(const QString& message)
{
    throw DatabaseError(DatabaseError::Kind::InvalidSchema, message);
}

[[noreturn]] void damaged(const QString& path, const QString& what)
{
    throw DatabaseError(DatabaseError::Kind::Damaged,
        QStringLiteral("Table \"%1\" is damaged: %2").arg(path, what));
}

int findField(const QList<FieldDef>& fields, const QString& name)
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool isPlainName(const QString& name)
{
    // Printable, without the separator of index lists; anything else is quoted safely anyway,
    // but a name the definition file cannot hold is refused here.
    if (name.trimmed() != name || name.isEmpty())
        return false;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c == u';')
            return false;
    return true;
}

} // namespace

QString quoted(const QString& name)
{
    QString text = name;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

QString sqlIndexName(const QString& name)
{
    return quoted(QStringLiteral("kdb index ") + name.toUpper());
}

QString columnDeclaration(const FieldDef& field)
{
    QString type;
    switch (field.type) {
    case FieldType::String: type = QStringLiteral("VARCHAR(%1) COLLATE NOCASE").arg(field.size); break;
    case FieldType::Memo: type = QStringLiteral("TEXT COLLATE NOCASE"); break;
    case FieldType::SmallInt: type = QStringLiteral("SMALLINT"); break;
    case FieldType::Integer: type = QStringLiteral("INTEGER"); break;
    case FieldType::Boolean: type = QStringLiteral("BOOLEAN"); break;
    case FieldType::Float: type = QStringLiteral("DOUBLE"); break;
    case FieldType::Currency: type = QStringLiteral("CURRENCY DOUBLE"); break;
    case FieldType::Date: type = QStringLiteral("DATE"); break;
    case FieldType::Time: type = QStringLiteral("TIME"); break;
    case FieldType::DateTime: type = QStringLiteral("DATETIME"); break;
    case FieldType::Counter: type = QStringLiteral("INTEGER"); break;
    }
    QString declaration = quoted(field.name) + u' ' + type;
    if (field.required)
        declaration += QStringLiteral(" NOT NULL");
    return declaration;
}

IndexDef checkIndex(const QList<FieldDef>& fields, const QList<IndexDef>& indexes, const IndexDef& index)
{
    if (!isPlainName(index.name))
        invalid(QStringLiteral("Invalid index name \"%1\"").arg(index.name));
    for (const IndexDef& other : indexes)
        if (other.name.compare(index.name, Qt::CaseInsensitive) == 0)
            invalid(QStringLiteral("Index \"%1\" exists already").arg(index.name));
    if (index.fields.isEmpty())
        invalid(QStringLiteral("Index \"%1\" names no field").arg(index.name));
    IndexDef checked{index.name, {}};
    for (const QString& name : index.fields) {
        const int at = findField(fields, name);
        if (at < 0)
            invalid(QStringLiteral("Index \"%1\": field '%2' not found").arg(index.name, name));
        checked.fields << fields[at].name;
    }
    return checked;
}

void checkSchema(const TableSchema& schema)
{
    if (schema.fields.isEmpty() || schema.fields[0].name.compare(kUniqueField, Qt::CaseInsensitive) != 0
        || (schema.fields[0].type != FieldType::Counter && schema.fields[0].type != FieldType::Integer))
        invalid(QStringLiteral("A table starts with the field \"UNIQUE\", a counter or an integer"));
    QSet<QString> names;
    for (int i = 0; i < schema.fields.size(); ++i) {
        const FieldDef& field = schema.fields[i];
        if (!isPlainName(field.name))
            invalid(QStringLiteral("Invalid field name \"%1\"").arg(field.name));
        if (!isFieldTypeCode(int(field.type)))
            invalid(QStringLiteral("Field '%1' has the unknown type %2").arg(field.name).arg(int(field.type)));
        if (field.type == FieldType::Counter && i != 0)
            invalid(QStringLiteral("Field '%1': only \"UNIQUE\" can be a counter").arg(field.name));
        if (field.type == FieldType::String && (field.size < 1 || field.size > 65535))
            invalid(QStringLiteral("Text field '%1' needs a size from 1 to 65535, not %2").arg(field.name).arg(field.size));
        const QString key = field.name.toCaseFolded();
        if (names.contains(key))
            invalid(QStringLiteral("Field '%1' is named twice").arg(field.name));
        names.insert(key);
    }
    QList<IndexDef> indexes;
    for (const IndexDef& index : schema.indexes)
        indexes << checkIndex(schema.fields, indexes, index);
}

QString createIndexSql(const QList<FieldDef>& fields, const IndexDef& index)
{
    QStringList columns;
    for (const QString& name : index.fields)
        columns << quoted(fields[findField(fields, name)].name);
    return QStringLiteral("CREATE INDEX %1 ON data (%2)").arg(sqlIndexName(index.name), columns.join(u", "));
}

void create(const QString& path, const TableSchema& schema)
{
    checkSchema(schema);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString file = path + QLatin1String(suffix);
        QFile existing(file);
        if (QFileInfo::exists(file) && !existing.remove())
            throw DatabaseError(DatabaseError::Kind::CannotOpen,
                QStringLiteral("Cannot replace table \"%1\": \"%2\" cannot be removed (%3)").arg(path, file, existing.errorString()));
    }
    // A new table is a user's document: its file is made as every program makes a new file
    // (0666 less the umask; SQLite would ask for 0644), and SQLite takes the empty file as a new
    // database, its -wal and -shm files made with the same mode.
    if (const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        fd >= 0)
        ::close(fd);
    SqliteConnection connection;
    connection.open(path, SqliteConnection::Mode::Create);
    connection.execute(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA application_id=%1; PRAGMA user_version=%2")
                           .arg(kApplicationId).arg(kLayoutVersion));

    QStringList columns;
    for (const FieldDef& field : schema.fields) {
        if (&field == &schema.fields[0])
            columns << quoted(field.name) + (field.type == FieldType::Counter
                                                 ? QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT")
                                                 : QStringLiteral(" INTEGER PRIMARY KEY"));
        else
            columns << columnDeclaration(field);
    }
    connection.execute(QStringLiteral("BEGIN"));
    connection.execute(QStringLiteral("CREATE TABLE data (%1)").arg(columns.join(u", ")));
    connection.execute(QStringLiteral(
        "CREATE TABLE kdb_fields (position INTEGER PRIMARY KEY, name TEXT NOT NULL, type INTEGER NOT NULL,"
        " size INTEGER NOT NULL, required INTEGER NOT NULL);"
        "CREATE TABLE kdb_indexes (name TEXT PRIMARY KEY COLLATE NOCASE, fields TEXT NOT NULL)"));
    for (int i = 0; i < schema.fields.size(); ++i) {
        const FieldDef& field = schema.fields[i];
        connection.prepare(QStringLiteral("INSERT INTO kdb_fields VALUES (?, ?, ?, ?, ?)"))
            .bind({i, field.name, int(field.type), field.size, field.required ? 1 : 0})
            .run();
    }
    for (const IndexDef& index : schema.indexes) {
        const IndexDef checked = checkIndex(schema.fields, {}, index);
        connection.execute(createIndexSql(schema.fields, checked));
        connection.prepare(QStringLiteral("INSERT INTO kdb_indexes VALUES (?, ?)"))
            .bind({checked.name, checked.fields.join(u';')})
            .run();
    }
    connection.execute(QStringLiteral("COMMIT"));
    // The table is whole in its own file before this returns: a write-ahead log that could not
    // be copied into it (a full device) is a failure here, not a table that lacks its fields
    // once the log is gone.
    Statement checkpoint = connection.prepare(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    if (!checkpoint.step() || checkpoint.columnInteger(0) != 0)
        throw DatabaseError(DatabaseError::Kind::Busy,
            QStringLiteral("Table \"%1\" could not be completed: another program holds it").arg(path));
}

void checkFileHead(const QString& path)
{
    if (!QFileInfo::exists(path))
        throw DatabaseError(DatabaseError::Kind::CannotOpen,
            QStringLiteral("Cannot open table \"%1\": the file does not exist").arg(path));
    // The head is read through SQLite's own file layer, never through a descriptor of our
    // own: closing any descriptor of a file drops every lock this process holds on it, so a
    // second table opened on a file that is already open (a scan thread, a dialog) would
    // leave the first one writing without locks, and another program could then remove its
    // write-ahead log. SQLite keeps such a descriptor until the locks are released.
    QString missing;
    if (!sqliteLoaded(&missing))
        throw DatabaseError(DatabaseError::Kind::CannotOpen, QStringLiteral("Cannot open table \"%1\": %2").arg(path, missing));
    sqlite3_vfs* vfs = sqlite().vfs_find(nullptr);
    std::vector<char> handle(std::size_t(vfs->szOsFile), 0);
    auto* file = reinterpret_cast<sqlite3_file*>(handle.data());
    const QByteArray name = QFileInfo(path).absoluteFilePath().toUtf8();
    int outFlags = 0;
    if (!QFileInfo(path).isFile())
        throw DatabaseError(DatabaseError::Kind::CannotOpen,
            QStringLiteral("Cannot open table \"%1\": it is not a regular file").arg(path));
    errno = 0;
    if (vfs->xOpen(vfs, name.constData(), file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &outFlags) != SQLITE_OK) {
        const int error = errno;
        throw DatabaseError(DatabaseError::Kind::CannotOpen,
            QStringLiteral("Cannot open table \"%1\": the file cannot be read (%2)")
                .arg(path, error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("unknown reason")));
    }
    QByteArray head(16, '\0');
    const int rc = file->pMethods->xRead(file, head.data(), 16, 0); // a short file reads as zeros
    file->pMethods->xClose(file);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        throw DatabaseError(DatabaseError::Kind::IoError,
            QStringLiteral("Table \"%1\" cannot be read: %2")
                .arg(path, DeviceErrorText(DatabaseError::Kind::IoError, vfs->xGetLastError ? vfs->xGetLastError(vfs, 0, nullptr) : 0)), rc);
    if (head != QByteArray("SQLite format 3\0", 16))
        throw DatabaseError(DatabaseError::Kind::NotATable,
            QStringLiteral("\"%1\" is not a table of this program: it is no SQLite file "
                           "(a Paradox table has to be converted first)").arg(path));
}

TableSchema read(SqliteConnection& connection)
{
    const QString path = connection.path();
    qint64 applicationId = 0;
    qint64 layout = 0;
    {
        Statement id = connection.prepare(QStringLiteral("PRAGMA application_id"));
        if (id.step())
            applicationId = id.columnInteger(0);
    }
    {
        Statement version = connection.prepare(QStringLiteral("PRAGMA user_version"));
        if (version.step())
            layout = version.columnInteger(0);
    }
    if (applicationId != kApplicationId)
        throw DatabaseError(DatabaseError::Kind::NotATable,
            QStringLiteral("\"%1\" is an SQLite file of another program, not a table of this program").arg(path));
    if (layout != kLayoutVersion)
        throw DatabaseError(DatabaseError::Kind::NotATable,
            QStringLiteral("Table \"%1\" has the layout %2, which this version does not read").arg(path).arg(layout));

    TableSchema schema;
    {
        Statement fields = connection.prepare(QStringLiteral("SELECT position, name, type, size, required FROM kdb_fields ORDER BY position"));
        while (fields.step()) {
            if (fields.columnInteger(0) != schema.fields.size())
                damaged(path, QStringLiteral("the field list has a gap"));
            FieldDef field;
            field.name = fields.column(1).toString();
            const qint64 type = fields.columnInteger(2);
            if (!isFieldTypeCode(int(type)) || type != int(type))
                damaged(path, QStringLiteral("field '%1' has the unknown type %2").arg(field.name).arg(type));
            field.type = FieldType(type);
            field.size = int(fields.columnInteger(3));
            field.required = fields.columnInteger(4) != 0;
            schema.fields << field;
        }
    }
    {
        Statement indexes = connection.prepare(QStringLiteral("SELECT name, fields FROM kdb_indexes ORDER BY rowid"));
        while (indexes.step())
            schema.indexes << IndexDef{indexes.column(0).toString(), splitIndexFields(indexes.column(1).toString())};
    }
    try {
        checkSchema(schema);
    } catch (const DatabaseError& e) {
        damaged(path, e.message());
    }
    // The columns SQLite has must be the fields described, in order.
    QStringList columns;
    {
        Statement info = connection.prepare(QStringLiteral("SELECT name FROM pragma_table_info('data') ORDER BY cid"));
        while (info.step())
            columns << info.column(0).toString();
    }
    if (columns.size() != schema.fields.size())
        damaged(path, QStringLiteral("it has %1 columns for %2 fields").arg(columns.size()).arg(schema.fields.size()));
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i] != schema.fields[i].name)
            damaged(path, QStringLiteral("column %1 is \"%2\", not the field '%3'").arg(i).arg(columns[i], schema.fields[i].name));
    for (const IndexDef& index : schema.indexes) {
        Statement exists = connection.prepare(QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'index' AND name = ?"));
        exists.bind({QStringLiteral("kdb index ") + index.name.toUpper()});
        if (!exists.step())
            damaged(path, QStringLiteral("index \"%1\" is missing").arg(index.name));
    }
    return schema;
}

} // namespace kivo::kdb::table_file
