#include "platform/kdb/kdb_field_reader.h"

#include "platform/kdb/field_value.h"
#include "platform/kdb/sqlite_connection.h"
#include "platform/kdb/table_file.h"

#include <sqlite3.h>

namespace kivo::kdb {

namespace {

// Writes ASCII bytes into `text` (as QString::fromUtf8 would read them); false, with `text`
// untouched, for bytes beyond ASCII.
bool asciiInto(QByteArrayView bytes, QString& text)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    text.resize(bytes.size());
    QChar* out = text.data();
    for (const char c : bytes)
        *out++ = QLatin1Char(c);
    return true;
}

} // namespace

FieldReader::FieldReader(Table& table, const QList<int>& fields, Bookmark firstKey, Bookmark lastKey)
{
    SqliteConnection& db = table.connection();
    QStringList columns{table_file::quoted(kUniqueField)};
    for (const int field : fields) {
        if (field < 0 || field >= table.fieldCount())
            throw DatabaseError(DatabaseError::Kind::FieldNotFound,
                QStringLiteral("Field %1 not found in table \"%2\"").arg(field).arg(table.path()));
        fields_ << table.fieldDefs().at(field);
        columns << table_file::quoted(fields_.back().name);
    }
    statement_.reset(new Statement(db.prepare(QStringLiteral("SELECT %1 FROM data WHERE \"UNIQUE\" BETWEEN ? AND ? ORDER BY \"UNIQUE\"")
                                                  .arg(columns.join(QStringLiteral(", "))))));
    statement_->bindAt(1, qlonglong(firstKey));
    statement_->bindAt(2, qlonglong(lastKey));
}

FieldReader::~FieldReader() = default;

bool FieldReader::next()
{
    // SQLite would begin again after the last row.
    if (done_)
        return false;
    done_ = !statement_->step();
    return !done_;
}

Bookmark FieldReader::key() const
{
    return statement_->columnInteger(0);
}

void FieldReader::text(int i, QString& text) const
{
    const int column = i + 1;
    const FieldDef& field = fields_.at(i);
    switch (statement_->columnType(column)) {
    case SQLITE_NULL:
        text.resize(0); // reads as "", the room kept
        return;
    case SQLITE_TEXT:
        if (field.type != FieldType::Boolean) {
            const QByteArrayView bytes = statement_->columnUtf8(column);
            if (!asciiInto(bytes, text))
                text = QString::fromUtf8(bytes);
            return;
        }
        break;
    default:
        break;
    }
    text = field_value::toText(field, statement_->column(column));
}

double FieldReader::asFloat(int i) const
{
    const int column = i + 1;
    switch (statement_->columnType(column)) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_INTEGER:
        return double(statement_->columnInteger(column));
    case SQLITE_FLOAT:
        return statement_->columnDouble(column);
    default:
        return field_value::toFloat(fields_.at(i), statement_->column(column));
    }
}

} // namespace kivo::kdb
