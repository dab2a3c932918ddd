// PCM of 8 bits (unsigned, 128 the silence) and 16 bits (signed, little-endian).

#include "audio/codec/block_codec.h"

namespace kivo::audio::codec {

namespace {

class PcmDecoder : public BlockDecoder {
public:
    explicit PcmDecoder(const CodecFormat& f)
        : channels_(f.channels)
        , wide_(f.bitsPerSample == 16)
    {
    }
    int blockBytes() const override { return channels_ * (wide_ ? 2 : 1); }
    int blockFrames() const override { return 1; }
    void decode(const std::uint8_t* in, int blocks, std::int16_t* out) override
    {
        const int n = blocks * channels_;
        if (wide_) {
            for (int i = 0; i < n; ++i)
                out[i] = std::int16_t(in[2 * i] | (in[2 * i + 1] << 8));
        } else {
            for (int i = 0; i < n; ++i)
                out[i] = std::int16_t((in[i] - 128) * 256);
        }
    }

private:
    int channels_;
    bool wide_;
};

class PcmEncoder : public BlockEncoder {
public:
    explicit PcmEncoder(const CodecFormat& f)
        : channels_(f.channels)
        , wide_(f.bitsPerSample == 16)
    {
    }
    int blockBytes() const override { return channels_ * (wide_ ? 2 : 1); }
    int blockFrames() const override { return 1; }
    void encode(const std::int16_t* in, int blocks, std::uint8_t* out) override
    {
        const int n = blocks * channels_;
        if (wide_) {
            for (int i = 0; i < n; ++i) {
                out[2 * i] = std::uint8_t(in[i] & 0xFF);
                out[2 * i + 1] = std::uint8_t((in[i] >> 8) & 0xFF);
            }
        } else {
            // To the nearest 8-bit step, the top step kept in range.
            for (int i = 0; i < n; ++i) {
                const int v = (in[i] + 128) >> 8;
                out[i] = std::uint8_t((v > 127 ? 127 : v) + 128);
            }
        }
    }

private:
    int channels_;
    bool wide_;
};

} // namespace

std::unique_ptr<BlockDecoder> makePcmDecoder(const CodecFormat& format)
{
    return std::make_unique<PcmDecoder>(format);
}

std::unique_ptr<BlockEncoder> makePcmEncoder(const CodecFormat& format)
{
    return std::make_unique<PcmEncoder>(format);
}

} // namespace kivo::audio::codec
