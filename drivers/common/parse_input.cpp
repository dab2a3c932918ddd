#include "drivers/common/parse_input.h"

namespace kivo::drivers {

TParseInput::TParseInput(std::uint8_t frameMode, int minLength, int capacity, int termLength, const QByteArray& terminator)
    : frameMode_(frameMode)
    , capacity_(std::max(capacity, kMinCapacity))
    , minLength_(minLength)
    , terminator_(terminator.left(std::max(termLength, 0)))
    , termLength_(static_cast<int>(terminator_.size()))
    , buffer_(capacity_, '\0')
{
}

TParseInput::~TParseInput()
{
    *alive_ = false;
}

void TParseInput::setMinLength(int minLength)
{
    minLength_ = minLength;
    while (buffer_.size() < minLength_ && buffer_.size() < kGrowLimit)
        buffer_.append(QByteArray(kGrowStep, '\0'));
}

void TParseInput::AddBytes(const QByteArray& bytes)
{
    if (frameMode_ == TextLines) {
        AddText(QString::fromLatin1(bytes));
        return;
    }
    const std::shared_ptr<bool> alive = alive_;
    for (char b : bytes) {
        addByte(b);
        if (!*alive)
            return;
    }
}

void TParseInput::AddBytes(const char* bytes, int count)
{
    if (bytes && count > 0)
        AddBytes(QByteArray(bytes, count));
}

void TParseInput::addByte(char b)
{
    if (len_ >= buffer_.size()) {
        // A frame longer than the buffer may grow without a terminator: no receiver sends one,
        // so its bytes are dropped and the next frame starts afresh.
        ++overflows_;
        len_ = 0;
    }
    buffer_[len_] = b;
    if (terminatorComplete()) {
        deliver();
        return;
    }
    ++len_;
    if (len_ == buffer_.size() && buffer_.size() < kGrowLimit)
        buffer_.append(QByteArray(kGrowStep, '\0'));
}

bool TParseInput::terminatorComplete() const
{
    if (len_ < minLength_ || len_ + 1 < termLength_)
        return false;
    const int from = len_ + 1 - termLength_;
    for (int i = 0; i < termLength_; ++i)
        if (buffer_[from + i] != terminator_[i])
            return false;
    return true;
}

void TParseInput::deliver()
{
    const int count = len_ - termLength_ + 1;
    const TDynByteArray frame = buffer_.left(std::max(count, 0));
    len_ = 0;
    if (active_ && onFrame_ && !frame.isEmpty()) {
        const FrameCallback callback = onFrame_; // it may free this accumulator
        callback(frame);
    }
}

void TParseInput::AddText(const QString& text)
{
    text_ += text;
    if (textTerminator_.isEmpty())
        return;
    const std::shared_ptr<bool> alive = alive_;
    qsizetype at;
    while ((at = text_.indexOf(textTerminator_)) >= 0) {
        const QString line = text_.left(at);
        text_.remove(0, at + textTerminator_.size());
        if (active_ && onLine_ && !line.isEmpty()) {
            const LineCallback callback = onLine_;
            callback(line);
        }
        if (!*alive)
            return;
    }
}

} // namespace kivo::drivers
