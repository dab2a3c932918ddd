/*
 * Builds a TTuneRec from one row by finding each role's field by name among the table's fields and
 * parsing that field's text with the role's format. Frequency and mode are filled only when the
 * table has a frequency field. Place, coordinates, power and bearing are filled only when it has a
 * location field. Start and stop times are read in every case.
 */
#include "database/window/db_station.h"

#include "core/kivo4_common.h"

namespace kivo::database {

using kivo::shell::kUnknownValue;
using kivo::shell::TTuneRec;

namespace {

constexpr int kLocationChars = 40;

// Where the field of a role sits in the row, or -1 when the table has no such field.
int fieldOfRole(const TDBDefinition& definition, const QStringList& fieldNames, int role)
{
    const QString name = definition.roleFieldName(role);
    if (name.isEmpty())
        return -1;
    for (int i = 0; i < fieldNames.size(); ++i) {
        if (fieldNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

TTuneRec StationOfRow(const TDBDefinition& definition, const QStringList& fieldNames, const kivo::kdb::Row& row,
                      const QString& clickedField, int radioSlot)
{
    auto field = [&](int role) { return fieldOfRole(definition, fieldNames, role); };
    // Positions past the row's own field count give empty text, so a field list longer than the
    // row reads nothing out of range.
    auto text = [&](int position) { return position >= 0 && position < row.fieldCount() ? row.asString(position) : QString(); };

    // These four start at 0, so a table without a location field leaves them at zero rather than
    // kUnknownValue.
    TTuneRec rec;
    rec.Lat = 0;
    rec.Lon = 0;
    rec.Power = 0;
    rec.Azimuth = 0;

    if (const int frequency = field(frFrequency); frequency >= 0) {
        // An empty clickedField never equals a found field name, so a click outside any column
        // never tunes.
        rec.Tune = clickedField.compare(fieldNames.value(frequency), Qt::CaseInsensitive) == 0;
        rec.Radio = radioSlot;
        rec.Frequency = row.isNull(frequency)
            ? kUnknownValue
            : FreqToHz(definition.roleFormat(frFrequency), float(row.asFloat(frequency)));
        const int mode = field(frMode);
        rec.Mode = mode >= 0 ? ModeCodeOf(text(mode), definition.Modes) : 0;
        // A null frequency is never tuned, even when its column was clicked.
        if (rec.Frequency == kUnknownValue)
            rec.Tune = false;
    }

    if (const int location = field(frLocation); location >= 0) {
        rec.LocationValid = true;
        rec.Location = text(location).left(kLocationChars);
        // A table that looks up its places keeps Lat and Lon at 0 and LocationValid true; its
        // coordinate fields are not read.
        if (definition.LookupLocation == 1) {
            rec.LookupLatLon = true;
        } else {
            if (const int lat = field(frLatitude); lat >= 0)
                rec.Lat = ParseLatitude(text(lat), definition.roleFormat(frLatitude));
            if (const int lon = field(frLongitude); lon >= 0)
                rec.Lon = ParseLongitude(text(lon), definition.roleFormat(frLongitude));
            // A row at exactly 0,0 counts as having no coordinates: Lon becomes kUnknownValue, and
            // the next check clears LocationValid.
            if (rec.Lat == 0 && rec.Lon == 0)
                rec.Lon = kUnknownValue;
            if (rec.Lat == kUnknownValue || rec.Lon == kUnknownValue)
                rec.LocationValid = false;
        }
        const int power = field(frPower);
        rec.Power = power >= 0 ? StrToHz(text(power), definition.roleFormat(frPower)) : kUnknownValue;
        const int azimuth = field(frAzimuth);
        rec.Azimuth = azimuth >= 0 ? ParseBearing(text(azimuth)) : kUnknownValue;
    }

    const int start = field(frStart);
    rec.Start = start >= 0 ? ParseTimeHHMM(text(start), definition.roleFormat(frStart)) : kUnknownValue;
    const int stop = field(frStop);
    rec.Stop = stop >= 0 ? ParseTimeHHMM(text(stop), definition.roleFormat(frStop)) : kUnknownValue;
    return rec;
}

} // namespace kivo::database
