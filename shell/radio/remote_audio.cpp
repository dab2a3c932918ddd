#include "shell/radio/remote_audio.h"

#include "audio/k4audio_volume.h"
#include "audio/k4audioclasses_2.h"
#include "core/kivo4_settings.h"

#include <algorithm>
#include <array>

namespace kivo::radio {

using audio::TAudioSource;

TRemoteAudioDevices TRemoteAudioDevices::Read()
{
    TRemoteAudioDevices d;
    GetWaveInID(d.waveIn);
    GetWaveOutID(d.waveOut);
    int source = 0;
    if (GetAudioSource(source) && source >= int(TAudioSource::Automatic) && source <= int(TAudioSource::WaveOut))
        d.source = TAudioSource(source);
    int buffers = 0;
    if (GetRemoteReceiverBuffers(buffers))
        d.buffers = buffers;
    return d;
}

audio::TAudioSettingsRec RemoteAudioSettings(const TWaveFormatRec& networkFormat, int buffers)
{
    audio::TAudioSettingsRec s;
    s.StreamFormat = networkFormat;
    s.PcmFormat = TWaveFormatRec::defaultFormat();
    s.BufferSize = 2048;
    s.BufferCount = std::uint8_t(std::clamp(buffers, 1, 255));
    s.Flag = 0;
    return s;
}

namespace {

TAudioSource probeSource(int waveIn, int waveOut)
{
    const audio::TK4AudioVolume mixer(waveIn, waveOut);
    for (TAudioSource kind : std::array{TAudioSource::Line, TAudioSource::Microphone, TAudioSource::Auxiliary})
        if (mixer.HasSource(int(kind)))
            return kind;
    return TAudioSource::Automatic;
}

} // namespace

TRemoteRadioAudio::TRemoteRadioAudio() = default;

TRemoteRadioAudio::~TRemoteRadioAudio()
{
    Stop();
}

void TRemoteRadioAudio::Start(const QByteArray& networkFormat, const TRemoteAudioDevices& devices)
{
    Stop();
    const TWaveFormatRec format = TWaveFormatRec::fromBytes(networkFormat).value_or(TWaveFormatRec::defaultFormat());
    const TAudioSource source = devices.source.value_or(probeSource(devices.waveIn, devices.waveOut));
    container_ = std::make_unique<audio::TK4AudioContainer>(audio::TAudioMode::ReceiverPlayback, devices.waveIn,
                                                            devices.waveOut, source);
    container_->SetAudioConfig(RemoteAudioSettings(format, devices.buffers));
    installRoute();
    // Started while the audio window has the audio as well: the pipeline converts what it
    // hands over, and plays nothing then.
    container_->Start();
}

void TRemoteRadioAudio::Stop()
{
    if (!container_)
        return;
    if (container_->Running())
        container_->Stop();
    container_.reset();
}

bool TRemoteRadioAudio::Running() const
{
    return container_ && container_->Running();
}

void TRemoteRadioAudio::ServerAudio(const QByteArray& packet)
{
    if (!Running() || packet.isEmpty())
        return;
    container_->HandleBuffer(nullptr, packet.constData(), int(packet.size()));
}

void TRemoteRadioAudio::SetRoute(Forward forward)
{
    forward_ = std::move(forward);
    installRoute();
}

void TRemoteRadioAudio::installRoute()
{
    if (!container_)
        return;
    if (forward_)
        container_->OnBuffer = [this](audio::TK4AudioBase*, const char* buffer, int count) {
            if (forward_)
                forward_(buffer, count);
        };
    else
        container_->OnBuffer = nullptr;
}

} // namespace kivo::radio
