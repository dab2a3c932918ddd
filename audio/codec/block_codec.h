#pragma once

// One direction of a codec, a block at a time. A block of blockBytes() bytes holds
// blockFrames() frames; a frame is one 16-bit sample per channel, interleaved. PCM and G.711
// have blocks of one frame; the ADPCM codecs and GSM 6.10 blocks of hundreds.

#include "audio/codec/codec_format.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace kivo::audio::codec {

class BlockDecoder {
public:
    virtual ~BlockDecoder() = default;
    virtual int blockBytes() const = 0;
    virtual int blockFrames() const = 0;
    // `blocks` whole blocks from `in` into blockFrames() frames each.
    virtual void decode(const std::uint8_t* in, int blocks, std::int16_t* out) = 0;
};

class BlockEncoder {
public:
    virtual ~BlockEncoder() = default;
    virtual int blockBytes() const = 0;
    virtual int blockFrames() const = 0;
    // `blocks` blocks of blockFrames() frames each from `in` into whole blocks.
    virtual void encode(const std::int16_t* in, int blocks, std::uint8_t* out) = 0;
};

// The decoder and encoder of a usable format (codec_format.h); nothing for another.
std::unique_ptr<BlockDecoder> makeDecoder(const CodecFormat& format);
std::unique_ptr<BlockEncoder> makeEncoder(const CodecFormat& format);

// The codecs' own makers, for the two functions above.
std::unique_ptr<BlockDecoder> makePcmDecoder(const CodecFormat& format);
std::unique_ptr<BlockEncoder> makePcmEncoder(const CodecFormat& format);
std::unique_ptr<BlockDecoder> makeG711Decoder(const CodecFormat& format);
std::unique_ptr<BlockEncoder> makeG711Encoder(const CodecFormat& format);
std::unique_ptr<BlockDecoder> makeImaAdpcmDecoder(const CodecFormat& format);
std::unique_ptr<BlockEncoder> makeImaAdpcmEncoder(const CodecFormat& format);
std::unique_ptr<BlockDecoder> makeMsAdpcmDecoder(const CodecFormat& format);
std::unique_ptr<BlockEncoder> makeMsAdpcmEncoder(const CodecFormat& format);
std::unique_ptr<BlockDecoder> makeGsm610Decoder(const CodecFormat& format);
std::unique_ptr<BlockEncoder> makeGsm610Encoder(const CodecFormat& format);
// Why the GSM 6.10 makers give nothing: libgsm, loaded on first use, could not be loaded
// (one sentence naming the library); empty while it loads or has not been asked for.
QString gsm610LibraryError();

// 16-bit samples kept in range: the nearest of -32768 .. 32767.
inline std::int16_t saturate16(long v)
{
    return std::int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

} // namespace kivo::audio::codec
