#pragma once

// The propagation side of the main window: the prediction's state and space-weather values,
// the map's away point and the places the map and the places window pick.

#include <QtCore/qnamespace.h>

namespace kivo::shell {

struct TPlaceRec;
class TMainPropagation;
class TMapLink;

class TPropagationRouting {
public:
    // The prediction's requests, its path and the space-weather values it last took.
    virtual TMainPropagation& propagation() const = 0;
    // A left click on the map at the place's Lat and Lon: the place becomes the nearest one of
    // the places table (zeroed when none is near) and the away point, the prediction rerun.
    virtual void MapPlaceSelected(TPlaceRec& place, Qt::KeyboardModifiers modifiers) = 0;
    // The target of the settings record, the map's away point (azimuth outside 0 .. 360: none)
    // and, with `rerun` while the propagation window is open, the prediction.
    virtual void SetAway(const TPlaceRec& place, int azimuth, bool rerun) = 0;
    // The places window's Forecast; the propagation window's short or long path.
    virtual void ForecastFromPlaces() = 0;
    virtual void SetLongPath(bool longPath) = 0;
    // The map window while it is open (null: none); it moves with the away point and the clock.
    virtual void setMap(TMapLink* map) = 0;
    virtual TMapLink* map() const = 0;

protected:
    ~TPropagationRouting() = default;
};

} // namespace kivo::shell
