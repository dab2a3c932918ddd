// IMA ADPCM as WAV files keep it: each block starts, per channel, with the first sample and the
// step index (4 bytes), then holds 4-bit codes in groups of 4 bytes (8 samples) per channel in
// turn, the low nibble first.

#include "audio/codec/block_codec.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kivo::audio::codec {

namespace {

constexpr std::array<int, 16> kIndexTable {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
constexpr std::array<int, 89> kStepTable {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

struct ChannelState {
    int predictor = 0;
    int index = 0;

    std::int16_t decode(int code)
    {
        const int step = kStepTable[std::size_t(index)];
        int diff = step >> 3;
        if (code & 4)
            diff += step;
        if (code & 2)
            diff += step >> 1;
        if (code & 1)
            diff += step >> 2;
        predictor = std::clamp(code & 8 ? predictor - diff : predictor + diff, -32768, 32767);
        index = std::clamp(index + kIndexTable[std::size_t(code)], 0, 88);
        return std::int16_t(predictor);
    }

    int encode(std::int16_t sample)
    {
        int diff = sample - predictor;
        int code = 0;
        if (diff < 0) {
            code = 8;
            diff = -diff;
        }
        int step = kStepTable[std::size_t(index)];
        if (diff >= step) {
            code |= 4;
            diff -= step;
        }
        step >>= 1;
        if (diff >= step) {
            code |= 2;
            diff -= step;
        }
        step >>= 1;
        if (diff >= step)
            code |= 1;
        decode(code); // the decoder's state, followed exactly
        return code;
    }
};

struct Layout {
    int channels;
    int blockBytes;
    int blockFrames;
    // Byte of sample s (1 .. blockFrames - 1) of channel c, and whether it is the high nibble.
    int byteOf(int s, int c) const
    {
        const int k = s - 1;
        return 4 * channels + ((k / 8) * channels + c) * 4 + (k % 8) / 2;
    }
};

class ImaDecoder : public BlockDecoder {
public:
    explicit ImaDecoder(const CodecFormat& f)
        : layout_ {f.channels, f.blockAlign, f.samplesPerBlock()}
    {
    }
    int blockBytes() const override { return layout_.blockBytes; }
    int blockFrames() const override { return layout_.blockFrames; }
    void decode(const std::uint8_t* in, int blocks, std::int16_t* out) override
    {
        const int ch = layout_.channels;
        for (int b = 0; b < blocks; ++b, in += layout_.blockBytes, out += layout_.blockFrames * ch) {
            for (int c = 0; c < ch; ++c) {
                ChannelState st;
                st.predictor = std::int16_t(in[4 * c] | (in[4 * c + 1] << 8));
                st.index = std::clamp(int(in[4 * c + 2]), 0, 88);
                out[c] = std::int16_t(st.predictor);
                for (int s = 1; s < layout_.blockFrames; ++s) {
                    const std::uint8_t byte = in[layout_.byteOf(s, c)];
                    const int code = (s - 1) % 2 == 0 ? byte & 0x0F : byte >> 4;
                    out[s * ch + c] = st.decode(code);
                }
            }
        }
    }

private:
    Layout layout_;
};

class ImaEncoder : public BlockEncoder {
public:
    explicit ImaEncoder(const CodecFormat& f)
        : layout_ {f.channels, f.blockAlign, f.samplesPerBlock()}
        , states_(std::size_t(f.channels))
    {
    }
    int blockBytes() const override { return layout_.blockBytes; }
    int blockFrames() const override { return layout_.blockFrames; }
    void encode(const std::int16_t* in, int blocks, std::uint8_t* out) override
    {
        const int ch = layout_.channels;
        for (int b = 0; b < blocks; ++b, in += layout_.blockFrames * ch, out += layout_.blockBytes) {
            std::fill(out, out + layout_.blockBytes, 0);
            for (int c = 0; c < ch; ++c) {
                // The block starts from its first sample; the step index goes on from the block
                // before, as the signal's loudness does.
                ChannelState& st = states_[std::size_t(c)];
                st.predictor = in[c];
                out[4 * c] = std::uint8_t(in[c] & 0xFF);
                out[4 * c + 1] = std::uint8_t((in[c] >> 8) & 0xFF);
                out[4 * c + 2] = std::uint8_t(st.index);
                for (int s = 1; s < layout_.blockFrames; ++s) {
                    const int code = st.encode(in[s * ch + c]);
                    std::uint8_t& byte = out[layout_.byteOf(s, c)];
                    byte |= std::uint8_t((s - 1) % 2 == 0 ? code : code << 4);
                }
            }
        }
    }

private:
    Layout layout_;
    std::vector<ChannelState> states_;
};

} // namespace

std::unique_ptr<BlockDecoder> makeImaAdpcmDecoder(const CodecFormat& format)
{
    return std::make_unique<ImaDecoder>(format);
}

std::unique_ptr<BlockEncoder> makeImaAdpcmEncoder(const CodecFormat& format)
{
    return std::make_unique<ImaEncoder>(format);
}

} // namespace kivo::audio::codec
