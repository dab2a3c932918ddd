// GSM 6.10 as WAV files keep it (the Microsoft "WAV49" packing): two 160-sample frames in one
// 65-byte block, by libgsm.

#include "audio/codec/block_codec.h"

#include <gsm.h>

#include <algorithm>
#include <array>

namespace kivo::audio::codec {

namespace {

constexpr int kBlockBytes = 65;
constexpr int kFrameSamples = 160;

class GsmHandle {
public:
    GsmHandle()
        : gsm_(gsm_create())
    {
        int on = 1;
        if (gsm_)
            gsm_option(gsm_, GSM_OPT_WAV49, &on);
    }
    ~GsmHandle()
    {
        if (gsm_)
            gsm_destroy(gsm_);
    }
    GsmHandle(const GsmHandle&) = delete;
    GsmHandle& operator=(const GsmHandle&) = delete;
    gsm get() const { return gsm_; }

private:
    gsm gsm_;
};

class GsmDecoder : public BlockDecoder {
public:
    int blockBytes() const override { return kBlockBytes; }
    int blockFrames() const override { return 2 * kFrameSamples; }
    void decode(const std::uint8_t* in, int blocks, std::int16_t* out) override
    {
        std::array<gsm_byte, kBlockBytes> block {};
        for (int b = 0; b < blocks; ++b, in += kBlockBytes, out += 2 * kFrameSamples) {
            std::copy(in, in + kBlockBytes, block.begin());
            // The first frame takes 32 bytes and half of the 33rd, the second the rest.
            if (!gsm_.get() || gsm_decode(gsm_.get(), block.data(), out) < 0
                || gsm_decode(gsm_.get(), block.data() + (kBlockBytes + 1) / 2, out + kFrameSamples) < 0)
                std::fill(out, out + 2 * kFrameSamples, std::int16_t(0));
        }
    }

private:
    GsmHandle gsm_;
};

class GsmEncoder : public BlockEncoder {
public:
    int blockBytes() const override { return kBlockBytes; }
    int blockFrames() const override { return 2 * kFrameSamples; }
    void encode(const std::int16_t* in, int blocks, std::uint8_t* out) override
    {
        std::array<gsm_signal, 2 * kFrameSamples> samples {};
        for (int b = 0; b < blocks; ++b, in += 2 * kFrameSamples, out += kBlockBytes) {
            std::fill(out, out + kBlockBytes, 0);
            if (!gsm_.get())
                continue;
            std::copy(in, in + 2 * kFrameSamples, samples.begin());
            gsm_encode(gsm_.get(), samples.data(), out);
            gsm_encode(gsm_.get(), samples.data() + kFrameSamples, out + kBlockBytes / 2);
        }
    }

private:
    GsmHandle gsm_;
};

} // namespace

std::unique_ptr<BlockDecoder> makeGsm610Decoder(const CodecFormat&)
{
    return std::make_unique<GsmDecoder>();
}

std::unique_ptr<BlockEncoder> makeGsm610Encoder(const CodecFormat&)
{
    return std::make_unique<GsmEncoder>();
}

} // namespace kivo::audio::codec
