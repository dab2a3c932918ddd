#pragma once

// Watches how a playback device keeps time: how far apart its completions come compared with
// the length of the buffers it plays. It only measures; nothing changes the rate from it.

#include <QElapsedTimer>

#include <cstdint>

namespace kivo::audio {

class TPlaybackTimingMonitor {
public:
    void Configure(int bitsPerSample, int sampleRate);
    void Reset();
    // A buffer of `bytes` was handed to the playback stage with `queued` buffers in the device
    // and `countdown` more to collect before the next write.
    void Written(int bytes, int queued, int countdown);
    // The device finished a buffer.
    void Completed();

    // Completions seen since the reset.
    int Completions() const { return completions_; }
    // The mean time between completions, and the mean length of the buffers written, in ms.
    double MeanIntervalMs() const;
    double MeanBufferMs() const;
    // Their ratio (1: the device plays at its nominal rate); 0 before two completions.
    double RateRatio() const;
    int MaxQueued() const { return maxQueued_; }

private:
    int bytesPerSecond_ = 0;
    QElapsedTimer clock_;
    std::int64_t lastCompletionNs_ = -1;
    std::int64_t intervalSumNs_ = 0;
    int intervals_ = 0;
    int completions_ = 0;
    std::int64_t bytesWritten_ = 0;
    int writes_ = 0;
    int maxQueued_ = 0;
};

} // namespace kivo::audio
