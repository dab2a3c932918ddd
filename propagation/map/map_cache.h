#pragma once

// The map's backgrounds kept between runs in the user folder ("MERC.BMP", "AZEQ.BMP"). Each
// picture has a small key file beside it ("MERC.KEY", "AZEQ.KEY") that says what the picture
// was drawn from (the coastline file, the home place for the azimuthal map, the size) and holds
// a digest of its pixels. A picture is used only when its key matches what the map would draw
// now and its pixels are those that were saved; a picture drawn for another home, from
// another coastline file, of a wrong size or damaged is drawn again.

#include "platform/app/file_writer.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace kivo::propagation {

// What a background was drawn from.
struct TMapCacheKey {
    QSize size;              // 1000 x 500 plate, 500 x 500 azimuthal
    QByteArray coastline;    // digest of the coastline file ("none" without one)
    bool centred = false;    // azimuthal: drawn around `homeLat`, `homeLon`
    float homeLat = 0;
    float homeLon = 0;

    // The key file's text without the pixel line.
    QByteArray text() const;
};

// A digest of a coastline file's bytes, or "none" when it cannot be read.
QByteArray CoastlineDigest(const QString& path);

enum class TMapCacheState {
    Valid,     // the picture is the one its key describes, drawn from what is asked for
    Missing,   // no picture
    Stale,     // drawn from something else (another home, another coastline file), or no key
    Damaged,   // the picture cannot be read or its pixels are not those saved
    WrongSize, // a picture of another size
};

struct TMapCacheLoad {
    TMapCacheState state = TMapCacheState::Missing;
    QImage image; // Format_RGB32, set only when Valid
};

// The key file beside a picture: "MERC.BMP" -> "MERC.KEY".
QString MapCacheKeyPath(const QString& picturePath);

// Loads the picture at `picturePath` when it is what `key` describes.
TMapCacheLoad LoadMapCache(const QString& picturePath, const TMapCacheKey& key);

// Saves the picture (24-bit BMP) and then its key; false and the reason in `error` when either
// cannot be written (the next run then draws the picture again).
bool SaveMapCache(const QString& picturePath, const QImage& image, const TMapCacheKey& key,
                  FileWriteError* error = nullptr);

// The digest of a picture's pixels as the key file keeps it.
QByteArray PixelDigest(const QImage& image);

} // namespace kivo::propagation
