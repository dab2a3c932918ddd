// Editing: the edit buffer, insert, edit, post, cancel, delete, and transactions. A post
// checks required fields and text sizes and, for an edited row, that no other connection
// changed it since editing began, in the same transaction as the write.

#include "platform/kdb/kdb_table.h"

#include "platform/kdb/kdb_table_internal.h"
#include "platform/kdb/table_file.h"

#include <optional>

namespace kivo::kdb {

namespace {

// A single static null, so that storedValue() can still return a reference when no row is shown.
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

// Counts code points rather than UTF-16 units: a surrogate pair counts once, so an emoji followed
// by "a" has size 3 but counts 2, while a lone surrogate counts as one.
int characters(const QString& text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    return count;
}

} // namespace

// The buffer lines up with fields by index. Counters are skipped because write() never stores
// them, and a null string skips the length test.
void Table::Impl::checkPost()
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
            // A field of size 10 accepts exactly 10 characters; the 11th throws.
            if (length > field.size)
                throw DatabaseError(DatabaseError::Kind::ValueTooLong,
                    QStringLiteral("Field '%1' holds at most %2 characters; the text has %3")
                        .arg(field.name).arg(field.size).arg(length));
        }
    }
}

// Builds one column list and value list shared by INSERT and UPDATE, then returns the key of the
// row written.
Bookmark Table::Impl::write()
{
    QStringList columns;
    Values values;
    const bool counter = (*fields)[0].type == FieldType::Counter;
    for (int i = 0; i < fields->size(); ++i) {
        if (i == 0 && counter)
            continue;
        // On insert, a null key is left out so the database assigns one, which lastInsertKey()
        // then reports.
        if (i == 0 && state == DataSetState::Insert && buffer[0].isNull())
            continue;
        columns << table_file::quoted((*fields)[i].name);
        values << buffer[i];
    }
    if (state == DataSetState::Insert) {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        // When every column was skipped (a table holding only its counter), the row is inserted
        // with defaults.
        const QString sql = columns.isEmpty() ? QStringLiteral("INSERT INTO data DEFAULT VALUES")
                                              : QStringLiteral("INSERT INTO data (%1) VALUES (%2)").arg(columns.join(u", "), marks.join(u", "));
        db.prepare(sql).bind(values).run();
        return db.lastInsertKey();
    }
    // The key is taken from the current window row, not the buffer, so an edit that changes the
    // key still updates the row it began on; that key binds after all SET values.
    const Bookmark old = current()[0].toLongLong();
    QStringList assignments;
    for (const QString& column : columns)
        assignments << column + QStringLiteral(" = ?");
    if (!assignments.isEmpty()) {
        Statement update = db.prepare(QStringLiteral("UPDATE data SET %1 WHERE \"UNIQUE\" = ?").arg(assignments.join(u", ")));
        update.bind(values).bindAt(int(values.size()) + 1, qlonglong(old));
        update.run();
        // No changed row means no row had the old key anymore.
        if (db.changes() == 0)
            throw DatabaseError(DatabaseError::Kind::Failed,
                QStringLiteral("The row with UNIQUE %1 was deleted by another user").arg(old));
    }
    // A counter or null key keeps the old key; otherwise the buffer's key, which the edit may have
    // changed.
    return counter || buffer[0].isNull() ? old : buffer[0].toLongLong();
}

// In edit: the stored row must be the row as it was when editing began. When another
// connection changed or deleted it meanwhile, the edit ends, the stored row is shown, and
// RowChanged names the fields that differ.
void Table::Impl::checkUnchangedElsewhere()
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
            // Two nulls are equal; a null against a value differs; otherwise values compare
            // directly.
            if (was.isNull() != now.isNull() || (!was.isNull() && was != now))
                differing << (*fields)[i].name;
        }
        if (differing.isEmpty())
            return;
    }
    // The edit is ended and the stored row shown before throwing, so after RowChanged the table is
    // back in Browse and unaffected by the failed post.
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

// --- Table ---

void Table::insert()
{
    d->checkWritable();
    // A pending insert or edit is posted first; if that post throws, no new insert begins.
    if (d->state != DataSetState::Browse)
        post();
    // The buffer starts with one null per field, so an unset key lets the database assign it.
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
    // Editing while already editing keeps the current buffer; with no row shown, edit becomes an
    // insert.
    if (d->state == DataSetState::Edit || d->state == DataSetState::Insert)
        return;
    d->ensure();
    if (!d->hasRow()) {
        insert();
        return;
    }
    d->buffer = d->current();
    // Kept apart from the buffer so checkUnchangedElsewhere() can compare against the row as first
    // read.
    d->editOriginal = d->buffer;
    d->setState(DataSetState::Edit);
}

void Table::post()
{
    d->checkOpen();
    if (d->state != DataSetState::Insert && d->state != DataSetState::Edit)
        notEditing(d->path);
    // The hook runs before the checks, so it can fill required fields.
    if (d->beforePost)
        d->beforePost(*this);
    d->checkPost();
    // The check that the row is as it was and the write are one transaction: no other
    // connection can write between them.
    const bool ownTransaction = !d->db.inTransaction();
    // Inside a caller's transaction the post joins it and leaves commit or rollback to the caller.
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
        // Only a transaction this post began, and one still open, is rolled back; the state and
        // buffer are left as they were, so the user can retry.
        if (ownTransaction && d->db.inTransaction())
            d->db.rollback();
        throw;
    }
    d->changed();
    d->setState(DataSetState::Browse);
    // The posted row carries its final key so showLater() can reposition on it; the copy is taken
    // before the buffer is cleared.
    Values posted = d->buffer;
    posted[0] = qlonglong(key);
    d->buffer.clear();
    d->showLater(posted);
    if (d->afterPost)
        d->afterPost(*this);
    d->notifyReset();
}

void Table::cancel()
{
    // Does nothing outside editing and never touches the database.
    if (d->state != DataSetState::Insert && d->state != DataSetState::Edit)
        return;
    d->buffer.clear();
    d->setState(DataSetState::Browse);
    d->notifyCurrent();
}

void Table::deleteRecord()
{
    d->checkWritable();
    // An unposted insert has no stored row, so deleting it only cancels it; a pending edit is
    // discarded first.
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
    // Reads forward from the deleted row's order key, excluding it, so the following row becomes
    // current.
    d->showForward(d->fetch(Direction::Forward, d->orderKey(row), false, kWindowRows));
    d->notifyReset();
}

void Table::setBeforePost(std::function<void(Table&)> hook) { d->beforePost = std::move(hook); }
void Table::setAfterPost(std::function<void(Table&)> hook) { d->afterPost = std::move(hook); }

void Table::startTransaction()
{
    d->checkWritable();
    // IMMEDIATE takes the write lock at once; later posts see the open transaction and do not
    // begin their own.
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
    // Pending edits are cancelled, and the kept condition keys are forgotten because the
    // rolled-back rows may differ from what was read.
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

const QVariant& Table::storedValue(int field) const
{
    // While editing, the unposted buffer value is returned rather than the stored one.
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
    // Counters are rejected here because write() never stores them.
    if ((*d->fields)[field].type == FieldType::Counter)
        throw DatabaseError(DatabaseError::Kind::ReadOnly,
            QStringLiteral("Field '%1' is a counter and cannot be modified").arg((*d->fields)[field].name));
    d->buffer[field] = stored;
    d->notifyCurrent();
}

} // namespace kivo::kdb
