#pragma once

// The stages that move audio between the sound devices and a pipeline: TK4AudioIn records from
// the container's wave-in device into a ring of buffers and hands each filled one on;
// TK4AudioOut queues buffers on the container's wave-out device, collecting a few before it
// starts and dropping what comes while the device is too far behind.
//
// A device that cannot open leaves its stage closed and is logged; an overrun, underrun or a
// device lost mid-stream is logged once per kind and the pipeline goes on (silent where the
// device is gone) until it is closed.

#include "audio/k4audio_base.h"
#include "audio/playback_timing_monitor.h"
#include "platform/wave/wave_device.h"
#include "core/kivo4_common.h"

#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace kivo::audio {

// Logs a device's problems, each kind once while the stage is open. They go to the log as
// trace lines: an error class would be kept out of it by the log's default exclusions.
class TDeviceProblemLog {
public:
    explicit TDeviceProblemLog(QString label)
        : label_(std::move(label))
    {
    }
    void Report(const QString& text, bool lost);
    void Clear() { reported_.clear(); }

private:
    QString label_;
    QSet<QString> reported_;
};

class TK4AudioIn : public TK4AudioBase {
public:
    explicit TK4AudioIn(TK4AudioContainer* container);
    ~TK4AudioIn() override;

    // Ignored while open.
    void SetBufferCount(int count);
    void SetBufferSize(int bytes);
    void SetFormat(const TWaveFormatRec& format) { format_ = format; }

    int BufferCount() const { return bufferCount_; }
    int BufferSize() const { return bufferSize_; }
    const TWaveFormatRec& Format() const { return format_; }
    // The buffers allocated while open (all of them go round the device).
    int BuffersAllocated() const { return int(buffers_.size()); }

    // The next stage's entry: each filled buffer, as a fresh copy of what was recorded.
    TAudioDataEvent OnData;

    void Open() override;
    void Close() override;
    // Why the last Open did not open the device; empty once it did.
    const QString& OpenError() const { return openError_; }

private:
    void bufferDone(const wave::WaveBufferPtr& buffer);

    QString openError_;
    int bufferSize_ = 8192;
    int bufferCount_ = 4;
    TWaveFormatRec format_;
    std::vector<wave::WaveBufferPtr> buffers_;
    std::unique_ptr<wave::WaveInDevice> device_;
    TDeviceProblemLog problems_ {QStringLiteral("Audio In")};
};

class TK4AudioOut : public TK4AudioBase {
public:
    // The buffer size every pipeline captures and plays in.
    static constexpr int kTypicalBufferBytes = 2048;

    explicit TK4AudioOut(TK4AudioContainer* container);
    ~TK4AudioOut() override;

    void SetQueueDepth(int depth) { queueDepth_ = depth; }
    void SetFormat(const TWaveFormatRec& format) { format_ = format; }
    // Set by the receiving pass-through of remote audio: buffers pass a resampling step first
    // (which gives them back as they came).
    void SetResample(bool resample) { resample_ = resample; }

    int QueueDepth() const { return queueDepth_; }
    const TWaveFormatRec& Format() const { return format_; }
    // Buffers written to the device and not yet played.
    int Queued() const { return queued_; }
    int Countdown() const { return countdown_; }
    // Buffers held back before the next write.
    int Pending() const { return int(pending_.size()); }
    // Bytes the device has played since it opened.
    std::int64_t PlayedBytes() const;
    const TPlaybackTimingMonitor& TimingMonitor() const { return monitor_; }

    // The entry that filters and pipelines call: queues a copy of `count` bytes.
    void Write(TK4AudioBase* sender, char* buffer, int count);
    // The end of a stream: the buffers held back are written now, nothing more coming.
    void Flush();

    // Raised when the device has played a buffer (its bytes).
    std::function<void(TK4AudioOut* sender, const QByteArray& played)> OnDone;

    void Open() override;
    void Close() override;

private:
    void writeToDevice(const wave::WaveBufferPtr& header);
    void bufferDone(const wave::WaveBufferPtr& header);

    int queueDepth_ = 3;
    int countdown_ = 0;
    int queued_ = 0;
    bool resample_ = false;
    TWaveFormatRec format_;
    std::vector<wave::WaveBufferPtr> headers_; // written and not yet completed, pending included
    std::deque<wave::WaveBufferPtr> pending_;
    std::unique_ptr<wave::WaveOutDevice> device_;
    TPlaybackTimingMonitor monitor_;
    TDeviceProblemLog problems_ {QStringLiteral("Audio Out")};
};

} // namespace kivo::audio
