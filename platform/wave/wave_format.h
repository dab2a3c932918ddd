#pragma once

// The PCM format a sound device is opened with.

namespace kivo::wave {

struct WaveFormat {
    int sampleRate = 11025;
    int channels = 1;
    int bitsPerSample = 16; // 8 (unsigned) or 16 (signed, little-endian)

    int blockAlign() const { return channels * (bitsPerSample / 8); }
    int bytesPerSecond() const { return sampleRate * blockAlign(); }
    // A format the devices take: 8 or 16 bits, 1 to 8 channels, 1000 to 192000 samples a second.
    bool valid() const
    {
        return (bitsPerSample == 8 || bitsPerSample == 16) && channels >= 1 && channels <= 8 && sampleRate >= 1000
            && sampleRate <= 192000;
    }

    friend bool operator==(const WaveFormat&, const WaveFormat&) = default;
};

} // namespace kivo::wave
