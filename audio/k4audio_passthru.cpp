#include "audio/k4audio_passthru.h"

#include "audio/k4audio_wave.h"
#include "audio/k4audioclasses_2.h"

namespace kivo::audio {

TK4AudioPassThru::TK4AudioPassThru(TK4AudioContainer* container)
    : TK4AudioBase(container)
{
    TK4AudioStages& s = container_->Stages();
    s.Capture = std::make_unique<TK4AudioIn>(container_);
    s.Playback = std::make_unique<TK4AudioOut>(container_);
}

TK4AudioPassThru::~TK4AudioPassThru()
{
    Close();
    TK4AudioStages& s = container_->Stages();
    s.Capture.reset();
    s.Playback.reset();
}

void TK4AudioPassThru::Open()
{
    if (!container_)
        return;
    TK4AudioStages& s = container_->Stages();
    settings_ = container_->AudioSettings();
    dsp_ = container_->DSPSettings();
    TK4AudioIn* capture = s.Capture.get();
    TK4AudioOut* playback = s.Playback.get();
    if (!capture || !playback)
        return;

    capture->SetBufferCount(2);
    capture->SetBufferSize(settings_.BufferSize);
    capture->SetFormat(settings_.StreamFormat);
    playback->SetQueueDepth(settings_.BufferCount);
    playback->SetFormat(settings_.StreamFormat);

    auto toPlayback = [playback](TK4AudioBase* sender, char* buffer, int count) { playback->Write(sender, buffer, count); };
    if (TK4AudioSink* filter = s.Filter.get()) {
        filter->OnOutput = toPlayback;
        if (!container_->ExternalSource())
            capture->OnData = [filter](TK4AudioBase* sender, char* buffer, int count) { filter->Data(sender, buffer, count); };
    } else if (!container_->ExternalSource()) {
        capture->OnData = toPlayback;
    }
    if (TK4AudioDisplay* painter = s.Painter.get()) {
        const TWaveFormatEx format = settings_.StreamFormat.header();
        painter->SetPaintBox(container_->PaintBox());
        painter->SetTraceColour(QColor(0, 255, 0));
        painter->SetBackground(QColor(0, 0, 0));
        painter->SetBits(format.wBitsPerSample);
        painter->SetSampleRate(int(format.nSamplesPerSec));
    }

    playback->Open();
    if (s.Painter)
        s.Painter->Open();
    if (s.Filter)
        s.Filter->Open();
    if (!container_->ExternalSource())
        capture->Open();
    open_ = true;
}

void TK4AudioPassThru::Close()
{
    if (!container_)
        return;
    TK4AudioStages& s = container_->Stages();
    if (s.Capture)
        s.Capture->Close();
    if (s.Filter)
        s.Filter->Close();
    if (s.Painter)
        s.Painter->Close();
    if (s.Playback)
        s.Playback->Close();
    open_ = false;
}

} // namespace kivo::audio
