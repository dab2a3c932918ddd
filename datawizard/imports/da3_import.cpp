/*
 * Turns a DA3 file into a new frequency database. ReadDA3File gives the repaired block, and
 * ImportDA3 passes its notes on before handing TListImportRun a plan: the schema from kDA3Fields,
 * a copy step that appends one row per station through TStationWriter, the indexes and
 * DA3Definition. TStationWriter turns each record value (raw short strings, day-count times, bit
 * masks, mode codes) into the text or number of its column, and notes each value it had to cut or
 * leave empty. DA3DaysText, DA3SeasonText and DA3TimeText are the conversions it uses for days,
 * season and times.
 */
#include "datawizard/imports/da3_import.h"

#include "datawizard/core/dsi_definitions.h"
#include "datawizard/imports/da3_file.h"
#include "datawizard/imports/import_steps.h"
#include "datawizard/imports/list_import_run.h"
#include "datawizard/sources/code_page.h"
#include "platform/kdb/kdb_table.h"
#include "platform/records/date_time.h"

namespace kivo::dsi {

using namespace kivo::database;
using kdb::FieldType;

namespace {

// MODE holds the longest generic mode name ("AMS Upper"), so that every name stays whole and
// matches its mode entry.
const QList<TImportField> kDA3Fields{
    {"UNIQUE", FieldType::Counter, 0, true, "UNIQUE"},
    {"FREQ", FieldType::Float, 0, true, "Frequency"},
    {"START", FieldType::String, 5, false, "Start"},
    {"STOP", FieldType::String, 5, false, "Stop"},
    {"STATION", FieldType::String, 36, false, "Station"},
    {"LOCATION", FieldType::String, 25, false, "Location"},
    {"LANGUAGE", FieldType::String, 13, false, "Language"},
    {"LATITUDE", FieldType::Integer, 0, false, "Lat"},
    {"LONGITUDE", FieldType::Integer, 0, false, "Lon"},
    {"COUNTRY", FieldType::String, 20, false, "Country"},
    {"POWER", FieldType::Integer, 0, false, "Power"},
    {"AZIMUTH", FieldType::Integer, 0, false, "Beam"},
    {"DAYS", FieldType::String, 7, false, "Day of Week"},
    {"GROUP", FieldType::String, 4, false, "Group"},
    {"SEASON", FieldType::String, 12, false, "Season"},
    {"MODE", FieldType::String, 9, false, "Mode"},
    {"REMARKS", FieldType::String, 255, false, "Remarks"},
};

// One index per entry: its key fields are separated by semicolons, and the first field leads.
const QStringList kDA3Indices{
    "FREQ;START;STATION", "STATION;START;FREQ", "LOCATION;STATION;FREQ", "GROUP;STATION;FREQ",
    "COUNTRY;STATION;FREQ", "START;STATION;FREQ", "STOP;STATION;FREQ", "LANGUAGE;STATION;START",
};

constexpr int kRowsBetweenLooks = 50;  // stations between two looks at the cancel request

TDBDefinition DA3Definition()
{
    TDBDefinition definition =
        DefinitionFromFields(kDA3Fields, {"STATION", "LOCATION", "LANGUAGE", "COUNTRY", "MODE", "GROUP", "SEASON"});
    SetRole(definition, "FREQ", frFrequency, 1);
    SetRole(definition, "MODE", frMode);
    SetRole(definition, "START", frStart, 1);
    SetRole(definition, "STOP", frStop, 1);
    SetRole(definition, "LOCATION", frLocation);
    SetRole(definition, "LATITUDE", frLatitude, 0);
    SetRole(definition, "LONGITUDE", frLongitude, 0);
    SetRole(definition, "POWER", frPower, 0);
    SetRole(definition, "AZIMUTH", frAzimuth);
    SetRole(definition, "DAYS", frDaysOfWeek);
    // The mode entries take the generic names after the first, each coded by its position in the
    // full list: the name at position 3 gets code 3, and the name at position 0 gets no entry.
    const QStringList generic = GenericModeNames();
    FillModeEntries(definition, generic.mid(1),
        [&generic](const QString& name) { return std::uint8_t(generic.indexOf(name)); });
    return definition;
}

// Writes one station into the row being appended; what had to be cut or left empty is noted.
class TStationWriter {
public:
    TStationWriter(kdb::Table& table, TImportResult& result)
        : row_(table, result), decoder_(kDA3CodePage)
    {
    }

