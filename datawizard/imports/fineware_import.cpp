/*
 * Turns a Fineware list into a new frequency database, where each source record yields one row per
 * usable frequency slot. SourceColumns finds the source fields by name once, record() pulls a
 * row's values into a TFinewareRecord, and FinewareRowsOf splits that record into TFinewareRow
 * values. The copy step of ImportFineware writes those rows, numbers them and gathers the mode
 * names it meets. After the copy, the gathered modes become the mode entries through
 * FinewareModeCode, and the last lambda sets the definition's flags and field roles.
 */
#include "datawizard/imports/fineware_import.h"

#include "datawizard/core/dsi_definitions.h"
#include "datawizard/imports/import_steps.h"
#include "datawizard/imports/list_import_run.h"
#include "datawizard/sources/foreign_table.h"
#include "platform/kdb/kdb_table.h"

#include <QFileInfo>
#include <QHash>

#include <cmath>

namespace kivo::dsi {

using namespace kivo::database;
using kdb::FieldType;

namespace {

// UNIQUE is a plain integer here, not a counter, because the copy numbers the rows itself.
const QList<TImportField> kFinewareFields{
    {"UNIQUE", FieldType::Integer, 0, true, "UNIQUE"},
    {"FREQ", FieldType::Float, 0, true, "Frequency"},
    {"STATION", FieldType::String, 36, false, "Station"},
    {"START", FieldType::String, 5, false, "Start"},
    {"END", FieldType::String, 5, false, "Stop"},
    {"LOCATION", FieldType::String, 23, false, "Location"},
    {"COUNTRY", FieldType::String, 20, false, "Country"},
    {"TARGET", FieldType::String, 23, false, "Target"},
    {"LANGUAGE", FieldType::String, 13, false, "Language"},
    {"ITU", FieldType::String, 3, false, "ITU"},
    {"REMARKS", FieldType::String, 30, false, "Remarks"},
    {"POWER", FieldType::Integer, 0, false, "Power"},
    {"AZIMUTH", FieldType::Integer, 0, false, "Beam"},
    {"STATUS", FieldType::String, 12, false, "STATUS"},
    {"MODE", FieldType::String, 1, false, "Mode"},
};

const QStringList kFinewareIndices{
    "FREQ;START;STATION",   "STATION;START;FREQ",  "LOCATION;STATION;FREQ",
    "ITU;STATION;FREQ",     "COUNTRY;STATION;FREQ", "START;STATION;FREQ",
    "END;STATION;FREQ",     "LANGUAGE;STATION;START", "TARGET;STATION;START",
};

const QStringList kFinewareOrder{"FREQ", "START", "STATION"};

// The number is raised before each use, so the first row written gets 20002; the progress range
// starts at this value too.
constexpr qint64 kFirstFinewareNumber = 20001;

// Replaces every occurrence of `what` with a space and keeps the length: "Radio, City" becomes
// "Radio  City".
QString blanked(QString text, QChar what)
{
    return text.replace(what, QLatin1Char(' '));
}

// The number a source value holds: a number field's value, or a text that reads as one.
std::optional<double> numberOf(const QVariant& value)
{
    // A null value, a text that does not read as a number after trimming (" 6070 " reads as 6070),
    // or an infinite or NaN result gives no number, so callers can tell a missing value from zero.
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    const double number = value.typeId() == QMetaType::QString
        ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

QVariant wholeNumberOf(const QVariant& value, double factor)
{
    const auto number = numberOf(value);
    if (!number)
        return {};
    // The rounded product must fit a 32-bit signed integer, or the value is dropped; with factor
    // 1000, a power of 2.5 becomes 2500.
    const double scaled = std::round(*number * factor);
    if (std::fabs(scaled) > 2147483647.0)
        return {};
    return qlonglong(scaled);
}

// Where each source field the import reads sits in a source row (-1: the table has none).
struct SourceColumns {
    int id = -1, start = -1, end = -1, abbr = -1, lang = -1, country = -1, notes = -1, target = -1;
    struct Slot {
        int fr = -1, xm = -1, mo = -1, az = -1, pw = -1;
    };
    std::array<Slot, kFinewareSlots> perSlot;

    explicit SourceColumns(const QList<ForeignField>& fields)
    {
        // Names are trimmed and upper-cased, so "fr01 " and "FR01" match; when two fields give the
        // same name, the later index replaces the earlier one.
        QHash<QString, int> at;
        for (int i = 0; i < fields.size(); ++i)
            at.insert(fields[i].name.trimmed().toUpper(), i);
        auto find = [&at](const QString& name) { return at.value(name, -1); };
        id = find("ID");
        start = find("START");
        end = find("END");
        abbr = find("ABBR");
        lang = find("LANG");
        country = find("COUNTRY");
        notes = find("NOTES");
        target = find("TARGET");
        for (int s = 0; s < kFinewareSlots; ++s) {
            // Slot s gets the two-digit suffix s + 1, so slot 0 reads FR01, XM01, MO01, AZ01 and
            // PW01.
            const QString nn = QStringLiteral("%1").arg(s + 1, 2, 10, QLatin1Char('0'));
            perSlot[s] = {find("FR" + nn), find("XM" + nn), find("MO" + nn), find("AZ" + nn), find("PW" + nn)};
        }
    }

    // True when at least one FRnn column exists; without one, no row could ever be written.
    bool hasFrequencies() const
    {
        return std::any_of(perSlot.begin(), perSlot.end(), [](const Slot& s) { return s.fr >= 0; });
    }

    TFinewareRecord record(const QVariantList& row) const
    {
        // A missing column (-1) or a row shorter than the index gives a null value, which reads as
        // an empty text.
        auto value = [&row](int i) { return i >= 0 && i < row.size() ? row[i] : QVariant(); };
        auto text = [&value](int i) { return value(i).toString(); };
        TFinewareRecord r;
        r.id = text(id);
        r.start = text(start);
        r.end = text(end);
        r.abbr = text(abbr);
        r.language = text(lang);
        r.country = text(country);
        r.notes = text(notes);
        r.target = text(target);
        for (int s = 0; s < kFinewareSlots; ++s)
            r.perSlot[s] = {value(perSlot[s].fr), text(perSlot[s].xm), text(perSlot[s].mo), value(perSlot[s].az),
                          value(perSlot[s].pw)};
        return r;
    }
};

} // namespace

QString FinewareTime(const QString& hhmm)
{
    // A blank time stays empty. Otherwise a dot goes after the first two characters, so "0630"
    // becomes "06.30", the five characters the START and END columns hold.
    const QString time = hhmm.trimmed();
    if (time.isEmpty())
        return time;
    return time.left(2) + QLatin1Char('.') + time.mid(2);
}

// Only the exact names "L" and "U" get their own codes (6 and 5); any other name, lower case
// included, gets 1.
std::uint8_t FinewareModeCode(const QString& name)
{
    if (name == QLatin1String("L"))
        return 6;
    if (name == QLatin1String("U"))
        return 5;
    return 1;
}

QList<TFinewareRow> FinewareRowsOf(const TFinewareRecord& record, QStringList* problems)
{
    QList<TFinewareRow> rows;
    // Each slot gives at most one row, and the record's shared texts (times, ITU, language,
    // country, notes, target) are copied into every row.
    for (int s = 0; s < kFinewareSlots; ++s) {
        const TFinewareSlot& slot = record.perSlot[s];
        const auto freq = numberOf(slot.frequency);
        // A blank slot is passed over silently, while a non-blank one that is not a number is
        // reported with its slot number, as in: frequency 03 "abc" is not a number.
        if (!freq) {
            const QString text = slot.frequency.toString().trimmed();
            if (problems && !text.isEmpty())
                *problems << QStringLiteral("frequency %1 \"%2\" is not a number").arg(s + 1, 2, 10, QLatin1Char('0')).arg(text);
            continue;
        }
        // Zero or negative frequencies are dropped without a problem line.
        if (*freq <= 0)
            continue;
        TFinewareRow row;
        row.freq = *freq;
        row.station = blanked(record.id, ',');
        row.mode = slot.mode.trimmed();
        // Location, power and azimuth are set only when the site is non-blank; otherwise they are
        // not set here.
        if (!slot.site.trimmed().isEmpty()) {
            row.location = blanked(slot.site, ',');
            row.power = wholeNumberOf(slot.power, 1000);
            row.azimuth = wholeNumberOf(slot.azimuth, 1);
        }
        row.start = FinewareTime(record.start);
        row.end = FinewareTime(record.end);
        row.itu = record.abbr;
        row.language = blanked(record.language, ',');
        row.country = blanked(record.country, ',');
        row.remarks = record.notes;
        row.target = blanked(record.target, '/');
        rows << row;
    }
    return rows;
}

TImportResult ImportFineware(const TImportRequest& request, TImportProgress& progress)
{
    TImportResult result;
    TListImportRun run(request, progress, result);
    progress.line(QStringLiteral("Building A Working Copy of Fineware Database..."));

    // A table that cannot be opened, or one with no FRnn field, fails the run before execute is
    // reached.
    ForeignTableOpening opening = OpenForeignTable(request.sourcePath);
    if (!opening.table)
        return run.fail(opening.error);
    ForeignTable& source = *opening.table;
    const SourceColumns columns(source.fields());
    if (!columns.hasFrequencies())
        return run.fail(QStringLiteral("%1 is not a Fineware list: it has none of the fields FR01 to FR10")
                            .arg(QFileInfo(request.sourcePath).fileName()));

    return run.execute(
        kFinewareFields,
        [&](kdb::Table& table, TRowFields& row) {
            progress.line(QStringLiteral("Copying Records ..."));
            // The range runs over source record numbers offset by 20001, to match the position set
            // every tenth record below.
            progress.range(kFirstFinewareNumber, kFirstFinewareNumber + source.rowCount());
            TModeList modes;
            qint64 number = kFirstFinewareNumber;
            QVariantList values;
            QStringList problems;
            while (source.readRow(&values)) {
                // The record just read; it is used for the row label, the problem lines and the
                // progress.
                const qint64 recordNo = source.position();
                row.setRow(QStringLiteral("Record %1").arg(recordNo));
                // The list is reused, so clearing it keeps one record's problems from being
                // reported with the next.
                problems.clear();
                int rows = 0;
                for (const TFinewareRow& r : FinewareRowsOf(columns.record(values), &problems)) {
                    table.append();
                    // The numbers follow write order, one per row rather than one per source
                    // record, so a record with three frequencies takes three numbers.
                    row.at("UNIQUE").setInteger(++number);
                    row.at("FREQ").setFloat(r.freq);
                    row.setText("STATION", r.station.trimmed());
                    row.setText("START", r.start);
                    row.setText("END", r.end);
                    row.setText("LOCATION", r.location.trimmed());
                    row.setText("COUNTRY", r.country.trimmed());
                    row.setText("TARGET", r.target.trimmed());
                    row.setText("LANGUAGE", r.language.trimmed());
                    row.setText("ITU", r.itu.trimmed());
                    row.setText("REMARKS", r.remarks.trimmed());
                    if (!r.power.isNull())
                        row.at("POWER").setValue(r.power);
                    if (!r.azimuth.isNull())
                        row.at("AZIMUTH").setValue(r.azimuth);
                    // setText returns what it wrote to MODE, and that name joins the mode list
                    // only after the row is posted.
                    const QString mode = row.setText("MODE", r.mode);
                    table.post();
                    if (!mode.isEmpty())
                        modes.add(mode);
                    ++rows;
                }
                for (const QString& problem : problems)
                    run.skip(QStringLiteral("Record %1: %2").arg(recordNo).arg(problem));
                // Only a record that gave no row and no problem line gets this line, such as one
                // whose slots are all blank or zero.
                if (rows == 0 && problems.isEmpty())
                    run.skip(QStringLiteral("Record %1: no frequency above 0").arg(recordNo));
                // The bar moves every tenth record, and cancel is checked after each whole record,
                // once all its rows are posted.
                if (recordNo % 10 == 0)
                    progress.position(kFirstFinewareNumber + recordNo);
                if (progress.cancelled())
                    return false;
            }
            // Reached only when the copy ran to the end: the source's own report lines join the
            // notes, and the distinct modes met become the mode entries, each coded by
            // FinewareModeCode.
            for (const QString& line : source.report())
                run.note(line);
            run.setModes(modes.names(), FinewareModeCode);
            return true;
        },
        kFinewareOrder, kFinewareIndices,
        [](TDBDefinition& definition) {
            definition.KindFlag = 0;
            definition.LookupLocation = 1;
            definition.ReadOnly = 1;
            SetRole(definition, "FREQ", frFrequency, 1);
            SetRole(definition, "MODE", frMode);
            SetRole(definition, "START", frStart, 0);
            SetRole(definition, "END", frStop, 0);
            SetRole(definition, "LOCATION", frLocation);
            SetRole(definition, "POWER", frPower, 0);
            SetRole(definition, "AZIMUTH", frAzimuth);
        },
        QStringList{"STATION", "LOCATION", "LANGUAGE", "TARGET", "COUNTRY", "MODE"});
}

} // namespace kivo::dsi
