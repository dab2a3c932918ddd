/*
 * Builds a new frequency database from an ILGRadio dBase table. TIlgSource looks up the source's
 * columns by name once. Each source row then passes whyNotTaken, and each taken row is appended
 * and filled by TIlgRowWriter, which cleans the texts, converts times, coordinates, power, areas,
 * status and mode, and gathers the modes it meets. The plan handed to TListImportRun holds the
 * schema, this copy step, the sort order, the index lists and a definition step. That step reads
 * the gathered modes, so it depends on the copy having run.
 */
#include "datawizard/imports/ilgradio_import.h"

#include "datawizard/core/dsi_definitions.h"
#include "datawizard/imports/import_steps.h"
#include "datawizard/imports/list_import_run.h"
#include "datawizard/sources/foreign_table.h"
#include "platform/kdb/kdb_table.h"

#include <cmath>
#include <limits>

namespace kivo::dsi {

using namespace kivo::database;
using kdb::FieldType;

namespace {

// TARGET holds all nine areas ("NA CA SA EU AF ME AS AU PA") and STATUS "Not Confirmed":
// both a little wider than the list's texts would need otherwise.
const QList<TImportField> kIlgFields{
    {"UNIQUE", FieldType::Integer, 0, true, "UNIQUE"},
    {"FREQ", FieldType::Float, 0, true, "Frequency"},
    {"STATION", FieldType::String, 36, false, "Station"},
    {"START", FieldType::String, 5, false, "Start"},
    {"END", FieldType::String, 5, false, "Stop"},
    {"LOCATION", FieldType::String, 23, false, "Location"},
    {"COUNTRY", FieldType::String, 20, false, "Country"},
    {"TARGET", FieldType::String, 26, false, "Target"},
    {"LANGUAGE", FieldType::String, 13, false, "Language"},
    {"ITU", FieldType::String, 3, false, "ITU"},
    {"REMARKS", FieldType::String, 30, false, "Remarks"},
    {"LATITUDE", FieldType::Integer, 0, false, "Lat"},
    {"LONGITUDE", FieldType::Integer, 0, false, "Lon"},
    {"POWER", FieldType::Integer, 0, false, "Power"},
    {"AZIMUTH", FieldType::Integer, 0, false, "Beam"},
    {"DAYS", FieldType::String, 7, false, "Day of Week"},
    {"STATUS", FieldType::String, 13, false, "Status"},
    {"MODE", FieldType::String, 1, false, "Mode"},
    {"PROGRAM", FieldType::String, 20, false, "Program"},
};

// Each entry lists one index's fields in order, and each entry starts with a different field.
const QStringList kIlgIndices{
    "FREQ;START;STATION", "STATION;START;FREQ", "LOCATION;STATION;FREQ", "ITU;STATION;FREQ",
    "COUNTRY;STATION;FREQ", "START;STATION;FREQ", "END;STATION;FREQ", "LANGUAGE;STATION;START",
    "TARGET;STATION;START", "PROGRAM;STATION;START;FREQ", "REMARKS;STATION;START;FREQ",
};

// The nine area codes in the order TARGET lists them; the source has one field per area, named
// after its code.
const QStringList kAreas{"NA", "CA", "SA", "EU", "AF", "ME", "AS", "AU", "PA"};

// UNIQUE of the first posted row; each later posted row takes the next number, and the progress
// bar runs over the same numbers.
constexpr qint64 kFirstIlgNumber = 60001;
constexpr double kHighestFrequency = 30000;  // kHz
constexpr int kRowsBetweenCancelLooks = 50;        // rows between two looks at the cancel request

TDBDefinition IlgDefinition(const QStringList& modes, TListImportRun& run)
{
    TDBDefinition definition =
        DefinitionFromFields(kIlgFields, {"STATION", "LOCATION", "LANGUAGE", "TARGET", "COUNTRY", "MODE"});
    definition.ReadOnly = 1;
    SetRole(definition, "FREQ", frFrequency, 1);
    SetRole(definition, "MODE", frMode);
    SetRole(definition, "START", frStart, 0);
    SetRole(definition, "END", frStop, 0);
    SetRole(definition, "LOCATION", frLocation);
    SetRole(definition, "LATITUDE", frLatitude, 0);
    SetRole(definition, "LONGITUDE", frLongitude, 0);
    SetRole(definition, "POWER", frPower, 0);
    SetRole(definition, "AZIMUTH", frAzimuth);
    SetRole(definition, "DAYS", frDaysOfWeek);
    // U maps to 5, L to 6, D to 1 and any other name to 0; names beyond the definition's mode
    // table are only noted.
    const QStringList left = FillModeEntries(definition, modes, [](const QString& name) -> std::uint8_t {
        if (name == u"U")
            return 5;  // USB
        if (name == u"L")
            return 6;  // LSB
        if (name == u"D")
            return 1;  // AM
        return 0;
    });
    for (const QString& name : left)
        run.note(QStringLiteral("Mode \"%1\" left out of the mode table, which holds %2 modes").arg(name).arg(kDBModeCount));
    return definition;
}

// "0930" -> "09.30": the characters at `from` (4 of them) with a point after the second.
QString timeText(const QString& utc, int from)
{
    // For "0930-1030", from 0 gives "09.30" and from 5 gives "10.30"; a text shorter than six
    // characters gives an empty end, and a single character gets the point after it ("9" gives
    // "9.").
    QString text = utc.mid(from, 4);
    if (!text.isEmpty())
        text.insert(std::min<int>(2, int(text.size())), u'.');
    return text;
}

// A coordinate "ddmm" + hemisphere letter, the letters for +1 and -1, and the limit.
int ilgCoordinate(const QString& text, QChar plus, QChar minus, int limit)
{
    // The letters are searched anywhere in the text, and the plus letter wins when both occur.
    int sign = 0;
    if (text.contains(plus))
        sign = 1;
    else if (text.contains(minus))
        sign = -1;
    else
        return 0;
    // The letter found makes the text at least one character long.
    bool ok = false;
    // The last character of the trimmed text is dropped as the letter: "4530N" gives 4530, while
    // "N4530" leaves "N453", fails toInt and gives 0.
    const int ddmm = text.trimmed().chopped(1).trimmed().toInt(&ok);
    if (!ok)
        return 0;
    // 4530 is 45 degrees and 30 minutes, rounded up to 46; "4529N" stays 45.
    int degrees = ddmm / 100;
    if (ddmm % 100 >= 30)
        ++degrees;
    // A position under one degree becomes 1 with its sign ("0010S" gives -1), so 0 comes only from
    // the rejecting returns.
    if (degrees == 0)
        degrees = 1;
    degrees *= sign;
    // "9100N" gives 91, above the limit 90, so 0.
    return std::abs(degrees) > limit ? 0 : degrees;
}

// The source's fields by name, -1 where it has none.
struct TIlgSource {
    explicit TIlgSource(const ForeignTable& table)
    {
        const QList<ForeignField> fields = table.fields();
        // Names match without regard to case, and the first matching field wins.
        auto find = [&fields](const QString& name) {
            for (int i = 0; i < fields.size(); ++i)
                if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                    return i;
            return -1;
        };
        freq = find("FREQ");
        station = find("STATION");
        location = find("LOCATION");
        // A table without ITU reads ADM in its place; PROGRAMME stands in for PROGRAM the same
        // way.
        itu = find("ITU") >= 0 ? find("ITU") : find("ADM");
        language = find("LANGUAGE");
        country = find("COUNTRY");
        days = find("DAYS");
        utc = find("UTC");
        lati = find("LATI");
        longi = find("LONGI");
        power = find("POWER");
        remarks = find("REMARKS");
        azi = find("AZI");
        for (const QString& area : kAreas)
            areas << find(area);
        status = find("STATUS");
        mod = find("MOD");
        program = find("PROGRAM") >= 0 ? find("PROGRAM") : find("PROGRAMME");
        // Only these fields and the area fields are reported when absent. FREQ and STATION are
        // checked by the caller, and ITU, STATUS, MOD and PROGRAM stay empty without a note.
        const QStringList read{"LOCATION", "LANGUAGE", "COUNTRY", "DAYS", "UTC", "LATI", "LONGI", "POWER", "REMARKS", "AZI"};
        for (const QString& name : read + kAreas)
            if (find(name) < 0)
                missing << name;
    }

