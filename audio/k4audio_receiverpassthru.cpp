#include "audio/k4audio_receiverpassthru.h"

#include "audio/k4audio_convertor.h"
#include "audio/k4audio_format.h"
#include "audio/k4audio_wave.h"
#include "audio/k4audioclasses_2.h"
#include "platform/app/activity_log.h"

#include <algorithm>

namespace kivo::audio {

TK4ReceiverPassThru::TK4ReceiverPassThru(TK4AudioContainer* container)
    : TK4AudioSink(container)
{
    TK4AudioStages& s = container_->Stages();
    s.Playback = std::make_unique<TK4AudioOut>(container_);
    s.Converter = std::make_unique<TK4AudioConvertor>(container_);
}

TK4ReceiverPassThru::~TK4ReceiverPassThru()
{
    Close();
    TK4AudioStages& s = container_->Stages();
    s.Playback.reset();
    s.Converter.reset();
}

void TK4ReceiverPassThru::Open()
{
    if (!container_ || !container_->Stages().Playback)
        return;
    TK4AudioStages& s = container_->Stages();
    settings_ = container_->AudioSettings();
    networkFormat_ = settings_.StreamFormat;
    pcmFormat_ = settings_.PcmFormat;
    convert_ = !(networkFormat_ == pcmFormat_);
    refused_ = 0;
    if (convert_ && s.Converter) {
        s.Converter->SetSourceFormat(networkFormat_);
        s.Converter->SetTargetFormat(pcmFormat_);
        s.Converter->SetRealTime(false);
    }
    TK4AudioOut* playback = s.Playback.get();
    playback->SetQueueDepth(settings_.BufferCount);
    playback->SetFormat(pcmFormat_);
    playback->SetResample(true);
    playback->Open();
    LogText(QStringLiteral("Opening ReceiverPassThru"));
    QString text;
    FormatDescription(networkFormat_, text);
    LogText(QStringLiteral(" - ") + text);
    FormatDescription(pcmFormat_, text);
    LogText(QStringLiteral(" - ") + text);
    open_ = true;
}

void TK4ReceiverPassThru::Close()
{
    if (!container_)
        return;
    TK4AudioStages& s = container_->Stages();
    if (s.Converter)
        s.Converter->Close();
    if (s.Playback)
        s.Playback->Close();
    open_ = false;
}

void TK4ReceiverPassThru::Data(TK4AudioBase*, char* buffer, int count)
{
    if (!open_ || !container_ || !buffer)
        return;
    if (count <= 0 || count > kMaxPacketBytes) {
        ++refused_;
        return;
    }
    TK4AudioStages& s = container_->Stages();
    QByteArray converted;
    if (convert_) {
        TK4AudioConvertor* converter = s.Converter.get();
        if (!converter)
            return;
        // The first packet sizes every later conversion.
        if (!converter->IsOpen()) {
            converter->SetSourceSize(count);
            converter->Open();
        }
        if (!converter->Ready())
            return;
        if (converter->Convert(buffer, std::min(count, converter->SourceSize())) <= 0)
            return;
        converted = converter->Destination();
        buffer = converted.data();
        count = int(converted.size());
    }
    if (container_->OnBuffer)
        container_->OnBuffer(this, buffer, count);
    else if (s.Playback)
        s.Playback->Write(this, buffer, count);
}

} // namespace kivo::audio