    // The row's label is set first, before any value can raise a note.
    void write(int k, const TDA3StationRecord& r)
    {
        row_.setRow(QStringLiteral("Station %1").arg(k));
        // The record holds Hz, and dividing by 1000 stores kHz: 6070000 gives 6070.0.
        row_.at("FREQ").setFloat(r.Frequency / 1000.0);
        setTime("START", r.Start);
        setTime("STOP", r.Stop);
        // Each capacity is the record's short-string capacity (31 for STATION), not the column
        // width; DA3Text holds the length byte to it, and setText notes a longer one.
        setText("STATION", r.Station, 31);
        setText("LOCATION", r.Location, 27);
        setText("LANGUAGE", r.Language, 9);
        setText("COUNTRY", r.Country, 20);
        setText("GROUP", r.Group, 4);
        row_.at("LATITUDE").setInteger(r.Latitude);
        row_.at("LONGITUDE").setInteger(r.Longitude);
        row_.at("POWER").setInteger(r.Power);
        row_.at("AZIMUTH").setInteger(r.Azimuth);
        row_.at("DAYS").setString(DA3DaysText(r.Days));
        row_.at("SEASON").setString(DA3SeasonText(r.Season));
        const QStringList& generic = genericModes_;
        // A code beyond the generic list has no name, so MODE stays empty instead of the code
        // indexing past the list.
        if (r.Mode < generic.size())
            row_.at("MODE").setString(generic[r.Mode]);
        else
            row_.note(QStringLiteral("mode code %1 is no mode; MODE left empty").arg(r.Mode));
        setText("REMARKS", r.Remarks, 255);
        // Taken after all six texts are decoded, so one note per station gathers what the decoder
        // could not map for this record.
        const QString undecodable = decoder_.takeUndecodableReport();
        if (!undecodable.isEmpty())
            row_.note(undecodable);
    }

private:
    void setText(const QString& name, const QByteArray& raw, int capacity)
    {
        bool cut = false;
        const QString text = DA3Text(raw, capacity, decoder_, &cut);
        if (cut)
            row_.note(QStringLiteral("the length byte of %1 (%2) exceeds its %3 characters; the text was cut")
                          .arg(name).arg(static_cast<std::uint8_t>(raw.at(0))).arg(capacity));
        row_.setText(name, text);
    }

    void setTime(const QString& name, double dayCount)
    {
        const QString text = DA3TimeText(dayCount);
        // An invalid day count is noted, but the empty string is still written, so the column is
        // set either way.
        if (text.isEmpty())
            row_.note(QStringLiteral("%1 is no time; left empty").arg(name));
        row_.at(name).setString(text);
    }

    TRowFields row_;
    TextDecoder decoder_;
    // Read once per writer, not once per station.
    const QStringList genericModes_ = GenericModeNames();
};

} // namespace

QString DA3DaysText(std::uint8_t days)
{
    QString text;
    // Bit n gives the digit n + 1: days = 5 (bits 0 and 2) gives "1.3....".
    for (int day = 0; day < 7; ++day)
        text += (days & (1u << day)) ? QChar(u'1' + day) : QChar(u'.');
    return text;
}

QString DA3SeasonText(std::uint8_t season)
{
    switch (season) {
    case 1: return QStringLiteral("Summer");
    case 2: return QStringLiteral("Winter");
    case 3: return QStringLiteral("All Year");
    default: return {};
    }
}

QString DA3TimeText(double dayCount)
{
    // UTC keeps the local time zone out of the conversion, so the stored time of day is not
    // shifted; an invalid result gives an empty text, which setTime notes.
    const QDateTime time = records::fromDayCount(dayCount, Qt::UTC);
    return time.isValid() ? time.time().toString(QStringLiteral("hhmm")) : QString();
}

TImportResult ImportDA3(const TImportRequest& request, TImportProgress& progress)
{
    TImportResult result;
    TListImportRun run(request, progress, result);
    progress.line(QStringLiteral("Reading DA3 File"));
    const TDA3Block file = ReadDA3File(request.sourcePath);
    // A file that cannot be read ends the run before any table is planned; the repairs ReadDA3File
    // made go both to the progress lines and to the result's notes.
    if (!file.error.isEmpty())
        return run.fail(file.error);
    for (const QString& note : file.notes) {
        progress.line(note);
        run.note(note);
    }

    TImportPlan plan;
    plan.schema = ImportSchema(kDA3Fields);
    plan.copy = [&](kdb::Table& table) {
        progress.line(QStringLiteral("Copying Records ..."));
        progress.range(0, file.stationCount);
        TStationWriter writer(table, result);
        // Stations run from 1, because record 0 is unused.
        for (int k = 1; k <= file.stationCount; ++k) {
            // Cancel is checked only at every 50th station (50, 100, ...); returning false stops
            // the copy.
            if (k % kRowsBetweenLooks == 0 && progress.cancelled())
                return false;
            table.append();
            writer.write(k, file.station(k));
            // A row the table refuses on post is cancelled, so the table leaves its append state
            // before the next station; the station is listed as skipped and the copy goes on.
            try {
                table.post();
            } catch (const kdb::DatabaseError& e) {
                table.cancel();
                run.skip(QStringLiteral("Station %1 skipped: %2").arg(k).arg(e.message()));
            }
            // Moved for skipped stations too, so the bar still reaches stationCount.
            progress.position(k);
        }
        return true;
    };
    // "UNIQUE" counts the stations as they are written: nothing to renumber.
    plan.indices = kDA3Indices;
    plan.definition = DA3Definition;
    return run.run(plan);
}

} // namespace kivo::dsi