    int freq, station, location, itu, language, country, days, utc, lati, longi, power, remarks, azi;
    QList<int> areas;
    int status, mod, program;
    QStringList missing;  // fields every ILGRadio table has, missing from this one
};

QString textOf(const QVariantList& row, int field)
{
    // A missing field (-1) or a row shorter than the field index gives an empty text instead of an
    // out-of-range read.
    return field >= 0 && field < row.size() ? row[field].toString() : QString();
}

// Why a row of the list is no station, or empty when it is one.
QString whyNotTaken(const QString& station, const QVariant& freq, double* frequency)
{
    // The checks run in order, and the first that fails names the reason; *frequency is set only
    // once the station passes, so after an earlier rejection it keeps the caller's value.
    if (station.isEmpty())
        return QStringLiteral("no station");
    if (station.at(0).unicode() >= 128)
        return QStringLiteral("the station \"%1\" starts with a character beyond ASCII").arg(station);
    for (const QChar c : {u'#', u'/', u'='})
        if (station.contains(c))
            return QStringLiteral("the station \"%1\" holds \"%2\"").arg(station, c);
    bool ok = false;
    *frequency = freq.toDouble(&ok);
    // A null value, a text that is no number, infinity or NaN all count as no frequency; exactly
    // 30000 kHz is still taken.
    if (freq.isNull() || !ok || !std::isfinite(*frequency))
        return QStringLiteral("no frequency");
    if (*frequency > kHighestFrequency)
        return QStringLiteral("%1 kHz is above 30 MHz").arg(*frequency);
    return {};
}

// Writes one taken row of the list into the row being appended.
class TIlgRowWriter {
public:
    TIlgRowWriter(kdb::Table& table, const TIlgSource& source, TImportResult& result, TModeList& modes)
        : fields_(table, result), source_(source), modes_(modes)
    {
    }

