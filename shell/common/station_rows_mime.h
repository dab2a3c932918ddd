#pragma once

// Station rows on the clipboard or in a drag: the drag streams of one or more rows
// (TDragDropRecordObject::SaveToStream) under the program's private MIME type.
//
// The payload carries a token drawn once per run of the program, and a reader takes rows only
// when the token is its own: rows from another program (or an earlier run) that happen to use
// the same type are never read as ours. A payload that is cut or malformed gives no rows; the
// rows themselves are checked again as each stream is loaded.
//
// Payload (little-endian): the 16-byte token, the number of rows (4 bytes), then for each row
// its byte count (4 bytes) and its drag stream.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class QMimeData;

namespace kivo {

inline constexpr char kStationRowsMimeType[] = "application/x-kivo4-station-rows";

// This run's token.
QByteArray StationRowsToken();

// The payload of `rows`, with this run's token.
QByteArray EncodeStationRows(const QList<QByteArray>& rows);
// The rows of a payload; nothing when the token is not this run's or the payload is cut or
// malformed.
std::optional<QList<QByteArray>> DecodeStationRows(const QByteArray& payload);

// Puts `rows` into `mime` under the private type.
void PutStationRows(QMimeData& mime, const QList<QByteArray>& rows);
// The rows `mime` carries under the private type; nothing when it carries none, or carries
// some from another program, or malformed ones.
std::optional<QList<QByteArray>> TakeStationRows(const QMimeData* mime);

} // namespace kivo
