// Microsoft ADPCM: each block starts with, per channel, the predictor's number, the step
// (delta) and the two samples the prediction starts from; 4-bit codes follow, frame by frame,
// the high nibble first. The predictor pairs are the format's own (its extra bytes).

#include "audio/codec/block_codec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace kivo::audio::codec {

namespace {

constexpr std::array<int, 16> kAdaptation {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
constexpr int kMinDelta = 16;
// No real stream's step comes near this; a damaged one is kept from overflowing.
constexpr int kMaxDelta = 0x7FFFFF;

struct Coefficients {
    int c1;
    int c2;
};

std::vector<Coefficients> coefficientsOf(const CodecFormat& f)
{
    auto le16 = [&](int at) { return std::int16_t(std::uint8_t(f.extra[at]) | (std::uint8_t(f.extra[at + 1]) << 8)); };
    const int count = std::uint16_t(le16(2));
    std::vector<Coefficients> out;
    for (int i = 0; i < count; ++i)
        out.push_back({le16(4 + 4 * i), le16(6 + 4 * i)});
    return out;
}

struct Predictor {
    Coefficients coef;
    int delta;
    int s1;
    int s2;

    int predict() const { return (s1 * coef.c1 + s2 * coef.c2) >> 8; }
    void advance(int code, int sample)
    {
        // In 64 bits: the largest factor times the largest step does not fit an int.
        const std::int64_t next = (std::int64_t(kAdaptation[std::size_t(code & 0x0F)]) * delta) >> 8;
        delta = int(std::clamp<std::int64_t>(next, kMinDelta, kMaxDelta));
        s2 = s1;
        s1 = sample;
    }
    std::int16_t decode(int code)
    {
        const int signedCode = code >= 8 ? code - 16 : code;
        const int sample = std::clamp(predict() + signedCode * delta, -32768, 32767);
        advance(code, sample);
        return std::int16_t(sample);
    }
    // The nearest code for `sample`; the state moves as the decoder's will.
    int encode(int sample, long long* squaredError = nullptr)
    {
        const int p = predict();
        const int err = sample - p;
        int q = (err + (err >= 0 ? delta / 2 : -delta / 2)) / delta;
        q = std::clamp(q, -8, 7);
        const int decoded = std::clamp(p + q * delta, -32768, 32767);
        if (squaredError)
            *squaredError += (long long)(decoded - sample) * (decoded - sample);
        advance(q & 0x0F, decoded);
        return q & 0x0F;
    }
};

int nibbleAt(const std::uint8_t* data, int n)
{
    const std::uint8_t byte = data[n / 2];
    return n % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

// What both directions know of a format: its blocks and its predictor pairs.
struct BlockShape {
    explicit BlockShape(const CodecFormat& f)
        : channels_(f.channels)
        , blockBytes_(f.blockAlign)
        , blockFrames_(f.samplesPerBlock())
        , coefficients_(coefficientsOf(f))
    {
    }

    int channels_;
    int blockBytes_;
    int blockFrames_;
    std::vector<Coefficients> coefficients_;
};

class MsAdpcmDecoder : public BlockDecoder, private BlockShape {
public:
    using BlockShape::BlockShape;
    int blockBytes() const override { return blockBytes_; }
    int blockFrames() const override { return blockFrames_; }
    void decode(const std::uint8_t* in, int blocks, std::int16_t* out) override
    {
        const int ch = channels_;
        auto word = [](const std::uint8_t* p) { return int(std::int16_t(p[0] | (p[1] << 8))); };
        for (int b = 0; b < blocks; ++b, in += blockBytes_, out += blockFrames_ * ch) {
            std::vector<Predictor> st(static_cast<std::size_t>(ch));
            for (int c = 0; c < ch; ++c) {
                const int which = std::min(int(in[c]), int(coefficients_.size()) - 1);
                st[std::size_t(c)] = {coefficients_[std::size_t(which)], word(in + ch + 2 * c), word(in + 3 * ch + 2 * c),
                                      word(in + 5 * ch + 2 * c)};
                out[c] = std::int16_t(st[std::size_t(c)].s2);
                out[ch + c] = std::int16_t(st[std::size_t(c)].s1);
            }
            const std::uint8_t* data = in + 7 * ch;
            for (int n = 0; n < (blockFrames_ - 2) * ch; ++n)
                out[2 * ch + n] = st[std::size_t(n % ch)].decode(nibbleAt(data, n));
        }
    }
};

class MsAdpcmEncoder : public BlockEncoder, private BlockShape {
public:
    using BlockShape::BlockShape;
    int blockBytes() const override { return blockBytes_; }
    int blockFrames() const override { return blockFrames_; }
    void encode(const std::int16_t* in, int blocks, std::uint8_t* out) override
    {
        const int ch = channels_;
        for (int b = 0; b < blocks; ++b, in += blockFrames_ * ch, out += blockBytes_) {
            std::fill(out, out + blockBytes_, 0);
            std::vector<Predictor> st(static_cast<std::size_t>(ch));
            for (int c = 0; c < ch; ++c) {
                const auto [which, start] = choose(in, c);
                st[std::size_t(c)] = start;
                out[c] = std::uint8_t(which);
                putWord(out + ch + 2 * c, start.delta);
                putWord(out + 3 * ch + 2 * c, start.s1);
                putWord(out + 5 * ch + 2 * c, start.s2);
            }
            std::uint8_t* data = out + 7 * ch;
            for (int n = 0; n < (blockFrames_ - 2) * ch; ++n) {
                const int code = st[std::size_t(n % ch)].encode(in[2 * ch + n]);
                data[n / 2] |= std::uint8_t(n % 2 == 0 ? code << 4 : code);
            }
        }
    }

private:
    static void putWord(std::uint8_t* p, int v)
    {
        p[0] = std::uint8_t(v & 0xFF);
        p[1] = std::uint8_t((v >> 8) & 0xFF);
    }

    // The predictor that codes channel c of the block with the least error, and the state it
    // starts from (its step from the first few prediction errors).
    std::pair<int, Predictor> choose(const std::int16_t* in, int c) const
    {
        const int ch = channels_;
        auto x = [&](int frame) { return int(in[frame * ch + c]); };
        int best = 0;
        Predictor bestStart {};
        long long bestError = std::numeric_limits<long long>::max();
        for (int p = 0; p < int(coefficients_.size()); ++p) {
            const Coefficients k = coefficients_[std::size_t(p)];
            const int probe = std::min(3, blockFrames_ - 2);
            int sum = 0;
            for (int f = 2; f < 2 + probe; ++f)
                sum += std::abs(x(f) - ((x(f - 1) * k.c1 + x(f - 2) * k.c2) >> 8));
            const int delta = std::clamp(probe > 0 ? sum / (4 * probe) : 0, kMinDelta, 32767);
            const Predictor start {k, delta, x(1), x(0)};
            Predictor trial = start;
            long long error = 0;
            for (int f = 2; f < blockFrames_ && error < bestError; ++f)
                trial.encode(x(f), &error);
            if (error < bestError) {
                bestError = error;
                best = p;
                bestStart = start;
            }
        }
        return {best, bestStart};
    }
};

} // namespace

std::unique_ptr<BlockDecoder> makeMsAdpcmDecoder(const CodecFormat& format)
{
    return std::make_unique<MsAdpcmDecoder>(format);
}

std::unique_ptr<BlockEncoder> makeMsAdpcmEncoder(const CodecFormat& format)
{
    return std::make_unique<MsAdpcmEncoder>(format);
}

} // namespace kivo::audio::codec
