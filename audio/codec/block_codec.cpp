#include "audio/codec/block_codec.h"

namespace kivo::audio::codec {

std::unique_ptr<BlockDecoder> makeDecoder(const CodecFormat& format)
{
    if (!usable(format))
        return nullptr;
    switch (format.tag) {
    case kTagPcm: return makePcmDecoder(format);
    case kTagALaw:
    case kTagMuLaw: return makeG711Decoder(format);
    case kTagImaAdpcm: return makeImaAdpcmDecoder(format);
    case kTagMsAdpcm: return makeMsAdpcmDecoder(format);
    case kTagGsm610: return makeGsm610Decoder(format);
    default: return nullptr;
    }
}

std::unique_ptr<BlockEncoder> makeEncoder(const CodecFormat& format)
{
    if (!usable(format))
        return nullptr;
    switch (format.tag) {
    case kTagPcm: return makePcmEncoder(format);
    case kTagALaw:
    case kTagMuLaw: return makeG711Encoder(format);
    case kTagImaAdpcm: return makeImaAdpcmEncoder(format);
    case kTagMsAdpcm: return makeMsAdpcmEncoder(format);
    case kTagGsm610: return makeGsm610Encoder(format);
    default: return nullptr;
    }
}

} // namespace kivo::audio::codec
