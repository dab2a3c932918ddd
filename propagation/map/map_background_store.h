#pragma once

// Where the map window's backgrounds come from: the cached picture in the user folder when it
// is the one the map needs now, otherwise a new drawing from the coastline file, which then
// replaces the cache. Runs on a worker thread: it touches only files and its own pictures.

#include "propagation/map/map_background.h"
#include "propagation/map/map_cache.h"

#include <QImage>
#include <QString>

namespace kivo::propagation {

// The cache files in the user folder.
inline const QString kPlateCacheName = QStringLiteral("MERC.BMP");
inline const QString kAzimuthalCacheName = QStringLiteral("AZEQ.BMP");

struct TBackgroundRequest {
    TMapProjection projection = TMapProjection::Plate;
    QString coastlinePath; // "MAPDATA.BIN" in the program folder
    QString cachePath;     // "MERC.BMP" or "AZEQ.BMP" in the user folder
    GeoPoint home;         // centre of the azimuthal map
};

struct TBackgroundResult {
    QImage image;                                      // null: nothing to show but the sea
    TMapCacheState cache = TMapCacheState::Missing;    // what was found in the user folder
    bool drawn = false;                                // drawn from the coastline file
    bool saved = false;                                // the new drawing replaced the cache
    QString error;                                     // why the coastline file gave nothing
    QString saveError;                                 // why the new drawing could not be kept
};

// The key the cache of `request` must carry.
TMapCacheKey BackgroundKey(const TBackgroundRequest& request);

// Loads the cache when it is valid; otherwise draws the background from the coastline file
// (when there is one) and saves it as the new cache. Without a coastline file and a valid
// cache the result has no picture.
TBackgroundResult LoadOrDrawBackground(const TBackgroundRequest& request);

} // namespace kivo::propagation
