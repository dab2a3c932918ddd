// Making, removing and opening a table file (read-only where this process may not change
// it), its fields and indexes, and the current order.

#include "platform/kdb/kdb_table.h"

#include "platform/kdb/kdb_table_internal.h"
#include "platform/kdb/table_file.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <thread>

namespace kivo::kdb {

namespace {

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

} // namespace

int Table::Impl::fieldIndex(const QString& name) const
{
    for (int i = 0; i < fields->size(); ++i)
        if ((*fields)[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Table::Impl::requireField(const QString& name) const
{
    const int at = fieldIndex(name);
    if (at < 0)
        throw DatabaseError(DatabaseError::Kind::FieldNotFound,
            QStringLiteral("Field '%1' not found in table \"%2\"").arg(name, path));
    return at;
}

int Table::Impl::findIndex(const QString& name) const
{
    for (int i = 0; i < indexes.size(); ++i)
        if (indexes[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void Table::Impl::setOrder(const QString& name)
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

} // namespace kivo::kdb
