// A table's construction and state, the checks every call makes first, the signals a grid
// hears (held back while controls are disabled), and Field and Row, which read and write one
// value with the Delphi conversions. The table's other jobs are in the kdb_table_* units.

#include "platform/kdb/kdb_table.h"

#include "platform/kdb/field_value.h"
#include "platform/kdb/kdb_table_internal.h"

namespace kivo::kdb {

// --- checks and notifications ---

void Table::Impl::checkOpen() const
{
    if (!open)
        throw DatabaseError(DatabaseError::Kind::Failed, QStringLiteral("The table is not open"));
    if (std::this_thread::get_id() != thread)
        throw DatabaseError(DatabaseError::Kind::Failed,
            QStringLiteral("Table \"%1\" is used by a thread that did not open it").arg(path));
}

void Table::Impl::checkWritable() const
{
    checkOpen();
    if (readOnly)
        throw DatabaseError(DatabaseError::Kind::ReadOnly,
            QStringLiteral("Cannot modify a read-only table (\"%1\")").arg(path));
}

void Table::Impl::notifyCurrent()
{
    if (disabled)
        resetPending = true;
    else
        emit q->currentChanged();
}

void Table::Impl::notifyReset()
{
    if (disabled) {
        resetPending = true;
        return;
    }
    emit q->dataReset();
    emit q->currentChanged();
}

void Table::Impl::setState(DataSetState next)
{
    if (state == next)
        return;
    state = next;
    emit q->stateChanged(next);
}

void Table::Impl::changed()
{
    ++generation;
    count.reset();
}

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

Table::Table(QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>(this))
{
}

Table::~Table() = default;

bool Table::isOpen() const { return d->open; }
bool Table::isReadOnly() const { return d->readOnly; }
QString Table::path() const { return d->path; }
DataSetState Table::state() const { return d->state; }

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

SqliteConnection& Table::connection()
{
    d->checkOpen();
    return d->db;
}

} // namespace kivo::kdb

#include "moc_kdb_table.cpp"
