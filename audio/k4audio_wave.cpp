#include "audio/k4audio_wave.h"

#include "audio/k4audio_format.h"
#include "audio/k4audioclasses_2.h"
#include "platform/wave/wave_devices.h"
#include "platform/app/activity_log.h"

#include <algorithm>

namespace kivo::audio {

namespace {

// What a stage's device reports, delivered while the stage exists.
template <class Stage>
wave::WaveDeviceEvents deviceEvents(Stage& stage, TDeviceProblemLog& problems,
                                    std::function<void(const wave::WaveBufferPtr&)> done)
{
    std::weak_ptr<bool> alive = stage.aliveToken();
    return {[alive, done](const wave::WaveBufferPtr& b) {
                if (!alive.expired())
                    done(b);
            },
            [alive, &problems](const QString& text, bool lost) {
                if (!alive.expired())
                    problems.Report(text, lost);
            }};
}

} // namespace

void TDeviceProblemLog::Report(const QString& text, bool lost)
{
    if (reported_.contains(text))
        return;
    reported_.insert(text);
    LogText(label_ + QStringLiteral(": ") + text);
}

// ---------------------------------------------------------------------------------------------
// Capture

TK4AudioIn::TK4AudioIn(TK4AudioContainer* container)
    : TK4AudioBase(container)
{
}

TK4AudioIn::~TK4AudioIn()
{
    Close();
}

void TK4AudioIn::SetBufferCount(int count)
{
    if (!open_ && count > 0)
        bufferCount_ = count;
}

void TK4AudioIn::SetBufferSize(int bytes)
{
    if (!open_ && bytes > 0)
        bufferSize_ = bytes;
}

void TK4AudioIn::Open()
{
    if (open_)
        Close();
    const int deviceId = container_ ? container_->WaveInId() : -1;
    const std::optional<wave::WaveFormat> format = PcmWaveFormat(format_);
    openError_.clear();
    if (!format) {
        openError_ = QStringLiteral("the capture format is not PCM");
        LogText(QStringLiteral("Audio In Open: ") + openError_);
        return;
    }
    wave::WaveDeviceEvents events = deviceEvents(*this, problems_, [this](const wave::WaveBufferPtr& b) { bufferDone(b); });
    QString error;
    device_ = wave::openWaveIn(deviceId, *format, std::move(events), &error);
    if (!device_) {
        openError_ = error.isEmpty() ? QStringLiteral("the capture device does not open") : error;
        LogText(QStringLiteral("Audio In Open: ") + openError_);
        return;
    }
    // Whole frames only.
    const int size = std::max(bufferSize_ - bufferSize_ % format->blockAlign(), format->blockAlign());
    for (int i = 0; i < bufferCount_; ++i) {
        auto b = std::make_shared<wave::WaveBuffer>();
        b->data = QByteArray(size, '\0');
        buffers_.push_back(b);
        device_->addBuffer(b);
    }
    device_->start();
    const int bytesPerSecond = AverageBytesPerSecond(format_);
    latency_ = bytesPerSecond > 0 ? float(bufferCount_) * float(bufferSize_) / float(bytesPerSecond) : 0.0f;
    problems_.Clear();
    open_ = true;
}

void TK4AudioIn::Close()
{
    if (!open_)
        return;
    OnData = nullptr;
    if (device_) {
        device_->reset();
        device_.reset();
    }
    buffers_.clear();
    open_ = false;
}

void TK4AudioIn::bufferDone(const wave::WaveBufferPtr& buffer)
{
    // A completion after Close only lets the buffer go.
    if (!open_ || !device_)
        return;
    if (OnData && buffer->recorded > 0) {
        QByteArray block(buffer->data.constData(), buffer->recorded);
        const std::shared_ptr<bool> alive = aliveToken();
        OnData(this, block.data(), int(block.size()));
        if (!*alive || !open_ || !device_)
            return;
    }
    buffer->recorded = 0;
    buffer->user = 0;
    buffer->data.fill('\0');
    device_->addBuffer(buffer);
}

// ---------------------------------------------------------------------------------------------
// Playback

TK4AudioOut::TK4AudioOut(TK4AudioContainer* container)
    : TK4AudioBase(container)
{
}

TK4AudioOut::~TK4AudioOut()
{
    Close();
}

std::int64_t TK4AudioOut::PlayedBytes() const
{
    return device_ ? device_->playedBytes() : 0;
}

void TK4AudioOut::Open()
{
    if (open_)
        Close();
    countdown_ = queueDepth_;
    queued_ = 0;
    const std::optional<wave::WaveFormat> format = PcmWaveFormat(format_);
    if (!format) {
        LogText(QStringLiteral("Audio Out Open: the playback format is not PCM"));
        return;
    }
    wave::WaveDeviceEvents events = deviceEvents(*this, problems_, [this](const wave::WaveBufferPtr& b) { bufferDone(b); });
    QString error;
    // The stage writes in bursts of depth + 1 buffers, each when depth more have come, so the
    // device is nearly empty when the next burst arrives. It starts half a buffer's time after
    // a burst: a burst that comes a little late finds it still playing, and no more than one
    // buffer is left in it when the next one comes (more would count against the drop rule).
    const int leadMs = 750 * kTypicalBufferBytes / std::max(format->bytesPerSecond(), 1);
    device_ = wave::openWaveOut(container_ ? container_->WaveOutId() : -1, *format, leadMs, std::move(events), &error);
    if (!device_) {
        LogText(QStringLiteral("Audio Out Open: ") + error);
        return;
    }
    const TWaveFormatEx h = format_.header();
    monitor_.Configure(h.wBitsPerSample, int(h.nSamplesPerSec));
    monitor_.Reset();
    problems_.Clear();
    LogText(QStringLiteral("Audio Out Open: ") + FormatDetailsText(format_));
    open_ = true;
}

void TK4AudioOut::Close()
{
    if (!open_)
        return;
    OnDone = nullptr;
    if (device_) {
        device_->reset();
        device_.reset();
    }
    pending_.clear();
    headers_.clear();
    queued_ = 0;
    open_ = false;
}

void TK4AudioOut::Write(TK4AudioBase*, char* buffer, int count)
{
    monitor_.Written(count, queued_, countdown_);
    const int bytesPerSecond = AverageBytesPerSecond(format_);
    latency_ = bytesPerSecond > 0 ? float(count) * float(queueDepth_) / float(bytesPerSecond) : 0.0f;
    // Nothing to play, nowhere to play it, or the device too far behind: the buffer is dropped.
    if (count <= 0 || !buffer || !open_ || queued_ > queueDepth_ + 2)
        return;
    // Remote audio passes the resampling step here; it gives the buffer back as it came.
    auto header = std::make_shared<wave::WaveBuffer>();
    header->data = QByteArray(buffer, count);
    headers_.push_back(header);
    if (countdown_ > 0) {
        pending_.push_back(header);
        --countdown_;
        return;
    }
    Flush();
    writeToDevice(header);
}

void TK4AudioOut::Flush()
{
    if (!open_)
        return;
    while (!pending_.empty()) {
        const wave::WaveBufferPtr p = pending_.front();
        pending_.pop_front();
        writeToDevice(p);
    }
    countdown_ = queueDepth_;
}

void TK4AudioOut::writeToDevice(const wave::WaveBufferPtr& header)
{
    if (!device_ || !device_->write(header)) {
        // A device that is gone takes nothing: the buffer is let go.
        std::erase(headers_, header);
        return;
    }
    ++queued_;
    if (container_ && container_->GraphSource() == 3)
        container_->DrawBuffer(header->data.constData(), int(header->data.size()));
}

void TK4AudioOut::bufferDone(const wave::WaveBufferPtr& header)
{
    if (!open_)
        return;
    const auto it = std::find(headers_.begin(), headers_.end(), header);
    if (it == headers_.end())
        return;
    const std::shared_ptr<bool> alive = aliveToken();
    if (OnDone)
        OnDone(this, header->data);
    if (!*alive || !open_)
        return;
    std::erase(headers_, header);
    --queued_;
    monitor_.Completed();
}

} // namespace kivo::audio
