/*
 * Builds the default beacon settings and turns a TBeaconConfigRec into its 560 stored bytes and
 * back, using the shared record encoder with the record's field list.
 */
#include "propagation/beacons/beacon_records.h"

#include "platform/records/record_fields.h"

namespace kivo::propagation {

TBeaconConfigRec TBeaconConfigRec::Defaults()
{
    TBeaconConfigRec rec;
    rec.MonitorBands.fill(1);
    rec.DataPoints = kDataPeak;
    // The copy is made after MonitorBands is filled, so the scheduled bands also start all on.
    rec.ScheduledBands = rec.MonitorBands;
    rec.ScheduledLocations = rec.MonitorLocations;
    rec.ScheduledMatrix = rec.MonitorMatrix;
    return rec;
}

QByteArray TBeaconConfigRec::encode() const { return records::encodeRecord(*this); }

std::optional<TBeaconConfigRec> TBeaconConfigRec::decode(const QByteArray& bytes)
{
    return records::decodeRecord<TBeaconConfigRec>(bytes);
}

} // namespace kivo::propagation
