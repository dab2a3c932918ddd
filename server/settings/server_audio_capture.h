#pragma once

// The radio server's audio for its clients as the settings ask for it: at each start the
// capture device, the recording source and the speakers' mute are taken from the settings
// afresh; the receiver's audio is captured in PCM (11025 Hz, 16-bit, mono), converted to the
// client's stream format and handed, packet by packet, to the server state's TransmitData.
// While it streams, the speakers of the server's output device can be muted (setting "Mute
// Server Speakers"); their mute is put back when it stops. The server window learns from
// streamingChanged that audio is on the air (its tray shows it).

#include "server/object/server_state.h"
#include "server/settings/server_settings.h"

#include <QObject>

#include <functional>
#include <memory>

namespace kivo::audio {
class TK4AudioVolume;
}

namespace kivo::server {

class TServerCapture;

class TServerAudioCapture final : public QObject, public TServerAudio {
    Q_OBJECT
public:
    // Where a start takes its devices, source and mute from; without one, the settings
    // (ReadServerSettings) on this computer's devices.
    using ConfigSource = std::function<TServerCaptureConfig()>;

    explicit TServerAudioCapture(TServerState& state, ConfigSource source = {}, QObject* parent = nullptr);
    ~TServerAudioCapture() override;

    bool Start(const TWaveFormatRec& streamFormat) override;
    void Stop() override;
    bool Running() const override;

    // Whether audio is being streamed to a client now.
    bool Streaming() const { return Running(); }
    // What the last start took from the settings.
    const TServerCaptureConfig& Config() const { return config_; }

signals:
    void streamingChanged(bool streaming);

private:
    void restoreSpeakers();

    TServerState& state_;
    ConfigSource source_;
    TServerCaptureConfig config_;
    std::unique_ptr<TServerCapture> capture_;
    std::unique_ptr<audio::TK4AudioVolume> speakers_;
    // The speakers' mute found before muting them (0 or 1), -1 when they were not muted.
    int savedMute_ = -1;
};

} // namespace kivo::server
