#pragma once

// A conversion stream from one wave format to another, fed buffer by buffer: the source is
// decoded block by block, its channels mixed or copied to the target's, its rate changed, and
// the result coded into whole blocks of the target. Bytes that do not make a whole source
// block, and frames that do not fill a whole target block, are kept for the next buffer; the
// end of the stream gives out what is kept, the last block filled with silence.
//
// Two formats that are the same pass through untouched, block by block.

#include "audio/codec/codec_format.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace kivo::audio::codec {

class BlockDecoder;
class BlockEncoder;
class Resampler;

class CodecStream {
public:
    // The stream, or nothing (with the reason in `why`) when the codecs cannot convert from
    // `source` to `target`. `realTime` chooses the faster rate converter.
    static std::unique_ptr<CodecStream> open(const CodecFormat& source, const CodecFormat& target, bool realTime,
                                             QString* why = nullptr);
    ~CodecStream();
    CodecStream(const CodecStream&) = delete;
    CodecStream& operator=(const CodecStream&) = delete;

    // The target bytes for `count` more bytes of the source.
    QByteArray convert(const char* data, int count);
    // The end of the stream: the target bytes of what was kept back. The stream starts afresh
    // after it.
    QByteArray flush();

    // Target frames given out so far; the silence that fills a last block does not count.
    std::int64_t framesOut() const { return framesOut_; }
    // Source bytes kept back for the next buffer.
    int pendingSourceBytes() const { return int(in_.size()) - inStart_; }
    // The most target bytes one call with `sourceBytes` bytes can give.
    int destinationSize(int sourceBytes) const;

    const CodecFormat& source() const { return source_; }
    const CodecFormat& target() const { return target_; }

private:
    CodecStream(const CodecFormat& source, const CodecFormat& target);
    void encodeWhole(QByteArray& out);
    void takeIn(int bytes);

    CodecFormat source_;
    CodecFormat target_;
    bool passThrough_ = false;
    bool realTime_ = false;
    std::unique_ptr<BlockDecoder> decoder_;
    std::unique_ptr<BlockEncoder> encoder_;
    std::unique_ptr<Resampler> resampler_;
    QByteArray in_;
    int inStart_ = 0;
    std::vector<std::int16_t> decoded_;
    std::vector<std::int16_t> mapped_;
    std::vector<std::int16_t> out_; // target frames not yet coded
    std::int64_t framesOut_ = 0;
};

} // namespace kivo::audio::codec
