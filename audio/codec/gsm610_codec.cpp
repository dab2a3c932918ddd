// GSM 6.10 as WAV files keep it (the Microsoft "WAV49" packing): two 160-sample frames in one
// 65-byte block, by libgsm, loaded the first time a GSM stream is made: a program's start
// does not map it.

#include "audio/codec/block_codec.h"

#include "platform/app/suite_module.h"

#include <gsm.h>

#include <algorithm>
#include <array>

namespace kivo::audio::codec {

namespace {

constexpr int kBlockBytes = 65;
constexpr int kFrameSamples = 160;

struct GsmLibrary {
    decltype(&::gsm_create) create = nullptr;
    decltype(&::gsm_destroy) destroy = nullptr;
    decltype(&::gsm_option) option = nullptr;
    decltype(&::gsm_encode) encode = nullptr;
    decltype(&::gsm_decode) decode = nullptr;
    QString error;
};

const GsmLibrary& gsmLibrary()
{
    static const GsmLibrary api = [] {
        static LazyLibrary library(LazyLibrary::SystemLibrary, QStringLiteral("gsm"),
                                   QStringLiteral("codes GSM 6.10 sound"), 1);
        GsmLibrary g;
        library.resolveAll({libraryFunction(g.create, "gsm_create"), libraryFunction(g.destroy, "gsm_destroy"),
                            libraryFunction(g.option, "gsm_option"), libraryFunction(g.encode, "gsm_encode"),
                            libraryFunction(g.decode, "gsm_decode")},
                           &g.error);
        return g;
    }();
    return api;
}

class GsmHandle {
public:
    GsmHandle()
        : api_(gsmLibrary())
        , gsm_(api_.create ? api_.create() : nullptr)
    {
        int on = 1;
        if (gsm_)
            api_.option(gsm_, GSM_OPT_WAV49, &on);
    }
    ~GsmHandle()
    {
        if (gsm_)
            api_.destroy(gsm_);
    }
    GsmHandle(const GsmHandle&) = delete;
    GsmHandle& operator=(const GsmHandle&) = delete;
    gsm get() const { return gsm_; }
    void encode(gsm_signal* in, gsm_byte* out) const { api_.encode(gsm_, in, out); }
    int decode(gsm_byte* in, gsm_signal* out) const { return api_.decode(gsm_, in, out); }

private:
    const GsmLibrary& api_;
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
            if (!gsm_.get() || gsm_.decode(block.data(), out) < 0
                || gsm_.decode(block.data() + (kBlockBytes + 1) / 2, out + kFrameSamples) < 0)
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
            gsm_.encode(samples.data(), out);
            gsm_.encode(samples.data() + kFrameSamples, out + kBlockBytes / 2);
        }
    }

private:
    GsmHandle gsm_;
};

} // namespace

// Nothing when libgsm cannot be loaded (gsm610LibraryError says why).
std::unique_ptr<BlockDecoder> makeGsm610Decoder(const CodecFormat&)
{
    if (!gsmLibrary().create)
        return nullptr;
    return std::make_unique<GsmDecoder>();
}

std::unique_ptr<BlockEncoder> makeGsm610Encoder(const CodecFormat&)
{
    if (!gsmLibrary().create)
        return nullptr;
    return std::make_unique<GsmEncoder>();
}

QString gsm610LibraryError()
{
    return gsmLibrary().error;
}

} // namespace kivo::audio::codec
