#pragma once

// The auroral ovals of the northern and southern hemisphere for a K index, placed on the globe
// for the sun's position (the ovals turn with the earth under the sun).

#include "propagation/geo/sun_position.h"

#include <array>

namespace kivo::propagation {

enum class Hemisphere { North, South };

// One hour of magnetic local time of an oval (degrees).
struct TAuroraEntry {
    double hour = 0.0;          // magnetic hour i, 0..23
    double equatorward = 0.0;   // magnetic latitude a of the equatorward edge
    double poleward = 0.0;      // magnetic latitude b of the poleward edge
    double magneticLon = 0.0;   // magnetic longitude, -180..180
    double geoLon = 0.0;        // geographic longitude, -180..180
    double geoLatEquatorward = 0.0;
    double geoLatPoleward = 0.0;
};

// A point of an oval's band outline (degrees): one longitude and the two edges' latitudes.
struct TOvalOutlinePoint {
    float lon = 0.0f;
    float latEquatorward = 0.0f;
    float latPoleward = 0.0f;
};

constexpr int kAuroraEntries = 24;
constexpr int kOvalOutlinePoints = 49;

struct TAuroraOval {
    Hemisphere hemisphere = Hemisphere::North;
    int level = 0; // q
    std::array<TAuroraEntry, kAuroraEntries> entries{};
    // From -180° to +180° in longitude, for drawing the band on the plate map.
    std::array<TOvalOutlinePoint, kOvalOutlinePoints> outline{};
};

// The oval level q for a K index: 1 for K <= 0, K + 2 for K < 7, else 8.
int AuroraLevel(int kIndex);

// The oval of a hemisphere at level q (the edges' magnetic latitudes of its 24 hourly entries),
// placed for the subsolar point (magnetic and geographic longitudes, the geographic latitudes
// and the band outline).
TAuroraOval MakeAuroraOval(Hemisphere hemisphere, int level, const SubsolarPoint& sun);

// Geographic to geomagnetic and back (degrees), by the fixed dipole rotation.
GeoPoint GeographicToGeomagnetic(GeoPoint p);
GeoPoint GeomagneticToGeographic(GeoPoint p);

} // namespace kivo::propagation
