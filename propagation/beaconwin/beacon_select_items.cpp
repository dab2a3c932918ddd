/*
 * Converts both ways between the stored on/off bytes and the dialog's check items. Bands match
 * bytes to items by position. For locations, bytes are indexed by position in the beacon table
 * while items are named by Location. So each beacon place turns into one or more items, and each
 * checked item sets one byte.
 */
#include "propagation/beaconwin/beacon_select_items.h"

#include "platform/rtl/number_format.h"

#include <QStringList>

namespace kivo::propagation {

namespace {

bool flagAt(std::span<const std::uint8_t> flags, std::size_t i)
{
    // Bytes past the end count as off; any nonzero byte is on.
    return i < flags.size() && flags[i] != 0;
}

} // namespace

QString BeaconSelectCaption(TBeaconSelectKind kind, bool scheduled)
{
    QString caption = kind == TBeaconSelectKind::Bands ? QStringLiteral("Select Beacon Frequencies")
                                                       : QStringLiteral("Select Beacon Locations");
    if (scheduled)
        caption += QStringLiteral("  Scheduled");
    return caption;
}

QString BeaconBandText(int hz)
{
    // Hertz are divided by a million, so the text is in MHz.
    return kivo::rtl::formatFloat(QStringLiteral(" ##.#"), hz / 1e6);
}

QList<TBeaconSelectItem> BeaconSelectItems(TBeaconSelectKind kind, const TBeaconTable& beacons,
                                           std::span<const std::uint8_t> flags)
{
    QList<TBeaconSelectItem> items;
    if (kind == TBeaconSelectKind::Bands) {
        for (int b = 0; b < kBeaconBandCount; ++b)
            items.append({BeaconBandText(kBeaconBands[b]), flagAt(flags, b)});
        return items;
    }
    // Inactive beacons give no item. Two active beacons at one place give two items with the same
    // text.
    for (const TBeaconRec& beacon : beacons) {
        if (beacon.Active == 0)
            continue;
        bool checked = false;
        // The check looks at every beacon of the same place, inactive ones too, so any byte of
        // that place being on checks the item.
        for (std::size_t j = 0; j < beacons.size(); ++j)
            checked = checked || (beacons[j].Location == beacon.Location && flagAt(flags, j));
        items.append({beacon.Location, checked});
    }
    return items;
}

std::vector<std::uint8_t> BeaconSelectFlags(TBeaconSelectKind kind, const TBeaconTable& beacons,
                                            const QList<TBeaconSelectItem>& items)
{
    std::vector<std::uint8_t> flags;
    // The byte count follows the item count, not kBeaconBandCount.
    if (kind == TBeaconSelectKind::Bands) {
        for (const TBeaconSelectItem& item : items)
            flags.push_back(item.checked ? 1 : 0);
        return flags;
    }
    // For example, with beacons 3 and 7 at one place, a checked item sets only byte 3 and byte 7
    // stays off. An unchecked item never clears a byte another item set.
    flags.assign(beacons.size(), 0);
    for (const TBeaconSelectItem& item : items) {
        for (std::size_t j = 0; j < beacons.size(); ++j) {
            if (beacons[j].Location != item.text)
                continue;
            // Two items of one place (two beacons there) both stand for that place: either
            // checked keeps it on.
            if (item.checked)
                flags[j] = 1;
            // Only the first beacon of the place is looked at for each item.
            break;
        }
    }
    return flags;
}

QStringList CheckedItemLines(const QList<TBeaconSelectItem>& items)
{
    QStringList lines;
    for (const TBeaconSelectItem& item : items)
        if (item.checked)
            lines << item.text;
    return lines;
}

} // namespace kivo::propagation
