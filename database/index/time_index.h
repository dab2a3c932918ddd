#pragma once

// The time index of a database window: for every row of the table, when its station is on the
// air (start and stop as hours x 100 + minutes in UTC, the weekdays) and whether it is on the
// air now. The grid colours the rows on the air, What's on Now shows only them, and stepping
// between stations reads the frequencies.
//
// Position 0 holds an empty object that stands for no row; the rows follow from position 1 in
// the order they were added (the scan adds them in key order, so keys ascend).
//
// An index belongs to one thread at a time: the scan builds its own and hands it over whole
// (preset_scan.h); the window's index is read and changed on the GUI thread only.

#include "platform/records/date_time.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace kivo::database {

// Every day of the week (and, as 0, a days text without digits).
constexpr std::uint8_t kEveryDay = 127;
// What FrequencyByKey gives for a key that is not in the index.
constexpr int kNoFrequency = -999999;

struct TTimeObject {
    std::int32_t Key = 0;       // the row's "UNIQUE"
    std::int32_t Start = 0;     // hours x 100 + minutes, UTC
    std::int32_t Stop = 0;
    std::uint8_t Days = 0;      // bit n: UTC weekday n (0 Sunday .. 6 Saturday); 0 every day
    std::uint8_t OnAir = 0;     // 1 while on the air
    std::int32_t Frequency = 0; // Hz
};

// The weekday bits of a days text ("1" Monday .. "7" Sunday): digit d sets bit d for 1..6 and
// "7" sets bit 0, so that bit n is the UTC weekday n counted from Sunday = 0. A text without
// digits gives 0, which means every day.
std::uint8_t WeekdayBits(const QString& daysText);

// Whether a station of `start`, `stop` and `days` is on the air at `now` (hours x 100 +
// minutes) on UTC weekday `weekday` (0 Sunday). Times outside 0..2400, and start = stop, are
// never on the air; a schedule that passes midnight (start > stop) runs on past 2400.
bool IsOnAir(int start, int stop, std::uint8_t days, int now, int weekday);

// The UTC time `utc` as IsOnAir takes it: hours x 100 + minutes, and the weekday (0 Sunday).
struct TOnAirMoment {
    int now = 0;
    int weekday = 0;
};
TOnAirMoment OnAirMomentOf(const records::SystemTime& utc);

class TTimeIndex {
public:
    TTimeIndex();

    // Appends a row. Start and stop in 0..2400 are kept with the weekday bits of `daysText`;
    // otherwise the row keeps start 0, stop 0 and every day, which is never on the air.
    void Add(int key, int start, const QString& daysText, int frequency, int stop);
    // The same on the row of `key`; false when the key is not in the index.
    bool Update(int key, int start, const QString& daysText, int frequency, int stop);
    // Update, or Add when the key is not in the index yet (a row posted by the window).
    void Put(int key, int start, const QString& daysText, int frequency, int stop);
    // Appends the rows of `rows` (its positions from 1 on), as they are.
    void Append(const TTimeIndex& rows);

    // The position of `key`, or -1. The index remembers its last hit, so the same key again or
    // the next key in ascending order costs one or a few comparisons.
    int Find(int key);
    bool Contains(int key) { return Find(key) >= 0; }
    // 1 when the row of `key` is on the air, 0 when not or when the key is not in the index.
    std::uint8_t OnAirByKey(int key);
    // The same by position (0 < position < Count), 0 for any other position.
    std::uint8_t OnAirByPosition(int position) const;
    // The row's frequency in Hz, kNoFrequency when the key is not in the index.
    int FrequencyByKey(int key);

    // Objects, the empty one at position 0 included.
    int Count() const { return int(objects_.size()); }
    void SetCapacity(int count);
    const TTimeObject& At(int position) const { return objects_.at(std::size_t(position)); }

    // Sets the OnAir byte of every row for the UTC time `utc` (its hour, minute and weekday).
    void RefreshOnAirFlags(const records::SystemTime& utc);

private:
    static TTimeObject makeObject(int key, int start, const QString& daysText, int frequency, int stop);

    std::vector<TTimeObject> objects_;
    // Find's shortcut: the last key found, its position, and where the next forward search
    // starts (all -1 until the first hit).
    int lastKey_ = -1;
    int lastPosition_ = -1;
    int searchStart_ = -1;
};

} // namespace kivo::database
