#pragma once

// The world map window, as the main window reaches it while it is open: the away point moves
// with every station or place selected, and once a minute the map gets the time. The map
// window implements TMapLink and hands itself to the main window (TKIVO4MF::setMap) while it
// is open.

#include "core/kivo4_common.h"
#include "shell/config/k4_places.h"

namespace kivo::shell {

class TMapLink {
public:
    virtual ~TMapLink() = default;
    // Whether the map shows a forecast time rather than the present.
    virtual bool ForecastMode() const = 0;
    virtual void SetForecastMode(bool on) = 0;
    // The away point: the place with a station's azimuth (degrees; outside 0 .. 360: none).
    virtual void SetAwayLocation(const TPlaceRec& place, int azimuth) = 0;
    // The UTC time the map shows day and night for.
    virtual void SetTime(const kivo::TTimeRec& time) = 0;
};

} // namespace kivo::shell
