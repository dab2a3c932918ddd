#include "server/settings/server_audio_capture.h"

#include "audio/k4audio_volume.h"
#include "platform/wave/audio_devices.h"
#include "server/object/server_capture.h"

namespace kivo::server {

namespace {

// The playback destination of the output device: the speakers.
constexpr int kSpeakerLine = 3;

} // namespace

TServerAudioCapture::TServerAudioCapture(TServerState& state, ConfigSource source, QObject* parent)
    : QObject(parent)
    , state_(state)
    , source_(std::move(source))
{
    if (!source_)
        source_ = [] { return CaptureConfigFor(ReadServerSettings(), *wave::audioDevices()); };
}

// Says nothing: whoever listens may be going away with it.
TServerAudioCapture::~TServerAudioCapture()
{
    restoreSpeakers();
    capture_.reset();
}

bool TServerAudioCapture::Running() const
{
    return capture_ && capture_->Running();
}

bool TServerAudioCapture::Start(const TWaveFormatRec& streamFormat)
{
    // One capture at a time: a second start replaces the first.
    Stop();
    config_ = source_();
    capture_ = std::make_unique<TServerCapture>(state_, config_.WaveInId, config_.WaveOutId,
                                                audio::TAudioSource(config_.AudioSource));
    if (!capture_->Start(streamFormat)) {
        capture_.reset();
        return false;
    }
    if (config_.MuteSpeakers) {
        speakers_ = std::make_unique<audio::TK4AudioVolume>(config_.WaveInId, config_.WaveOutId);
        // A line that is not there gives its number back, not a mute state.
        const int muted = speakers_->GetMute(kSpeakerLine);
        if (muted == 0 || muted == 1) {
            savedMute_ = muted;
            speakers_->SetMute(kSpeakerLine, 1);
        }
    }
    emit streamingChanged(true);
    return true;
}

void TServerAudioCapture::Stop()
{
    if (!capture_)
        return;
    restoreSpeakers();
    capture_->Stop();
    capture_.reset();
    emit streamingChanged(false);
}

void TServerAudioCapture::restoreSpeakers()
{
    if (speakers_ && savedMute_ >= 0)
        speakers_->SetMute(kSpeakerLine, savedMute_);
    savedMute_ = -1;
    speakers_.reset();
}

} // namespace kivo::server

#include "moc_server_audio_capture.cpp"