    void write(qint64 rowNumber, qint64 unique, double frequency, const QVariantList& row)
    {
        // Labels the notes about cut values with the source row number, which counts skipped rows
        // too.
        fields_.setRow(QStringLiteral("Row %1").arg(rowNumber));
        fields_.at("UNIQUE").setInteger(unique);
        fields_.at("FREQ").setFloat(frequency);
        // A text holding "##" or ".." is emptied entirely; commas in station and location, and
        // commas and slashes in language, become blanks.
        fields_.setText("STATION", cleaned(textOf(row, source_.station), {"##", ".."}, ","));
        fields_.setText("LOCATION", cleaned(textOf(row, source_.location), {"##", ".."}, ","));
        fields_.setText("ITU", cleaned(textOf(row, source_.itu), {"##"}, ""));
        fields_.setText("LANGUAGE", cleaned(textOf(row, source_.language), {"##", ".."}, ",/"));
        const QString country = textOf(row, source_.country);
        // A country of one blank is stored empty.
        fields_.setText("COUNTRY", country == u" " ? QString() : cleaned(country, {"##", ".."}, ""));
        fields_.setText("DAYS", textOf(row, source_.days));
        const QString utc = textOf(row, source_.utc);
        fields_.setText("START", timeText(utc, 0));
        fields_.setText("END", timeText(utc, 5));
        fields_.at("LATITUDE").setInteger(IlgLatitude(textOf(row, source_.lati)));
        fields_.at("LONGITUDE").setInteger(IlgLongitude(textOf(row, source_.longi)));
        fields_.at("POWER").setInteger(IlgPower(textOf(row, source_.power)));
        const QString remarks = textOf(row, source_.remarks);
        fields_.setText("REMARKS", remarks);
        bool ok = false;
        const int azimuth = textOf(row, source_.azi).trimmed().toInt(&ok);
        // A beam that is no whole number is stored as -999.
        fields_.at("AZIMUTH").setInteger(ok ? azimuth : -999);

        QStringList areas;
        // An area counts only when its field holds exactly its own code: "EU" in the EU field
        // counts, while "eu" or " EU" does not.
        for (int a = 0; a < kAreas.size(); ++a)
            if (textOf(row, source_.areas[a]) == kAreas[a])
                areas << kAreas[a];
        fields_.setText("TARGET", areas.join(u' '));
        fields_.setText("STATUS", statusText(textOf(row, source_.status)));
        // Without a MOD field, MODE stays unset and no mode is gathered.
        if (source_.mod >= 0) {
            const QString mod = textOf(row, source_.mod);
            QString mode = mod;
            // S becomes U; T becomes L when the remarks mention LSB and U otherwise; any other
            // code passes unchanged.
            if (mod == u"S")
                mode = QStringLiteral("U");
            else if (mod == u"T")
                mode = remarks.contains(u"LSB") ? QStringLiteral("L") : QStringLiteral("U");
            // setText returns the stored text, so a code longer than the one-character field is
            // gathered cut, for example "AM" as "A".
            mode = fields_.setText("MODE", mode);
            modes_.add(mode);
        }
        fields_.setText("PROGRAM", textOf(row, source_.program));
    }

private:
    // The text emptied when it holds one of `spoilers`, each of `blanked` made a blank.
    static QString cleaned(QString text, std::initializer_list<const char*> spoilers, const char* blanked)
    {
        // A spoiler anywhere empties the whole text before any blanking.
        for (const char* spoiler : spoilers)
            if (text.contains(QLatin1String(spoiler)))
                return {};
        for (const char* c = blanked; *c; ++c)
            text.replace(QLatin1Char(*c), u' ');
        return text;
    }

