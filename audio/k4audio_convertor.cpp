#include "audio/k4audio_convertor.h"

#include "audio/codec/codec_stream.h"
#include "audio/k4audio_format.h"
#include "platform/rtl/kivo_exceptions.h"
#include "platform/app/activity_log.h"

namespace kivo::audio {

TK4AudioConvertor::TK4AudioConvertor(TK4AudioContainer* container)
    : TK4AudioBase(container)
{
}

TK4AudioConvertor::~TK4AudioConvertor() = default;

void TK4AudioConvertor::SetSourceSize(int bytes)
{
    if (!open_ && bytes > 0)
        sourceSize_ = bytes;
}

void TK4AudioConvertor::SetRealTime(bool realTime)
{
    if (!open_)
        realTime_ = realTime;
}

void TK4AudioConvertor::Open()
{
    if (open_)
        Close();
    if (source_.header().wFormatTag == 0 || target_.header().wFormatTag == 0)
        return;
    open_ = true;
    busy_ = true;
    QString why;
    stream_ = codec::CodecStream::open(CodecFormatOf(source_), CodecFormatOf(target_), realTime_, &why);
    if (!stream_) {
        LogError(OperationError(why), QStringLiteral("OpenStream"));
        return;
    }
    destinationSize_ = stream_->destinationSize(sourceSize_);
    LogText(QStringLiteral("acmStreamPrepareHeader Result: 0"));
}

void TK4AudioConvertor::Close()
{
    stream_.reset();
    destination_.clear();
    destinationSize_ = 0;
    busy_ = false;
    open_ = false;
}

int TK4AudioConvertor::Convert(const char* data, int count)
{
    destination_ = stream_ && data && count > 0 ? stream_->convert(data, count) : QByteArray();
    busy_ = false;
    return int(destination_.size());
}

int TK4AudioConvertor::Flush()
{
    destination_ = stream_ ? stream_->flush() : QByteArray();
    return int(destination_.size());
}

std::int64_t TK4AudioConvertor::FramesOut() const
{
    return stream_ ? stream_->framesOut() : 0;
}

} // namespace kivo::audio
