#pragma once

// Reading the samples of a WAV file with libsndfile: whatever codec libsndfile knows (PCM of
// any width, floats, G.711, the ADPCM codecs, GSM 6.10, G.721, MPEG layer III ...), as 16-bit
// frames at the file's rate and channels. Float samples play at their level: 1.0 is full scale
// and what lies beyond it clips.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct sf_private_tag;

namespace kivo::audio::codec {

class WaveFileDecoder {
public:
    // The decoder, or nothing (with libsndfile's reason in `why`).
    static std::unique_ptr<WaveFileDecoder> open(const QString& path, QString* why = nullptr);
    ~WaveFileDecoder();
    WaveFileDecoder(const WaveFileDecoder&) = delete;
    WaveFileDecoder& operator=(const WaveFileDecoder&) = delete;

    int channels() const { return channels_; }
    int rate() const { return rate_; }
    // Frames the file holds, as libsndfile counts them.
    std::int64_t frames() const { return frames_; }
    // Reads up to `frames` frames into `out` (frames * channels() samples); the frames read.
    int read(std::int16_t* out, int frames);

private:
    WaveFileDecoder() = default;

    sf_private_tag* file_ = nullptr;
    int channels_ = 0;
    int rate_ = 0;
    std::int64_t frames_ = 0;
    bool float_ = false;
    std::vector<float> floats_;
};

} // namespace kivo::audio::codec