    static QString statusText(const QString& status)
    {
        // Only the exact letters C, E, I, N and P give a word; any other text, lower case
        // included, gives an empty status.
        if (status == u"C")
            return QStringLiteral("Confirmed");
        if (status == u"E")
            return QStringLiteral("Estimated");
        if (status == u"I")
            return QStringLiteral("Inactive");
        if (status == u"N")
            return QStringLiteral("Not Confirmed");
        if (status == u"P")
            return QStringLiteral("Planned");
        return {};
    }

    TRowFields fields_;
    const TIlgSource& source_;
    TModeList& modes_;
};

} // namespace

int IlgLatitude(const QString& text)
{
    return ilgCoordinate(text, u'N', u'S', 90);
}

int IlgLongitude(const QString& text)
{
    return ilgCoordinate(text, u'E', u'W', 180);
}

int IlgPower(const QString& text)
{
    bool ok = false;
    // "250" gives 250000 W and "0.5" gives 500 W. An empty or non-numeric text, or watts beyond
    // the 32-bit range, gives 1.
    const double kilowatts = text.trimmed().toDouble(&ok);
    const double watts = std::round(kilowatts * 1000);
    if (!ok || !std::isfinite(watts) || std::fabs(watts) > std::numeric_limits<qint32>::max())
        return 1;
    return int(watts);
}

TImportResult ImportILGRadio(const TImportRequest& request, TImportProgress& progress)
{
    TImportResult result;
    TListImportRun run(request, progress, result);
    progress.line(QStringLiteral("Building Working Copy of ILGRadio Database ... "));
    ForeignTableOpening opening = OpenForeignTable(request.sourcePath);
    if (!opening.table)
        return run.fail(opening.error);
    ForeignTable& sourceTable = *opening.table;
    const TIlgSource source(sourceTable);
    // Without FREQ or STATION no row could pass; FREQ is the one named when both are missing.
    if (source.freq < 0 || source.station < 0)
        return run.fail(QStringLiteral("\"%1\" is no ILGRadio table: it has no field %2")
                            .arg(request.sourcePath, source.freq < 0 ? QStringLiteral("FREQ") : QStringLiteral("STATION")));
    for (const QString& name : source.missing)
        run.note(QStringLiteral("The table has no field %1; what it would give stays empty").arg(name));

    TModeList modes;
    TImportPlan plan;
    plan.schema = ImportSchema(kIlgFields);
    plan.copy = [&](kdb::Table& table) {
        progress.line(QStringLiteral("Copying Records ..."));
        // The range counts UNIQUE numbers, not source rows, so skipped rows leave the bar short of
        // its end.
        progress.range(kFirstIlgNumber, kFirstIlgNumber + sourceTable.rowCount());
        TIlgRowWriter writer(table, source, result, modes);
        qint64 unique = kFirstIlgNumber;
        qint64 rowNumber = 0;
        QVariantList row;
        while (sourceTable.readRow(&row)) {
            ++rowNumber;
            // Cancel is looked at only on every 50th source row; returning false hands the stop
            // back to the run.
            if (rowNumber % kRowsBetweenCancelLooks == 0 && progress.cancelled())
                return false;
            double frequency = 0;
            const QString why = whyNotTaken(textOf(row, source.station), row.value(source.freq), &frequency);
            if (!why.isEmpty()) {
                run.skip(QStringLiteral("Row %1 skipped: %2").arg(rowNumber).arg(why));
                continue;
            }
            table.append();
            writer.write(rowNumber, unique, frequency, row);
            try {
                // If posting throws, cancel drops the half-filled row and unique is not advanced,
                // so the numbers of posted rows stay consecutive.
                table.post();
            } catch (const kdb::DatabaseError& e) {
                table.cancel();
                run.skip(QStringLiteral("Row %1 skipped: %2").arg(rowNumber).arg(e.message()));
                continue;
            }
            ++unique;
            if (unique % 10 == 0)
                progress.position(unique);
        }
        // Lines the source reader reports about the table become notes once all rows are read.
        for (const QString& line : sourceTable.report())
            run.note(line);
        return true;
    };
    plan.order = {"FREQ", "START", "STATION"};
    plan.indices = kIlgIndices;
    // The modes list is filled during the copy, so this lambda gives a full mode table only when
    // called after the copy.
    plan.definition = [&]() { return IlgDefinition(modes.names(), run); };
    return run.run(plan);
}

} // namespace kivo::dsi
