/*
 * Turns a station picked in another window into a place, and throttles the tuning requests sent to
 * the radios. PlaceOfTuneRec reads the record and, when it must, asks a TPlaceFinder;
 * TPlacesTableFinder answers from the window's places table. TDeferredTune holds at most one
 * pending tune: Request sets it and starts the timer, Fire carries it out when the timer runs out,
 * and Cancel drops it.
 */
#include "shell/bases/k4_station_select.h"

#include <utility>

namespace kivo::shell {

namespace {

// Copies the four fields a table row shares with TPlaceRec; any other field of the place keeps its
// default.
TPlaceRec placeOf(const TLocations& found)
{
    TPlaceRec place;
    place.Location = found.Location;
    place.Lat = found.Lat;
    place.Lon = found.Lon;
    place.Country = found.Country;
    return place;
}

} // namespace

std::optional<TPlaceRec> TPlacesTableFinder::FindLocation(const QString& location) const
{
    if (const std::optional<TLocations> found = table_.Lookup(location))
        return placeOf(*found);
    return std::nullopt;
}

std::optional<TPlaceRec> TPlacesTableFinder::FindNearestPlace(std::int32_t lat, std::int32_t lon) const
{
    if (const std::optional<TLocations> found = table_.FindNearestPlace(lat, lon))
        return placeOf(*found);
    return std::nullopt;
}

std::optional<TPlaceRec> PlaceOfTuneRec(const TTuneRec& rec, const TPlaceFinder* places)
{
    TPlaceRec place;
    // The name is cut to kLocationFill characters first, so both lookups below search for the cut
    // name.
    place.Location = rec.Location.left(TPlaceRec::kLocationFill);
    if (!rec.LocationValid) {
        // A row whose coordinates are missing or cannot be read (a latitude typed as 236)
        // still names its place: the places table may know it by that name.
        const std::optional<TPlaceRec> row =
            places && !place.Location.trimmed().isEmpty() ? places->FindLocation(place.Location) : std::nullopt;
        if (!row)
            return std::nullopt;
        place.Lat = row->Lat;
        place.Lon = row->Lon;
        return place;
    }
    // With LookupLatLon the record's own Lat and Lon are ignored even when they are set.
    if (rec.LookupLatLon) {
        const std::optional<TPlaceRec> row = places ? places->FindLocation(place.Location) : std::nullopt;
        if (!row)
            return std::nullopt;
        place.Lat = row->Lat;
        place.Lon = row->Lon;
    } else {
        place.Lat = rec.Lat;
        place.Lon = rec.Lon;
    }
    return place;
}

TPlaceRec ClickedPlace(std::int32_t lat, std::int32_t lon)
{
    TPlaceRec place;
    const auto degrees = [](std::int32_t value, QChar positive, QChar negative) {
        // Widened to 64 bits before negating, so even INT32_MIN has a magnitude. Example: lat -34
        // and lon 151 give "34S 151E".
        return QString::number(value < 0 ? -std::int64_t(value) : std::int64_t(value)) + (value < 0 ? negative : positive);
    };
    place.Location = degrees(lat, u'N', u'S') + u' ' + degrees(lon, u'E', u'W');
    place.Lat = lat;
    place.Lon = lon;
    return place;
}

bool TDeferredTune::Request(int slot, std::int32_t hz, std::int32_t mode, bool remember)
{
    if ((slot != 1 && slot != 2) || !radios_ || !radios_->IsOpen(slot))
        return false;
    // Each request overwrites the one waiting. Requests for slot 1 and then slot 2 within the
    // interval tune only slot 2.
    pending_ = TPendingTune{slot, hz, mode, remember};
    // The burst's first request starts the timer; the others only change what it tunes.
    if (!timer_.IsActive())
        timer_.Start(kIntervalMs);
    return true;
}

void TDeferredTune::Fire()
{
    timer_.Stop();
    // The pending tune is emptied before Tune runs, so a Request made while tuning starts a new
    // burst and its timer.
    const std::optional<TPendingTune> tune = std::exchange(pending_, std::nullopt);
    // The radio may have been closed while the request waited.
    if (tune && radios_ && radios_->IsOpen(tune->Slot))
        radios_->Tune(tune->Slot, tune->Hz, tune->Mode, tune->Remember);
}

void TDeferredTune::Cancel()
{
    timer_.Stop();
    pending_.reset();
}

std::int32_t GenericModeOfRecorderMode(int recorderMode)
{
    switch (recorderMode) {
    case 1: return 1;  // AM
    case 2: return 5;  // USB
    case 3: return 6;  // LSB
    case 4: return 10; // CW
    default: return 0;
    }
}

int OpenRadioBits(bool radio1Open, bool radio2Open)
{
    // Bit values: radio 1 adds 2 and radio 2 adds 4, so both open give 6 and neither gives 0.
    return (radio1Open ? 2 : 0) + (radio2Open ? 4 : 0);
}

} // namespace kivo::shell
