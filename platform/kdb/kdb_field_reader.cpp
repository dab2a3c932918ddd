#include "platform/kdb/kdb_field_reader.h"

#include "platform/kdb/field_value.h"
#include "platform/kdb/sqlite_connection.h"
#include "platform/kdb/table_file.h"

#include "platform/kdb/sqlite_api.h"

#include <sqlite3.h>

#include <exception>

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

// A stored value as `text`, as Row::asString reads it: `type` its storage class, `utf8` its
// bytes when it is a text, `stored` the value itself (asked for only when needed).
template <typename Stored>
void textOf(const FieldDef& field, int type, QByteArrayView utf8, const Stored& stored, QString& text)
{
    switch (type) {
    case SQLITE_NULL:
        text.resize(0); // reads as "", the room kept
        return;
    case SQLITE_TEXT:
        if (field.type != FieldType::Boolean) {
            if (!asciiInto(utf8, text))
                text = QString::fromUtf8(utf8);
            return;
        }
        break;
    default:
        break;
    }
    text = field_value::toText(field, stored());
}

// A function argument as the value a column read gives (Statement::column).
QVariant valueOf(sqlite3_value* value)
{
    const SqliteApi& api = sqlite();
    switch (api.value_type(value)) {
    case SQLITE_INTEGER:
        return qlonglong(api.value_int64(value));
    case SQLITE_FLOAT:
        return api.value_double(value);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(api.value_text(value)), api.value_bytes(value));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(api.value_blob(value)), api.value_bytes(value));
    default:
        return {};
    }
}

// What the row test's SQL function works with during one keysPassing.
struct RowTestCall {
    QList<FieldDef> fields;
    std::vector<QString> texts;
    const RowTextTest* test = nullptr;
    std::exception_ptr error;
};

constexpr char kRowTestFunction[] = "kivo_row_test";

void rowTestFunction(sqlite3_context* context, int count, sqlite3_value** values)
{
    const SqliteApi& api = sqlite();
    auto* call = static_cast<RowTestCall*>(api.user_data(context));
    try {
        for (int i = 0; i < count; ++i) {
            sqlite3_value* value = values[i];
            const int type = api.value_type(value);
            QByteArrayView utf8;
            if (type == SQLITE_TEXT) {
                // The text first, then its length (in that order, as SQLite asks).
                const auto* bytes = reinterpret_cast<const char*>(api.value_text(value));
                utf8 = QByteArrayView(bytes, api.value_bytes(value));
            }
            textOf(call->fields.at(i), type, utf8, [value] { return valueOf(value); }, call->texts[std::size_t(i)]);
        }
        api.result_int(context, (*call->test)(std::span<const QString>(call->texts)) ? 1 : 0);
    } catch (...) {
        call->error = std::current_exception();
        api.result_error(context, "the row test failed", -1);
    }
}

} // namespace

std::vector<Bookmark> FieldReader::keysPassing(Table& table, const QList<int>& fields, const RowTextTest& test,
                                               Bookmark firstKey, Bookmark lastKey)
{
    SqliteConnection& db = table.connection();
    RowTestCall call;
    QStringList columns;
    for (const int field : fields) {
        if (field < 0 || field >= table.fieldCount())
            throw DatabaseError(DatabaseError::Kind::FieldNotFound,
                QStringLiteral("Field %1 not found in table \"%2\"").arg(field).arg(table.path()));
        call.fields << table.fieldDefs().at(field);
        columns << table_file::quoted(call.fields.back().name);
    }
    call.texts.resize(std::size_t(fields.size()));
    call.test = &test;
    const int arguments = int(fields.size());
    // The function lives while this call runs: nothing else can reach `call`.
    db.setFunction(kRowTestFunction, arguments, &rowTestFunction, &call);
    struct Remove {
        SqliteConnection& db;
        int arguments;
        ~Remove()
        {
            try {
                db.setFunction(kRowTestFunction, arguments, nullptr, nullptr);
            } catch (...) {
            }
        }
    } remove{db, arguments};
    std::vector<Bookmark> keys;
    try {
        Statement select = db.prepare(QStringLiteral("SELECT \"UNIQUE\" FROM data WHERE \"UNIQUE\" BETWEEN ? AND ? AND %1(%2) ORDER BY \"UNIQUE\"")
                                          .arg(QString::fromLatin1(kRowTestFunction), columns.join(QStringLiteral(", "))));
        select.bindAt(1, qlonglong(firstKey));
        select.bindAt(2, qlonglong(lastKey));
        while (select.step())
            keys.push_back(select.columnInteger(0));
    } catch (...) {
        if (call.error)
            std::rethrow_exception(call.error);
        throw;
    }
    return keys;
}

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

std::optional<std::pair<Bookmark, Bookmark>> FieldReader::keyRange(Table& table)
{
    // Each end its own query: SQLite seeks min and max alone.
    Statement span = table.connection().prepare(QStringLiteral("SELECT (SELECT min(\"UNIQUE\") FROM data), (SELECT max(\"UNIQUE\") FROM data)"));
    if (!span.step() || span.columnType(0) == SQLITE_NULL)
        return std::nullopt;
    return std::pair<Bookmark, Bookmark>(span.columnInteger(0), span.columnInteger(1));
}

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
    const int type = statement_->columnType(column);
    const QByteArrayView utf8 = type == SQLITE_TEXT ? statement_->columnUtf8(column) : QByteArrayView();
    textOf(fields_.at(i), type, utf8, [&] { return statement_->column(column); }, text);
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
