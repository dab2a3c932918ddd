#pragma once

// What the beacon selection dialog offers: the five beacon bands, or the places of the active
// beacons, each checked from the stored on/off bytes, and the bytes its checks give back.

#include "propagation/beacons/beacon_records.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kivo::propagation {

enum class TBeaconSelectKind { Bands = 0, Locations = 1 };

struct TBeaconSelectItem {
    QString text;
    bool checked = false;
    friend bool operator==(const TBeaconSelectItem&, const TBeaconSelectItem&) = default;
};

// "Select Beacon Frequencies" or "Select Beacon Locations", with "  Scheduled" after it for a
// scheduled selection.
QString BeaconSelectCaption(TBeaconSelectKind kind, bool scheduled);

// A band's item: its frequency in MHz as " ##.#" (" 14.1").
QString BeaconBandText(int hz);

// The items: for bands the five bands checked from the five bytes of `flags`; for locations
// one item per active beacon (its Location), checked when any beacon of that place is on in
// the 18 bytes of `flags`. Missing bytes count as off.
QList<TBeaconSelectItem> BeaconSelectItems(TBeaconSelectKind kind, const TBeaconTable& beacons,
                                           std::span<const std::uint8_t> flags);

// The bytes the items give back: for bands one byte per item in order; for locations the 18
// bytes, where the first beacon of each item's place is on when the item is checked.
std::vector<std::uint8_t> BeaconSelectFlags(TBeaconSelectKind kind, const TBeaconTable& beacons,
                                            const QList<TBeaconSelectItem>& items);

// Stores the bytes a selection gave back into a set of the settings (missing bytes off).
template <std::size_t N>
void StoreSelectFlags(std::array<std::uint8_t, N>& to, const std::vector<std::uint8_t>& from)
{
    to.fill(0);
    std::copy_n(from.begin(), std::min(N, from.size()), to.begin());
}

// The memo's lines: the checked items, one per line.
QStringList CheckedItemLines(const QList<TBeaconSelectItem>& items);

// The memo shows a vertical scroll bar from this many lines on.
inline constexpr int kMemoScrollLines = 13;

} // namespace kivo::propagation
