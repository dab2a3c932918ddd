#pragma once

// The records the audio pipeline is configured with: the audio settings (formats, buffer size
// and count, display flag) and the DSP settings of the filter, each at its stored size. The
// audio window keeps "Current Filter" in the registry with the DSP record's layout.

#include "core/kivo4_common.h"

#include <cstdint>
#include <optional>

namespace kivo::audio {

// What a pipeline does, fixed when its container is made.
enum class TAudioMode : std::uint8_t {
    Monitor = 0,          // capture, filter, display, playback
    Record = 1,           // the same into a WAV file
    Play = 2,             // a WAV file through filter and display to playback
    ServerCapture = 3,    // the radio server's capture, to the network
    ReceiverPlayback = 4, // a remote radio's audio from the network, played
};

// The recording source of the capture device's mixer.
enum class TAudioSource : std::uint8_t {
    Automatic = 0,
    Line = 1,
    Auxiliary = 2,
    Microphone = 3,
    WaveOut = 4,
};

// 268 bytes, packed.
struct TAudioSettingsRec {
    static constexpr int kSize = 268;

    // Capture format in modes 0 and 1; network format in modes 3 and 4.
    TWaveFormatRec StreamFormat;
    // Recording (file) format in mode 1; PCM capture format in mode 3; PCM playback format in mode 4.
    TWaveFormatRec PcmFormat;
    // Bytes per capture buffer.
    std::int32_t BufferSize = 2048;
    // Playback queue depth, and the capture buffer count where a pipeline takes it.
    std::uint8_t BufferCount = 2;
    // 1: spectrum drawing allowed (the audio window).
    std::uint8_t Flag = 0;

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.StreamFormat);
        f(r.PcmFormat);
        f(r.BufferSize);
        f.pad(4); // reserved, written as 0
        f(r.BufferCount);
        f(r.Flag);
    }
    QByteArray toBytes() const;
    static std::optional<TAudioSettingsRec> fromBytes(const QByteArray& bytes);

    friend bool operator==(const TAudioSettingsRec&, const TAudioSettingsRec&) = default;
};

// 20 bytes, packed.
struct TDSPSettingsRec {
    static constexpr int kSize = 20;

    std::uint8_t Enabled = 0;   // band-pass or LMS on
    float LowCut = 50.0f;       // Hz
    float HighCut = 5500.0f;    // Hz
    std::uint8_t BandPass = 0;  // band-pass on
    std::uint8_t LmsOn = 0;     // LMS filter on
    std::uint8_t LmsMode = 0;   // 0 off, 1 noise reduction, 2 notch
    std::int32_t Level = 50;    // 0 .. 99: the LMS filter's step
    std::int32_t Depth = 1;     // 1 .. 10: the LMS filter's length

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.Enabled);
        f(r.LowCut);
        f(r.HighCut);
        f(r.BandPass);
        f(r.LmsOn);
        f(r.LmsMode);
        f(r.Level);
        f(r.Depth);
    }
    QByteArray toBytes() const;
    static std::optional<TDSPSettingsRec> fromBytes(const QByteArray& bytes);

    friend bool operator==(const TDSPSettingsRec&, const TDSPSettingsRec&) = default;
};

} // namespace kivo::audio
