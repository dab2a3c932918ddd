/*
 * Holds one object per row behind an empty object at position 0, turns a days text into weekday
 * bits, and decides the on-air state from hhmm times, wrapping past midnight. Add, Update and Put
 * build rows through makeObject. Find remembers its last hit, and Update, OnAirByKey and
 * FrequencyByKey all look keys up through it. OnAir bytes change only in RefreshOnAirFlags, so
 * edits keep their old flag until the next refresh.
 */
#include "database/index/time_index.h"

namespace kivo::database {

namespace {

constexpr int kDayEnd = 2400;

bool validTime(int hhmm)
{
    return hhmm >= 0 && hhmm <= kDayEnd;
}

} // namespace

std::uint8_t WeekdayBits(const QString& daysText)
{
    std::uint8_t bits = 0;
    for (const QChar c : daysText) {
        if (c >= u'1' && c <= u'7')
            bits |= std::uint8_t(1u << ((c.unicode() - u'0') % 7));
    }
    return bits;
}

bool IsOnAir(int start, int stop, std::uint8_t days, int now, int weekday)
{
    if (!validTime(start) || !validTime(stop) || start == stop)
        return false;
    int t = now;
    if (start > stop) {
        // The schedule passes midnight: after midnight the time counts on from 2400.
        stop += kDayEnd;
        // Example: 2300 to 0100 at 0030 gives stop 2500 and t = 30 + 2400 = 2430, inside [2300,
        // 2500); at 2330 t stays 2330.
        if (start > now)
            t = now + kDayEnd;
    }
    if (t < start || t >= stop)
        return false;
    // The weekday is the one at `now`, so after midnight the new day's bit decides.
    return days == 0 || (days & (1u << weekday)) != 0;
}

TOnAirMoment OnAirMomentOf(const records::SystemTime& utc)
{
    // The % 7 keeps the shift in IsOnAir within bits 0..6.
    return {utc.hour * 100 + utc.minute, utc.dayOfWeek % 7};
}

// The one default object is position 0, which Find never returns.
TTimeIndex::TTimeIndex()
    : objects_(1)
{
}

TTimeObject TTimeIndex::makeObject(int key, int start, const QString& daysText, int frequency, int stop)
{
    TTimeObject o;
    o.Key = key;
    o.Frequency = frequency;
    // Unreadable times become start 0 and stop 0, which IsOnAir rejects because start equals stop.
    if (validTime(start) && validTime(stop)) {
        o.Start = start;
        o.Stop = stop;
        o.Days = WeekdayBits(daysText);
    } else {
        o.Start = 0;
        o.Stop = 0;
        o.Days = kEveryDay;
    }
    return o;
}

void TTimeIndex::Add(int key, int start, const QString& daysText, int frequency, int stop)
{
    objects_.push_back(makeObject(key, start, daysText, frequency, stop));
}

bool TTimeIndex::Update(int key, int start, const QString& daysText, int frequency, int stop)
{
    const int position = Find(key);
    if (position < 0)
        return false;
    TTimeObject& o = objects_[std::size_t(position)];
    // The old flag is kept so that an update alone changes no OnAir byte.
    const std::uint8_t onAir = o.OnAir;
    o = makeObject(key, start, daysText, frequency, stop);
    o.OnAir = onAir;
    return true;
}

void TTimeIndex::Put(int key, int start, const QString& daysText, int frequency, int stop)
{
    if (!Update(key, start, daysText, frequency, stop))
        Add(key, start, daysText, frequency, stop);
}

int TTimeIndex::Find(int key)
{
    const int count = Count();
    if (key == lastKey_ && lastPosition_ >= 0 && lastPosition_ < count
        && objects_[std::size_t(lastPosition_)].Key == key)
        return lastPosition_;
    // Position 0 stands for no row and is never found.
    int from = 1;
    // The forward search starts at the remembered position only for a key larger than the last one
    // found; otherwise it starts at 1.
    if (key > lastKey_ && lastPosition_ >= 0 && lastPosition_ < count && searchStart_ >= 1 && searchStart_ < count)
        from = searchStart_;
    auto search = [&](int begin, int end) {
        for (int position = begin; position < end; ++position) {
            if (objects_[std::size_t(position)].Key == key) {
                searchStart_ = position;
                lastKey_ = key;
                lastPosition_ = position;
                return position;
            }
        }
        return -1;
    };
    int found = search(from, count);
    // Keys ascend in the order the scan adds them; should one not, the positions before the
    // forward search's start are looked at too rather than missing the key.
    if (found < 0 && from > 1)
        found = search(1, from);
    if (found < 0)
        searchStart_ = -1;
    return found;
}

std::uint8_t TTimeIndex::OnAirByKey(int key)
{
    const int position = Find(key);
    return position < 0 ? 0 : objects_[std::size_t(position)].OnAir;
}

std::uint8_t TTimeIndex::OnAirByPosition(int position) const
{
    if (position <= 0 || position >= Count())
        return 0;
    return objects_[std::size_t(position)].OnAir;
}

int TTimeIndex::FrequencyByKey(int key)
{
    const int position = Find(key);
    return position < 0 ? kNoFrequency : objects_[std::size_t(position)].Frequency;
}

void TTimeIndex::Append(const TTimeIndex& rows)
{
    // Position 0 of `rows` is its empty object and is skipped.
    if (rows.objects_.size() > 1)
        objects_.insert(objects_.end(), rows.objects_.begin() + 1, rows.objects_.end());
}

void TTimeIndex::SetCapacity(int count)
{
    if (count > 0)
        objects_.reserve(std::size_t(count));
}

void TTimeIndex::RefreshOnAirFlags(const records::SystemTime& utc)
{
    const TOnAirMoment at = OnAirMomentOf(utc);
    // Starting at 1 leaves the empty object's flag at 0.
    for (std::size_t i = 1; i < objects_.size(); ++i) {
        TTimeObject& o = objects_[i];
        o.OnAir = IsOnAir(o.Start, o.Stop, o.Days, at.now, at.weekday) ? 1 : 0;
    }
}

} // namespace kivo::database
