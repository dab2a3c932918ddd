#include "database/window/db_drag_drop.h"

#include "platform/kdb/kdb_error.h"
#include "platform/records/date_time.h"
#include "platform/rtl/kivo_exceptions.h"
#include "core/kivo4_common.h"

#include <QDate>
#include <QDateTime>

#include <charconv>
#include <cmath>
#include <limits>
#include <set>

namespace kivo::database {

namespace {

using kivo::kMissing;

// The position of the field playing `role` among `fields`, or -1.
int roleField(const TDBDefinition& definition, const QList<kdb::FieldDef>& fields, int role)
{
    const QString name = definition.roleFieldName(role);
    if (name.isEmpty())
        return -1;
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool isUnique(const QString& name)
{
    return name.compare(kdb::kUniqueField, Qt::CaseInsensitive) == 0;
}

// The field as an integer; missing when it is empty or holds no number of 32 bits.
std::int32_t integerOf(const kdb::Row& row, int field)
{
    if (row.isNull(field))
        return kMissing;
    try {
        const qint64 value = row.asInteger(field);
        if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
            return kMissing;
        return std::int32_t(value);
    } catch (const kivo::Error&) {
        return kMissing;
    }
}

// The field's date or date-time as a day count; 0 when it holds none.
double dayCountOf(const kdb::Row& row, int field)
{
    const QVariant value = row.value(field);
    if (value.typeId() == QMetaType::QDateTime)
        return records::toDayCount(value.toDateTime());
    if (value.typeId() == QMetaType::QDate)
        return records::toDayCount(value.toDate());
    return 0;
}

// The frequency of the field in `unit`, in Hz; missing when the field is empty, no number or
// gives no frequency in that unit.
std::int32_t frequencyOf(const kdb::Row& row, int field, int unit)
{
    if (row.isNull(field))
        return kMissing;
    try {
        const int hz = FreqToHz(unit, float(row.asFloat(field)));
        return hz < 0 ? kMissing : hz;
    } catch (const kivo::Error&) {
        return kMissing;
    }
}

// A time of day read in `form`; missing when the text is none.
std::int32_t timeOf(const QString& text, int form)
{
    const int value = ParseTimeHHMM(text, form);
    return value < 0 ? kMissing : value;
}

// The double that prints as the float `value` does in its shortest form: a frequency computed
// as a float is stored as 15.1234, not 15.123399734497.
double shortestDouble(float value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    double out = 0;
    std::from_chars(text, end, out);
    return out;
}

// Writes one field of the new row through `set`, turning a refusal into one that names the
// field, and refuses a text longer than a text field (the table itself would only refuse it
// on post).
template <class Set>
void put(kdb::Table& table, int index, Set&& set)
{
    kdb::Field field = table.field(index);
    try {
        set(field);
    } catch (const kdb::DatabaseError&) {
        throw; // already names the field
    } catch (const kivo::Error& e) {
        throw kivo::ConvertError(QStringLiteral("Field '%1': %2").arg(field.name(), e.message()));
    }
    if (field.type() != kdb::FieldType::String || field.isNull())
        return;
    const QString text = field.asString();
    const auto length = text.toUcs4().size();
    if (length > field.size())
        throw kdb::DatabaseError(kdb::DatabaseError::Kind::ValueTooLong,
                                 QStringLiteral("Field '%1' holds at most %2 characters; the text has %3")
                                     .arg(field.name())
                                     .arg(field.size())
                                     .arg(length));
}

} // namespace

TDragDropRecord FillDragDropRecord(const TDBDefinition& definition, const QList<kdb::FieldDef>& fields,
                                   const kdb::Row& row)
{
    TDragDropRecord r = TDragDropRecord::Missing();
    r.Mode = kMissing;
    std::set<int> roleFields;
    auto text = [&row](int field) { return row.asString(field); };

    for (int role = 0; role < kRoleCount; ++role) {
        const int at = roleField(definition, fields, role);
        if (at < 0 || at >= row.fieldCount())
            continue;
        const int form = definition.roleFormat(role);
        switch (role) {
        case frFrequency: r.Frequency = frequencyOf(row, at, form); break;
        case frMode: r.Mode = ModeCodeOf(text(at), definition.Modes); break;
        case frStart: r.Start = timeOf(text(at), form); break;
        case frStop: r.Stop = timeOf(text(at), form); break;
        case frLocation: r.Location = text(at); break;
        case frLatitude: r.Lat = ParseLatitude(text(at), form); break;
        case frLongitude: r.Lon = ParseLongitude(text(at), form); break;
        case frPower: r.Power = StrToHz(text(at), form); break;
        case frAzimuth: r.Azimuth = integerOf(row, at); break;
        case frDaysOfWeek: r.Days = text(at); break;
        case frTxGain: r.TxGain = integerOf(row, at); break;
        case frDate: r.Date = dayCountOf(row, at); break;
        case frLogOn: r.LogOn = text(at); break;
        case frReceiver: r.Receiver = text(at); break;
        case frAntenna: r.Antenna = text(at); break;
        case frFlux: r.Flux = integerOf(row, at); break;
        case frKIndex: r.KIndex = integerOf(row, at); break;
        case frAudio: r.Audio = text(at); break;
        default: break;
        }
        roleFields.insert(at);
        if (at < 32)
            r.setRole(at);
    }

    // Every other field by name and type. A role field further back than the set reaches
    // travels as its role value only: as an extra field too, its stored text would overwrite
    // the converted value in a target that names its field the same.
    int next = 0;
    for (int i = 0; i < fields.size() && i < row.fieldCount() && next < kDragDropMaxFields; ++i) {
        if (isUnique(fields[i].name) || roleFields.count(i))
            continue;
        TDragDropFieldStructure& e = r.Fields[next++];
        e.Name = fields[i].name;
        e.FieldType = std::uint8_t(fields[i].type);
        switch (e.FieldType) {
        case kDragFieldText: e.Text = text(i); break;
        case kDragFieldInteger: e.Int = row.isNull(i) ? 0 : integerOf(row, i); break;
        case kDragFieldDateTime: e.DateTime = dayCountOf(row, i); break;
        default: break;
        }
    }
    return r;
}

void WriteDragDropRecord(const TDragDropRecord& record, const TDBDefinition& definition, kdb::Table& table)
{
    const QList<kdb::FieldDef>& fields = table.fieldDefs();
    std::set<int> filled;
    auto putText = [&](int at, const QString& value) {
        put(table, at, [&value](kdb::Field& f) { f.setString(value); });
        filled.insert(at);
    };
    auto putInteger = [&](int at, std::int32_t value) {
        put(table, at, [value](kdb::Field& f) { f.setInteger(value); });
        filled.insert(at);
    };

    for (int role = 0; role < kRoleCount; ++role) {
        const int at = roleField(definition, fields, role);
        if (at < 0)
            continue;
        const int form = definition.roleFormat(role);
        switch (role) {
        case frFrequency:
            if (record.Frequency != kMissing) {
                const double value = shortestDouble(HzToFreq(record.Frequency, form));
                put(table, at, [value](kdb::Field& f) { f.setFloat(value); });
                filled.insert(at);
            }
            break;
        case frMode:
            // A code this table has no name for leaves the field empty.
            if (record.Mode != kMissing && record.Mode >= 0 && record.Mode <= 255) {
                if (const auto name = ModeNameOf(std::uint8_t(record.Mode), definition.Modes); name && !name->isEmpty())
                    putText(at, *name);
            }
            break;
        case frStart:
        case frStop: {
            const std::int32_t value = role == frStart ? record.Start : record.Stop;
            if (value != kMissing) {
                if (const auto t = FormatTimeHHMM(value, form, QStringLiteral(".")))
                    putText(at, *t);
            }
            break;
        }
        case frLatitude:
            if (record.Lat != kMissing) {
                if (const auto t = FormatLatitude(record.Lat, form))
                    putText(at, *t);
            }
            break;
        case frLongitude:
            if (record.Lon != kMissing) {
                if (const auto t = FormatLongitude(record.Lon, form))
                    putText(at, *t);
            }
            break;
        case frPower:
            if (record.Power != kMissing)
                putInteger(at, HzToUnitInt(record.Power, form));
            break;
        case frAzimuth:
        case frTxGain:
        case frFlux:
        case frKIndex: {
            const std::int32_t value = role == frAzimuth ? record.Azimuth
                : role == frTxGain                       ? record.TxGain
                : role == frFlux                         ? record.Flux
                                                         : record.KIndex;
            if (value != kMissing)
                putInteger(at, value);
            break;
        }
        case frDate:
            if (record.Date != 0) {
                const QDateTime value = records::fromDayCount(record.Date);
                put(table, at, [&value](kdb::Field& f) { f.setDateTime(value); });
                filled.insert(at);
            }
            break;
        default: {
            const QString* value = role == frLocation ? &record.Location
                : role == frDaysOfWeek                ? &record.Days
                : role == frLogOn                     ? &record.LogOn
                : role == frReceiver                  ? &record.Receiver
                : role == frAntenna                   ? &record.Antenna
                : role == frAudio                     ? &record.Audio
                                                      : nullptr;
            if (value && !value->isEmpty())
                putText(at, *value);
            break;
        }
        }
    }

    // The extra fields, by name and type; what the source left empty stays at the default.
    for (const TDragDropFieldStructure& e : record.Fields) {
        if (e.Name.isEmpty() || isUnique(e.Name))
            continue;
        const int at = table.fieldIndex(e.Name);
        if (at < 0 || filled.count(at) || int(fields[at].type) != e.FieldType)
            continue;
        switch (e.FieldType) {
        case kDragFieldText:
            if (!e.Text.isEmpty())
                putText(at, e.Text);
            break;
        case kDragFieldInteger:
            putInteger(at, e.Int);
            break;
        case kDragFieldDateTime:
            if (e.DateTime != 0) {
                const QDateTime value = records::fromDayCount(e.DateTime);
                put(table, at, [&value](kdb::Field& f) { f.setDateTime(value); });
            }
            break;
        default:
            break;
        }
    }
}

std::optional<QString> FormatLongitude(int value, int form)
{
    const std::int64_t v = value;
    // Three digits of degrees, as the forms' edit masks show them ("075.30W").
    const QString degrees = QStringLiteral("%1").arg(v < 0 ? -v : v, 3, 10, QLatin1Char('0'));
    const QString letter = v < 0 ? QStringLiteral("W") : QStringLiteral("E");
    switch (form) {
    case 0: return QString::number(v);
    case 1: return QString::number(-v);
    case 2: return degrees + letter + QStringLiteral("00");
    case 3: return degrees + QStringLiteral("00") + letter;
    default: return std::nullopt;
    }
}

QByteArray DragDropRecordToStream(const TDragDropRecord& record)
{
    TDragDropRecordObject o;
    o.LoadFromRecord(record);
    return o.SaveToStream();
}

std::optional<TDragDropRecord> DragDropRecordFromStream(const QByteArray& stream)
{
    TDragDropRecordObject o;
    if (o.LoadFromStream(stream) != DragStreamError::None)
        return std::nullopt;
    TDragDropRecord record;
    if (!o.SaveToRecord(record))
        return std::nullopt;
    return record;
}

} // namespace kivo::database
