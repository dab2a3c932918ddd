/*
 * Keeps TScanReadingGate's state. Tuned opens a tune. FrequencyReported marks a reply whose
 * frequency is more than 50 Hz off the tuned one. TakeLevel rejects one level after such a mark;
 * otherwise it accepts the level and ends the tune.
 */
#include "database/scanwindow/scan_radios.h"

#include <cstdlib>

namespace kivo::scanwindow {

void TScanReadingGate::Tuned(int slot, std::int32_t hz)
{
    slot_ = slot;
    tuned_ = hz;
    tuning_ = true;
    oldReply_ = false;
}

void TScanReadingGate::Reset(int slot)
{
    slot_ = slot;
    tuning_ = false;
    oldReply_ = false;
}

void TScanReadingGate::FrequencyReported(int slot, std::int32_t hz)
{
    // Reports for another slot, or made while no tune is open, change nothing.
    if (slot != slot_ || !tuning_)
        return;
    // The subtraction is done in 64 bits so it cannot overflow. Example: tuned 9505000 and
    // reported 9505040 differ by 40, which confirms the tune.
    oldReply_ = std::abs(static_cast<std::int64_t>(hz) - tuned_) > kToleranceHz;
}

bool TScanReadingGate::TakeLevel(int slot)
{
    if (slot != slot_)
        return false;
    if (oldReply_) {
        oldReply_ = false;
        return false;
    }
    tuning_ = false;
    return true;
}

} // namespace kivo::scanwindow

#include "moc_scan_radios.cpp"
