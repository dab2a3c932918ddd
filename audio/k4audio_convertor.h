#pragma once

// The conversion stage of a pipeline: buffers of the source format become buffers of the
// target format (the recorder's file format, the player's PCM, the network's stream format),
// through the codec layer. What does not fill a block of the codec is kept for the next buffer,
// and Flush gives out the rest at the end of a stream.

#include "audio/k4audio_base.h"

#include <QByteArray>

#include <memory>

namespace kivo::audio {

namespace codec {
class CodecStream;
}

class TK4AudioConvertor : public TK4AudioBase {
public:
    static constexpr int kDefaultSourceSize = 2048;

    explicit TK4AudioConvertor(TK4AudioContainer* container);
    ~TK4AudioConvertor() override;

    // Both only while closed: the bytes a caller converts at a time, and whether the stream
    // keeps up with live audio (a faster rate converter) or takes its time.
    void SetSourceSize(int bytes);
    void SetRealTime(bool realTime);
    void SetSourceFormat(const TWaveFormatRec& format) { source_ = format; }
    void SetTargetFormat(const TWaveFormatRec& format) { target_ = format; }

    // Opens the stream when both formats have a format tag; a stream the codecs cannot make is
    // logged ("OpenStream") and converts nothing.
    void Open() override;
    void Close() override;

    // Converts `count` bytes of the source; the target bytes it gives are in Destination().
    int Convert(const char* data, int count);
    // The end of the stream: the last target bytes, in Destination().
    int Flush();
    const QByteArray& Destination() const { return destination_; }

    // Open with a stream that converts.
    bool Ready() const { return stream_ != nullptr; }
    bool Busy() const { return busy_; }
    bool RealTime() const { return realTime_; }
    int SourceSize() const { return sourceSize_; }
    // The most target bytes one source buffer gives.
    int DestinationSize() const { return destinationSize_; }
    // Target frames given out since the stream opened.
    std::int64_t FramesOut() const;
    const TWaveFormatRec& SourceFormat() const { return source_; }
    const TWaveFormatRec& TargetFormat() const { return target_; }

private:
    bool realTime_ = false;
    bool busy_ = false;
    int sourceSize_ = kDefaultSourceSize;
    int destinationSize_ = 0;
    TWaveFormatRec source_;
    TWaveFormatRec target_;
    std::unique_ptr<codec::CodecStream> stream_;
    QByteArray destination_;
};

} // namespace kivo::audio
