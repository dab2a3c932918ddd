#include "audio/codec/resampler.h"

#include "platform/app/suite_module.h"

#include <samplerate.h>

namespace kivo::audio::codec {

namespace {

// libsamplerate, loaded the first time a resampler is made.
struct SampleRateLibrary {
    decltype(&::src_new) create = nullptr;
    decltype(&::src_delete) destroy = nullptr;
    decltype(&::src_process) process = nullptr;
    decltype(&::src_short_to_float_array) toFloat = nullptr;
    decltype(&::src_float_to_short_array) toShort = nullptr;
    QString error;
};

const SampleRateLibrary& sampleRate()
{
    static const SampleRateLibrary api = [] {
        static LazyLibrary library(LazyLibrary::SystemLibrary, QStringLiteral("samplerate"),
                                   QStringLiteral("converts sample rates"), 0);
        SampleRateLibrary l;
        library.resolveAll({libraryFunction(l.create, "src_new"), libraryFunction(l.destroy, "src_delete"),
                            libraryFunction(l.process, "src_process"),
                            libraryFunction(l.toFloat, "src_short_to_float_array"),
                            libraryFunction(l.toShort, "src_float_to_short_array")},
                           &l.error);
        return l;
    }();
    return api;
}

} // namespace

Resampler::Resampler(int channels, double ratio, bool fast)
    : channels_(channels)
    , ratio_(ratio)
{
    const SampleRateLibrary& src = sampleRate();
    if (!src.create) {
        error_ = src.error;
        return;
    }
    int error = 0;
    state_ = src.create(fast ? SRC_SINC_FASTEST : SRC_SINC_MEDIUM_QUALITY, channels, &error);
}

Resampler::~Resampler()
{
    if (state_)
        sampleRate().destroy(state_);
}

void Resampler::process(const std::int16_t* in, int frames, std::vector<std::int16_t>& out)
{
    if (!state_ || frames <= 0)
        return;
    in_.resize(std::size_t(frames) * std::size_t(channels_));
    sampleRate().toFloat(in, in_.data(), int(in_.size()));
    run(in_.data(), frames, false, out);
}

void Resampler::flush(std::vector<std::int16_t>& out)
{
    if (state_)
        run(nullptr, 0, true, out);
}

void Resampler::run(const float* in, int frames, bool last, std::vector<std::int16_t>& out)
{
    const long capacity = long(frames * ratio_) + 256;
    out_.resize(std::size_t(capacity) * std::size_t(channels_));
    SRC_DATA data {};
    data.src_ratio = ratio_;
    data.end_of_input = last ? 1 : 0;
    long left = frames;
    static const float none = 0.0f;
    const float* from = in ? in : &none;
    for (;;) {
        data.data_in = from;
        data.input_frames = left;
        data.data_out = out_.data();
        data.output_frames = capacity;
        if (sampleRate().process(state_, &data) != 0)
            return;
        if (data.output_frames_gen > 0) {
            const std::size_t at = out.size();
            out.resize(at + std::size_t(data.output_frames_gen) * std::size_t(channels_));
            sampleRate().toShort(out_.data(), out.data() + at, int(data.output_frames_gen * channels_));
        }
        left -= data.input_frames_used;
        if (in)
            from += data.input_frames_used * channels_;
        // Done when every frame went in and nothing more came out of this round.
        if (left <= 0 && data.output_frames_gen == 0)
            return;
        if (left <= 0 && !last && data.output_frames_gen < capacity)
            return;
    }
}

} // namespace kivo::audio::codec
