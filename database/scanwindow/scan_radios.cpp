#include "database/scanwindow/scan_radios.h"

#include <algorithm>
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
    if (slot != slot_ || !tuning_)
        return;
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

TPacedScanTiming::TPacedScanTiming(QObject* parent)
    : QObject(parent)
{
    clock_.start();
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        ++deadlineFirings_;
        fireNow();
    });
}

std::uint32_t TPacedScanTiming::nowMs() const
{
    return static_cast<std::uint32_t>(clock_.elapsed());
}

void TPacedScanTiming::start(int ms)
{
    intervalMs_ = std::max({0, ms, leastWaitMs_});
    active_ = true;
    deadline_.start(intervalMs_);
}

void TPacedScanTiming::stop()
{
    active_ = false;
    deadline_.stop();
}

void TPacedScanTiming::Reading()
{
    if (!active_ || held_ || firing_ || readingPosted_)
        return;
    // The step runs once the driver's report has returned, never inside the driver's callback;
    // a deadline firing meanwhile takes the reading's place.
    readingPosted_ = true;
    const int firings = firings_;
    QMetaObject::invokeMethod(
        this,
        [this, firings] {
            readingPosted_ = false;
            if (firings == firings_ && !held_)
                fireNow();
        },
        Qt::QueuedConnection);
}

void TPacedScanTiming::fireNow()
{
    if (!active_)
        return;
    // The next firing counts from this one; the callback may restart or stop the timing.
    deadline_.start(intervalMs_);
    ++firings_;
    firing_ = true;
    fire();
    firing_ = false;
}

} // namespace kivo::scanwindow
