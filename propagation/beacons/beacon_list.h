#pragma once

// The beacon list "BEACONS1.CSV": a header line, then one beacon per line in the network's
// slot order: Call, Location, seven integers, five band fields ("1" on, anything else off),
// separated by commas.

#include "propagation/beacons/beacon_records.h"

#include <QByteArray>
#include <QString>

namespace kivo::propagation {

inline const QString kBeaconListFile = QStringLiteral("BEACONS1.CSV");

// The table of `text` (the file's bytes, Latin-1; lines end in LF, CRLF or CR). The table
// starts zeroed; the i-th data line fills entry i (blank lines hold no beacon and are passed
// over). The network has 18 beacons, so lines after the 18th data line are ignored. Blanks
// around a field are not part of it; Call and Location are cut to 16 and 32 characters. A
// line with fewer fields leaves the missing ones zero (no values, bands off). A value field
// that is not a decimal 32-bit integer raises ConvertError naming the file, the line (the
// header is line 1) and the field (the first is 1). `fileName` names the file in messages.
TBeaconTable ParseBeaconList(const QByteArray& text, const QString& fileName = kBeaconListFile);

// The table of the file "BEACONS1.CSV" in `folder`. A file that cannot be read raises
// InOutError; its values as ParseBeaconList.
TBeaconTable ReadBeaconList(const QString& folder);

} // namespace kivo::propagation
