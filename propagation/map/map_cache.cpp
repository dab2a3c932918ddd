#include "propagation/map/map_cache.h"

#include "platform/app/file_writer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace kivo::propagation {

namespace {

// Raised when the drawing rules of the backgrounds change, so that older pictures are redrawn.
constexpr int kDrawingVersion = 1;
const QByteArray kPixelsTag = QByteArrayLiteral("pixels ");

} // namespace

QByteArray TMapCacheKey::text() const
{
    QByteArray t = QByteArrayLiteral("kivo4 map background ") + QByteArray::number(kDrawingVersion) + '\n';
    t += "size " + QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()) + '\n';
    t += "coastline " + coastline + '\n';
    if (centred)
        t += "home " + QByteArray::number(homeLat, 'g', 9) + ' ' + QByteArray::number(homeLon, 'g', 9) + '\n';
    return t;
}

QByteArray CoastlineDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("none");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QByteArrayLiteral("none");
    return hash.result().toHex();
}

QString MapCacheKeyPath(const QString& picturePath)
{
    const QFileInfo info(picturePath);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".KEY");
}

QByteArray PixelDigest(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const qsizetype rowBytes = static_cast<qsizetype>(rgb.width()) * 3;
    for (int y = 0; y < rgb.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(rgb.constScanLine(y)), rowBytes));
    return hash.result().toHex();
}

TMapCacheLoad LoadMapCache(const QString& picturePath, const TMapCacheKey& key)
{
    TMapCacheLoad result;
    if (!QFileInfo::exists(picturePath))
        return result;
    QFile keyFile(MapCacheKeyPath(picturePath));
    QByteArray saved;
    if (keyFile.open(QIODevice::ReadOnly))
        saved = keyFile.read(4096);
    const QByteArray expected = key.text();
    const qsizetype pixelsAt = saved.lastIndexOf(kPixelsTag);
    if (pixelsAt < 0 || saved.left(pixelsAt) != expected) {
        result.state = TMapCacheState::Stale;
        return result;
    }
    const QByteArray digest = saved.mid(pixelsAt + kPixelsTag.size()).trimmed();
    QImage image;
    if (!image.load(picturePath, "BMP")) {
        result.state = TMapCacheState::Damaged;
        return result;
    }
    if (image.size() != key.size) {
        result.state = TMapCacheState::WrongSize;
        return result;
    }
    if (PixelDigest(image) != digest) {
        result.state = TMapCacheState::Damaged;
        return result;
    }
    result.state = TMapCacheState::Valid;
    result.image = image.convertToFormat(QImage::Format_RGB32);
    return result;
}

bool SaveMapCache(const QString& picturePath, const QImage& image, const TMapCacheKey& key, FileWriteError* error)
{
    {
        FileWriter file(picturePath);
        if (!file.open() || !image.convertToFormat(QImage::Format_RGB888).save(&file, "BMP") || !file.commit()) {
            if (error)
                *error = file.error() ? file.error()
                                      : FileWriteError{FileWriteStep::Write, EINVAL,
                                                       QStringLiteral("Cannot write \"%1\": the picture could not be encoded")
                                                           .arg(picturePath)};
            return false;
        }
    }
    // The key follows the picture: a picture without its matching key is never trusted.
    return writeFile(MapCacheKeyPath(picturePath), key.text() + kPixelsTag + PixelDigest(image) + '\n', error);
}

} // namespace kivo::propagation
