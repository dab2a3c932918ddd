// CCITT G.711: A-law and u-law, one byte a sample, segments of doubling step.

#include "audio/codec/block_codec.h"

#include <array>

namespace kivo::audio::codec {

namespace {

constexpr int kSignBit = 0x80;
constexpr int kQuantMask = 0x0F;
constexpr int kSegShift = 4;
constexpr int kSegMask = 0x70;
constexpr int kULawBias = 0x84;
constexpr int kULawClip = 8159;

constexpr std::array<int, 8> kALawSegmentEnds {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
constexpr std::array<int, 8> kULawSegmentEnds {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};

int segmentOf(int value, const std::array<int, 8>& ends)
{
    for (int i = 0; i < 8; ++i)
        if (value <= ends[std::size_t(i)])
            return i;
    return 8;
}

std::uint8_t linearToALaw(std::int16_t sample)
{
    int pcm = sample >> 3;
    int mask;
    if (pcm >= 0) {
        mask = 0xD5;
    } else {
        mask = 0x55;
        pcm = -pcm - 1;
    }
    const int seg = segmentOf(pcm, kALawSegmentEnds);
    if (seg >= 8)
        return std::uint8_t(0x7F ^ mask);
    int a = seg << kSegShift;
    a |= seg < 2 ? (pcm >> 1) & kQuantMask : (pcm >> seg) & kQuantMask;
    return std::uint8_t(a ^ mask);
}

std::int16_t aLawToLinear(std::uint8_t code)
{
    const int a = code ^ 0x55;
    int t = (a & kQuantMask) << 4;
    const int seg = (a & kSegMask) >> kSegShift;
    if (seg == 0)
        t += 8;
    else if (seg == 1)
        t += 0x108;
    else
        t = (t + 0x108) << (seg - 1);
    return std::int16_t((a & kSignBit) ? t : -t);
}

std::uint8_t linearToULaw(std::int16_t sample)
{
    int pcm = sample >> 2;
    int mask;
    if (pcm < 0) {
        pcm = -pcm;
        mask = 0x7F;
    } else {
        mask = 0xFF;
    }
    if (pcm > kULawClip)
        pcm = kULawClip;
    pcm += kULawBias >> 2;
    const int seg = segmentOf(pcm, kULawSegmentEnds);
    if (seg >= 8)
        return std::uint8_t(0x7F ^ mask);
    const int u = (seg << 4) | ((pcm >> (seg + 1)) & 0xF);
    return std::uint8_t(u ^ mask);
}

std::int16_t uLawToLinear(std::uint8_t code)
{
    const int u = ~code & 0xFF;
    int t = ((u & kQuantMask) << 3) + kULawBias;
    t <<= (u & kSegMask) >> kSegShift;
    return std::int16_t((u & kSignBit) ? kULawBias - t : t - kULawBias);
}

using Table = std::array<std::int16_t, 256>;

const Table& decodeTable(bool aLaw)
{
    static const Table a = [] {
        Table t {};
        for (int i = 0; i < 256; ++i)
            t[std::size_t(i)] = aLawToLinear(std::uint8_t(i));
        return t;
    }();
    static const Table u = [] {
        Table t {};
        for (int i = 0; i < 256; ++i)
            t[std::size_t(i)] = uLawToLinear(std::uint8_t(i));
        return t;
    }();
    return aLaw ? a : u;
}

class G711Decoder : public BlockDecoder {
public:
    explicit G711Decoder(const CodecFormat& f)
        : channels_(f.channels)
        , table_(decodeTable(f.tag == kTagALaw))
    {
    }
    int blockBytes() const override { return channels_; }
    int blockFrames() const override { return 1; }
    void decode(const std::uint8_t* in, int blocks, std::int16_t* out) override
    {
        for (int i = 0; i < blocks * channels_; ++i)
            out[i] = table_[in[i]];
    }

private:
    int channels_;
    const Table& table_;
};

class G711Encoder : public BlockEncoder {
public:
    explicit G711Encoder(const CodecFormat& f)
        : channels_(f.channels)
        , aLaw_(f.tag == kTagALaw)
    {
    }
    int blockBytes() const override { return channels_; }
    int blockFrames() const override { return 1; }
    void encode(const std::int16_t* in, int blocks, std::uint8_t* out) override
    {
        for (int i = 0; i < blocks * channels_; ++i)
            out[i] = aLaw_ ? linearToALaw(in[i]) : linearToULaw(in[i]);
    }

private:
    int channels_;
    bool aLaw_;
};

} // namespace

std::unique_ptr<BlockDecoder> makeG711Decoder(const CodecFormat& format)
{
    return std::make_unique<G711Decoder>(format);
}

std::unique_ptr<BlockEncoder> makeG711Encoder(const CodecFormat& format)
{
    return std::make_unique<G711Encoder>(format);
}

} // namespace kivo::audio::codec
