#include "audio/playback_timing_monitor.h"

#include <algorithm>

namespace kivo::audio {

void TPlaybackTimingMonitor::Configure(int bitsPerSample, int sampleRate)
{
    bytesPerSecond_ = std::max(bitsPerSample / 8, 1) * std::max(sampleRate, 0);
}

void TPlaybackTimingMonitor::Reset()
{
    clock_.start();
    lastCompletionNs_ = -1;
    intervalSumNs_ = 0;
    intervals_ = 0;
    completions_ = 0;
    bytesWritten_ = 0;
    writes_ = 0;
    maxQueued_ = 0;
}

void TPlaybackTimingMonitor::Written(int bytes, int queued, int)
{
    if (bytes <= 0)
        return;
    bytesWritten_ += bytes;
    ++writes_;
    maxQueued_ = std::max(maxQueued_, queued);
}

void TPlaybackTimingMonitor::Completed()
{
    if (!clock_.isValid())
        clock_.start();
    const std::int64_t now = clock_.nsecsElapsed();
    if (lastCompletionNs_ >= 0) {
        intervalSumNs_ += now - lastCompletionNs_;
        ++intervals_;
    }
    lastCompletionNs_ = now;
    ++completions_;
}

double TPlaybackTimingMonitor::MeanIntervalMs() const
{
    return intervals_ ? double(intervalSumNs_) / intervals_ / 1e6 : 0.0;
}

double TPlaybackTimingMonitor::MeanBufferMs() const
{
    return writes_ && bytesPerSecond_ ? double(bytesWritten_) / writes_ * 1000.0 / bytesPerSecond_ : 0.0;
}

double TPlaybackTimingMonitor::RateRatio() const
{
    const double buffer = MeanBufferMs();
    return intervals_ && buffer > 0 ? MeanIntervalMs() / buffer : 0.0;
}

} // namespace kivo::audio
