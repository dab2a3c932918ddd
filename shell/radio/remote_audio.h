#pragma once

// The audio of a receiver on another computer, at the radio window: the packets the radio
// server sends, in the format Inquire agreed (the "Preferred Server Codec" asked for), played
// through a receiver-playback pipeline (mode 4) that converts them to PCM 11,025 Hz, 16 bits,
// mono. While the audio window has taken the audio over, the pipeline hands every converted
// packet to the audio window instead of playing it.

#include "audio/audio_records.h"
#include "core/kivo4_common.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>

namespace kivo::audio {
class TK4AudioContainer;
}

namespace kivo::radio {

// Where the remote audio is played and how deep its queue is: the Audio key's "Wave In ID",
// "Wave Out ID", "Audio Source" and "Remote Receiver Buffers".
struct TRemoteAudioDevices {
    int waveIn = 0;
    int waveOut = 0;
    // Nothing when "Audio Source" is missing: the first source the devices' mixer offers, in
    // the order line, microphone, auxiliary.
    std::optional<audio::TAudioSource> source;
    int buffers = 2;

    static TRemoteAudioDevices Read();
};

// The pipeline's settings: the network format in, PCM 11,025 Hz 16-bit mono out, 2048-byte
// buffers, `buffers` of them (kept within 1..255).
audio::TAudioSettingsRec RemoteAudioSettings(const TWaveFormatRec& networkFormat, int buffers);

class TRemoteRadioAudio {
public:
    using Forward = std::function<void(const char* buffer, int count)>;

    TRemoteRadioAudio();
    ~TRemoteRadioAudio();
    TRemoteRadioAudio(const TRemoteRadioAudio&) = delete;
    TRemoteRadioAudio& operator=(const TRemoteRadioAudio&) = delete;

    // Makes and starts a new pipeline for packets in `networkFormat` (a TWaveFormatRec; the
    // default PCM format when it is not one), after stopping any earlier one.
    void Start(const QByteArray& networkFormat, const TRemoteAudioDevices& devices);
    // Stops and frees the pipeline.
    void Stop();
    bool Running() const;

    // One packet from the server (dropped without a running pipeline).
    void ServerAudio(const QByteArray& packet);

    // Taken over by the audio window (`forward` set) or given back (empty); kept for a
    // pipeline made later.
    void SetRoute(Forward forward);
    bool Routed() const { return static_cast<bool>(forward_); }

    audio::TK4AudioContainer* Container() const { return container_.get(); }

private:
    void installRoute();

    std::unique_ptr<audio::TK4AudioContainer> container_;
    Forward forward_;
};

} // namespace kivo::radio
