#pragma once

// A change of sample rate on a stream of 16-bit frames, by libsamplerate: frames go in as they
// come, and the frames for them come out (a few held back by the filter until the end).
// libsamplerate is loaded the first time a resampler is made: a program's start does not map it.

#include <QString>

#include <cstdint>
#include <vector>

struct SRC_STATE_tag;

namespace kivo::audio::codec {

class Resampler {
public:
    // `fast` trades quality for speed (a real-time stream); the ratio is output rate / input rate.
    Resampler(int channels, double ratio, bool fast);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    bool ok() const { return state_ != nullptr; }
    // Why it is not ok: the library could not be loaded (one sentence naming it); empty else.
    const QString& error() const { return error_; }
    // Appends to `out` the frames that `frames` frames of `in` give.
    void process(const std::int16_t* in, int frames, std::vector<std::int16_t>& out);
    // The end of the stream: appends the frames still held.
    void flush(std::vector<std::int16_t>& out);

private:
    void run(const float* in, int frames, bool last, std::vector<std::int16_t>& out);

    SRC_STATE_tag* state_ = nullptr;
    QString error_;
    int channels_;
    double ratio_;
    std::vector<float> in_;
    std::vector<float> out_;
};

} // namespace kivo::audio::codec
