/*
 * Encodes and decodes the companion's settings record through the shared record codec, which
 * follows the struct's field list. It converts the two stored day counts to and from UTC
 * date-times, and maps any stored start page to one the window can show.
 */
#include "netcompanion/core/kivonet_config.h"

#include "platform/records/date_time.h"
#include "platform/records/record_fields.h"

namespace kivo::net {

QByteArray TKivoNetConfigRec::encode() const
{
    return records::encodeRecord(*this);
}

std::optional<TKivoNetConfigRec> TKivoNetConfigRec::decode(const QByteArray& bytes)
{
    return records::decodeRecord<TKivoNetConfigRec>(bytes);
}

QDateTime TKivoNetConfigRec::lastPropagationUpdateUtc() const
{
    return records::fromDayCount(LastPropagationUpdate, Qt::UTC);
}

void TKivoNetConfigRec::setLastPropagationUpdateUtc(const QDateTime& utc)
{
    // Converting to UTC first means a time given at any offset is stored as the same instant.
    LastPropagationUpdate = records::toDayCount(utc.toUTC());
}

QDateTime TKivoNetConfigRec::lastClockSyncUtc() const
{
    return records::fromDayCount(LastClockSync, Qt::UTC);
}

void TKivoNetConfigRec::setLastClockSyncUtc(const QDateTime& utc)
{
    LastClockSync = records::toDayCount(utc.toUTC());
}

TNetPage TKivoNetConfigRec::startPage() const
{
    switch (StartPage) {
    case npReport:
    case npProperties:
    case npTimeServers:
    case npLog:
        return static_cast<TNetPage>(StartPage);
    // Any value other than the four stored pages, including npLinks (4) and negative numbers,
    // starts on Properties.
    default:
        return npProperties;
    }
}

} // namespace kivo::net
