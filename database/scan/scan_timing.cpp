/*
 * Runs the scan timing on a precise QTimer, whose timeout calls the callback set with setTimeout,
 * and on a clock started at construction.
 */
#include "database/scan/scan_timing.h"

namespace kivo::scan {

QtScanTiming::QtScanTiming()
{
    clock_.start();
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { fire(); });
}

std::uint32_t QtScanTiming::nowMs() const
{
    // The cast to 32 bits makes nowMs wrap after about 49.7 days.
    return static_cast<std::uint32_t>(clock_.elapsed());
}

void QtScanTiming::start(int ms)
{
    timer_.start(ms < 0 ? 0 : ms);
}

void QtScanTiming::stop()
{
    timer_.stop();
}

bool QtScanTiming::active() const
{
    return timer_.isActive();
}

} // namespace kivo::scan
