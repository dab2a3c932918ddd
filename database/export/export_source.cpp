/*
 * Reads the export's rows from a kdb table as display texts. The constructor resolves each
 * requested field once into an index, a field definition and a column (caption, numeric flag,
 * temporal kind, text width). texts() then uses those parallel lists to turn one row into one
 * string per field through ExportText. Without keys, rows come from the caller's table by record
 * number; with keys, each row is found through a second, read-only table the source owns.
 */
#include "database/export/export_source.h"

#include "platform/kdb/field_value.h"
#include "platform/rtl/date_format.h"

namespace kivo::database {

namespace {

const rtl::DateFormatSettings& ExportDateSettings()
{
    static const rtl::DateFormatSettings settings; // "/" and ":" with AM and PM, whatever the locale
    return settings;
}

// Decides TExportColumn::numeric, which the HTML, text and RTF writers use to right-align cells.
bool IsNumericType(kdb::FieldType type)
{
    switch (type) {
    case kdb::FieldType::SmallInt:
    case kdb::FieldType::Integer:
    case kdb::FieldType::Float:
    case kdb::FieldType::Currency:
    case kdb::FieldType::Counter:
        return true;
    default:
        return false;
    }
}

// Default text width for the plain-text writer, which widens it to the caption's length: a String
// of size 0 gets 1, and one of size 255 gets 60.
int TextWidth(const kdb::FieldDef& def)
{
    switch (def.type) {
    case kdb::FieldType::String: return qBound(1, def.size, 60);
    case kdb::FieldType::Memo: return 60;
    case kdb::FieldType::Date: return 10;
    case kdb::FieldType::Time: return 8;
    case kdb::FieldType::DateTime: return 19;
    case kdb::FieldType::Boolean: return 5;
    default: return 12;
    }
}

} // namespace

QString ExportText(kdb::FieldType type, const QVariant& natural)
{
    // A null value is an empty cell whatever the field's type.
    if (natural.isNull())
        return {};
    switch (type) {
    case kdb::FieldType::Date:
        return rtl::formatDateTime(QStringLiteral("m/d/yyyy"), QDateTime(natural.toDate(), QTime(0, 0)),
                                   ExportDateSettings());
    case kdb::FieldType::Time:
        // The time is put on a fixed date only to pass a QDateTime; the pattern writes no date.
        return rtl::formatDateTime(QStringLiteral("h:nn AMPM"), QDateTime(QDate(2000, 1, 1), natural.toTime()),
                                   ExportDateSettings());
    case kdb::FieldType::DateTime:
        return rtl::formatDateTime(QStringLiteral("h:nn AMPM m/d/yyyy"), natural.toDateTime(),
                                   ExportDateSettings());
    case kdb::FieldType::Boolean:
        return natural.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case kdb::FieldType::Float:
    case kdb::FieldType::Currency:
        return kdb::field_value::floatText(natural.toDouble());
    default:
        return natural.toString();
    }
}

TTableExportSource::TTableExportSource(const kdb::Table& table, const QList<TExportField>& fields)
    : table_(table)
{
    for (const TExportField& field : fields) {
        // The first field the table lacks stops construction with FieldNotFound; a field named
        // twice gets two columns.
        const int index = table.fieldIndex(field.name);
        if (index < 0)
            throw kdb::DatabaseError(kdb::DatabaseError::Kind::FieldNotFound,
                                     QStringLiteral("Field '%1' not found").arg(field.name));
        const kdb::FieldDef& def = table.fieldDefs().at(index);
        fieldIndexes_ << index;
        defs_ << def;
        TExportColumn column;
        column.caption = field.caption.isEmpty() ? def.name : field.caption;
        column.numeric = IsNumericType(def.type);
        column.temporal = def.type == kdb::FieldType::Date       ? TExportTemporal::Date
                          : def.type == kdb::FieldType::Time     ? TExportTemporal::Time
                          : def.type == kdb::FieldType::DateTime ? TExportTemporal::DateTime
                                                                 : TExportTemporal::None;
        column.width = TextWidth(def);
        columns_ << column;
    }
}

TTableExportSource::TTableExportSource(const kdb::Table& table, const QList<TExportField>& fields,
                                       const QList<kdb::Bookmark>& keys)
    : TTableExportSource(table, fields)
{
    byKeys_ = true;
    keys_ = keys;
    keyed_ = std::make_unique<kdb::Table>();
    // A connection of its own, so gotoBookmark moves keyed_'s cursor and not the caller's table.
    keyed_->open(table.path(), kdb::OpenMode::ReadOnly);
}

TTableExportSource::~TTableExportSource() = default;

QList<TExportColumn> TTableExportSource::columns() const { return columns_; }

int TTableExportSource::rowCount() const { return byKeys_ ? int(keys_.size()) : table_.recordCount(); }

QList<QStringList> TTableExportSource::rows(int first, int count)
{
    QList<QStringList> result;
    if (!byKeys_) {
        // Record numbers count from 1, so row first 0 is record 1.
        for (const kdb::Row& row : table_.rows(first + 1, count))
            result << texts(row);
        return result;
    }
    // Clamped to the key list; a key gotoBookmark cannot find adds no row, so fewer than count
    // rows can come back.
    for (int i = first; i < first + count && i < keys_.size(); ++i)
        if (keyed_->gotoBookmark(keys_[i]))
            result << texts(keyed_->currentRow());
    return result;
}

QStringList TTableExportSource::texts(const kdb::Row& row) const
{
    QStringList cells;
    for (int i = 0; i < fieldIndexes_.size(); ++i)
        cells << ExportText(defs_[i].type, row.value(fieldIndexes_[i]));
    return cells;
}

} // namespace kivo::database
