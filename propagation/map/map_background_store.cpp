#include "propagation/map/map_background_store.h"

#include "propagation/geo/map_data.h"

#include <QFileInfo>

namespace kivo::propagation {

TMapCacheKey BackgroundKey(const TBackgroundRequest& r)
{
    TMapCacheKey key;
    key.size = BackgroundSize(r.projection);
    key.coastline = CoastlineDigest(r.coastlinePath);
    key.centred = r.projection == TMapProjection::Azimuthal;
    if (key.centred) {
        key.homeLat = static_cast<float>(r.home.lat);
        key.homeLon = static_cast<float>(r.home.lon);
    }
    return key;
}

TBackgroundResult LoadOrDrawBackground(const TBackgroundRequest& r)
{
    TBackgroundResult result;
    const TMapCacheKey key = BackgroundKey(r);
    TMapCacheLoad cached = LoadMapCache(r.cachePath, key);
    result.cache = cached.state;
    if (cached.state == TMapCacheState::Valid) {
        result.image = cached.image;
        return result;
    }
    if (!QFileInfo::exists(r.coastlinePath)) {
        result.error = QStringLiteral("%1 not found").arg(r.coastlinePath);
        return result;
    }
    const std::optional<TMapData> data = TMapData::load(r.coastlinePath, &result.error);
    if (!data)
        return result;
    result.image = BuildBackground(r.projection, data->polylines(), r.home);
    result.drawn = true;
    FileWriteError failure;
    result.saved = SaveMapCache(r.cachePath, result.image, key, &failure);
    result.saveError = failure.text;
    return result;
}

} // namespace kivo::propagation
