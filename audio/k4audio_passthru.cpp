#include "audio/k4audio_passthru.h"

#include "audio/k4audio_filter.h"
#include "audio/k4audio_painter.h"
#include "audio/k4audio_wave.h"
#include "audio/k4audioclasses_2.h"

namespace kivo::audio {

TK4AudioPassThru::TK4AudioPassThru(TK4AudioContainer* container)
    : TK4AudioBase(container)
{
    TK4AudioStages& s = container_->Stages();
    s.Capture = std::make_unique<TK4AudioIn>(container_);
    s.Filter = std::make_unique<TK4AudioFilter>(container_);
    s.Painter = std::make_unique<TK4AudioPainter>(container_);
    s.Playback = std::make_unique<TK4AudioOut>(container_);
}

TK4AudioPassThru::~TK4AudioPassThru()
{
    Close();
    TK4AudioStages& s = container_->Stages();
    s.Capture.reset();
    s.Filter.reset();
    s.Painter.reset();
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
        filter->SetFormat(settings_.StreamFormat);
        filter->SetDisplayAllowed(settings_.Flag == 1);
        filter->OnOutput = toPlayback;
        if (!container_->ExternalSource())
            capture->OnData = [filter](TK4AudioBase* sender, char* buffer, int count) { filter->Data(sender, buffer, count); };
    } else if (!container_->ExternalSource()) {
        capture->OnData = toPlayback;
    }
    if (TK4AudioDisplay* painter = s.Painter.get())
        painter->SetUp(container_->PaintBox(), settings_.StreamFormat);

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
