#include "shell/common/station_rows_mime.h"

#include "platform/records/le_codec.h"

#include <QMimeData>
#include <QUuid>

namespace kivo {

namespace {

constexpr int kTokenSize = 16;

} // namespace

QByteArray StationRowsToken()
{
    static const QByteArray token = QUuid::createUuid().toRfc4122();
    return token;
}

QByteArray EncodeStationRows(const QList<QByteArray>& rows)
{
    int size = kTokenSize + 4;
    for (const QByteArray& row : rows)
        size += 4 + static_cast<int>(row.size());
    records::RecordWriter w(size);
    w.bytes(StationRowsToken(), kTokenSize);
    w.i32(static_cast<std::int32_t>(rows.size()));
    for (const QByteArray& row : rows) {
        w.i32(static_cast<std::int32_t>(row.size()));
        w.bytes(row, static_cast<int>(row.size()));
    }
    return w.finish();
}

std::optional<QList<QByteArray>> DecodeStationRows(const QByteArray& payload)
{
    records::RecordReader r(payload);
    if (r.bytes(kTokenSize) != StationRowsToken() || !r.ok())
        return std::nullopt;
    const std::int32_t count = r.i32();
    // Every row takes at least its 4-byte length: a count beyond that is no payload of ours.
    if (!r.ok() || count < 0 || count > (r.size() - r.offset()) / 4)
        return std::nullopt;
    QList<QByteArray> rows;
    rows.reserve(count);
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t length = r.i32();
        if (!r.ok() || length < 0 || length > r.size() - r.offset())
            return std::nullopt;
        rows.append(r.bytes(length));
    }
    if (!r.atEnd())
        return std::nullopt;
    return rows;
}

void PutStationRows(QMimeData& mime, const QList<QByteArray>& rows)
{
    mime.setData(QString::fromLatin1(kStationRowsMimeType), EncodeStationRows(rows));
}

std::optional<QList<QByteArray>> TakeStationRows(const QMimeData* mime)
{
    const QString type = QString::fromLatin1(kStationRowsMimeType);
    if (!mime || !mime->hasFormat(type))
        return std::nullopt;
    return DecodeStationRows(mime->data(type));
}

} // namespace kivo
